// The floor of a model program's start-up: a program built like primer-NAME
// from the same compiled model, whose main only runs the breadth-first closure
// of the initial state under internal steps (bench/closure_floor.h) and prints
// how many states it has. Its whole run, from process start, is what the
// closure costs a user with allocation and first touch included;
// model_start_bench compares primer-NAME's start-up with it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "bench/closure_floor.h"
#include "model/table_model.h"

namespace {

const TableModel* installed = nullptr;

volatile size_t kept = 0;
void benchmark_keep(size_t value) {
  kept = value;
}

/// A label is an internal step when its gate is "i" or "tau", letter case
/// ignored (model/table_model.h).
bool internal_label(std::string_view text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  const std::string_view gate = text.substr(0, text.find_first_of(" !?"));
  auto is = [&](std::string_view name) {
    if (gate.size() != name.size()) return false;
    for (size_t i = 0; i < gate.size(); ++i) {
      if ((gate[i] | 0x20) != name[i]) return false;
    }
    return true;
  };
  return is("i") || is("tau");
}

}  // namespace

// The compiled model installs its table before main; this program keeps it
// rather than serving it.
void table_model_install(const TableModel* model) {
  installed = model;
}

int main(int argc, char** argv) {
  if (installed == nullptr) {
    std::fprintf(stderr, "closure_start: no model table\n");
    return 1;
  }
  std::vector<bool> internal(installed->label_count);
  for (uint32_t l = 0; l < installed->label_count; ++l) {
    internal[l] = internal_label(installed->labels[l]);
  }
  std::printf("%zu\n", closure_floor(*installed, internal));
  // With --warm N: N closures more, each in the heap the ones before left, and
  // the processor time of the fastest (what the expansion benchmarks call
  // the floor).
  if (argc == 3 && std::string_view(argv[1]) == "--warm") {
    double best = 1e9;
    for (int run = std::atoi(argv[2]); run > 0; --run) {
      const std::clock_t start = std::clock();
      benchmark_keep(closure_floor(*installed, internal));
      best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    std::printf("warm %.4f s\n", best);
  }
  return 0;
}
