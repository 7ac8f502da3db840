// Speed and memory of the engine on a large superstate: a chain of n states
// joined by internal steps, each state offering the input a (back to state 0)
// and the output x (to itself). The first superstate holds all n states, and
// the menu's two events each carry n successors. Reports the heap bytes that
// the engine's tables, state copies and successor lists cost per state.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "model/table_model.h"

namespace {

struct ChainModel {
  explicit ChainModel(uint32_t n) {
    for (uint32_t s = 0; s < n; s++) {
      first.push_back(static_cast<uint32_t>(transitions.size()));
      if (s + 1 < n) transitions.push_back({0, s + 1});
      transitions.push_back({1, 0});
      transitions.push_back({2, s});
    }
    first.push_back(static_cast<uint32_t>(transitions.size()));
    model = TableModel{0, n, first.data(), transitions.data(), 3, labels};
  }
  const char* labels[3] = {"i", "a", "x"};
  std::vector<uint32_t> first;
  std::vector<TableModelTransition> transitions;
  TableModel model{};
};

size_t heap_in_use() {
  return mallinfo2().uordblks;
}

void BM_FirstSuperstate(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  ChainModel chain(n);
  table_model_install(&chain.model);

  ut_channel in = UT_Channel(mkcasestring("in"));
  ut_channel out = UT_Channel(mkcasestring("out"));
  in->iokind = UT_EnumInput();
  out->iokind = UT_EnumOutput();
  ut_set_strategy("ioco");
  ut_set_delta_event(out, "Delta");
  Global_detect_delta(out)->detect_delta = true;
  ut_channels channels = Consut_channels(in, Consut_channels(out, Nilut_channels()));
  ut_gates inputs = Consut_gates(UT_External(mknocasestring("a")), Nilut_gates());
  ut_gates outputs = Consut_gates(UT_External(mknocasestring("x")), Nilut_gates());

  double bytes_per_state = 0;
  for (auto _ : state) {
    size_t before = heap_in_use();
    ut_lotos_init(1, inputs, outputs, channels);
    bytes_per_state = static_cast<double>(heap_in_use() - before) / n;
    state.PauseTiming();
    engine_reset_for_tests();
    state.ResumeTiming();
  }
  state.counters["bytes_per_state"] = bytes_per_state;
  state.SetItemsProcessed(state.iterations() * n);

  freelist_ut_channels(channels);
  freelist_ut_gates(inputs);
  freelist_ut_gates(outputs);
}
BENCHMARK(BM_FirstSuperstate)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One step on the output x: every state is a successor of x, so the new
// superstate is the whole chain again, seeded from n successors.
void BM_StepOnOutput(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  ChainModel chain(n);
  table_model_install(&chain.model);

  ut_channel in = UT_Channel(mkcasestring("in"));
  ut_channel out = UT_Channel(mkcasestring("out"));
  in->iokind = UT_EnumInput();
  out->iokind = UT_EnumOutput();
  ut_set_strategy("ioco");
  ut_set_delta_event(out, "Delta");
  Global_detect_delta(out)->detect_delta = true;
  ut_channels channels = Consut_channels(in, Consut_channels(out, Nilut_channels()));
  ut_gates inputs = Consut_gates(UT_External(mknocasestring("a")), Nilut_gates());
  ut_gates outputs = Consut_gates(UT_External(mknocasestring("x")), Nilut_gates());
  ut_lotos_init(1, inputs, outputs, channels);

  ut_event x = UT_Event(UT_External(mknocasestring("x")), Nilut_experiments());
  for (auto _ : state) benchmark::DoNotOptimize(ut_check_output(x));
  state.SetItemsProcessed(state.iterations() * n);

  engine_reset_for_tests();
  freelist_ut_channels(channels);
  freelist_ut_gates(inputs);
  freelist_ut_gates(outputs);
}
BENCHMARK(BM_StepOnOutput)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
