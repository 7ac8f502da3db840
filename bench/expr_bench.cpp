// Parsing event texts into shared events, as the command reader does for every
// event field and the engine for every label with offers.
#include <benchmark/benchmark.h>

#include "expr/expr.h"
#include "terms/terms.h"

namespace {

constexpr const char* kTexts[] = {
    "SHIL",
    "IN !1",
    "G !f(x, y) ?z",
    "OUT !g(c) !h(1, 2, 3) ?a + b",
};

void BM_ParseEventOption(benchmark::State& state) {
  const char* text = kTexts[state.range(0)];
  state.SetLabel(text);
  for (auto _ : state) {
    ut_event_option option = parse_event_option(text);
    if (option == nullptr) {
      state.SkipWithError("the text does not parse");
      break;
    }
    benchmark::DoNotOptimize(option->ut_event_1);
    kc_free_fresh_node(option);
  }
}
BENCHMARK(BM_ParseEventOption)->DenseRange(0, sizeof kTexts / sizeof kTexts[0] - 1);

}  // namespace
