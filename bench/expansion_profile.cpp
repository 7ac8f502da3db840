// A fixed amount of expansion work for profilers (perf, callgrind): builds one
// generated model, then expands its superstate from the initial state a given
// number of times, and the closure floor as often, printing the time of each.
//
// usage: expansion_profile SHAPE STATES [REPEATS] [first|again]
//   SHAPE: chain, fanout, random, shuffled_chain or shuffled_tree
//   first: the state history is emptied before every expansion
//   again (default): the states are already in the history
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "bench/closure_floor.h"
#include "bench/engine_harness.h"
#include "bench/steady_heap.h"
#include "bench/table_models.h"
#include "engine/engine_internal.h"

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: expansion_profile SHAPE STATES [REPEATS] [first|again]\n  SHAPE:");
  for (ModelShape shape : bench_shapes) std::fprintf(stderr, " %s", model_shape_name(shape));
  std::fprintf(stderr, "\n");
  std::exit(1);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) usage();
  const ModelShape* shape = std::find_if(
      std::begin(bench_shapes), std::end(bench_shapes),
      [&](ModelShape known) { return std::strcmp(argv[1], model_shape_name(known)) == 0; });
  if (shape == std::end(bench_shapes)) usage();
  auto states = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  int repeats = argc > 3 ? std::atoi(argv[3]) : 1;
  bool first = argc > 4 && std::strcmp(argv[4], "first") == 0;
  if (states < 1 || repeats < 1 || (argc > 4 && !first && std::strcmp(argv[4], "again") != 0)) {
    usage();
  }

  keep_freed_memory();
  GeneratedModel model(*shape, states, 1);
  start_engine(model.table());
  double expansion = 0;
  for (int r = 0; r < repeats; ++r) {
    restart_superstate(first);
    auto start = std::chrono::steady_clock::now();
    caesar_compute_menu();
    expansion += seconds_since(start);
  }
  double floor = 0;
  size_t closure = 0;
  for (int r = 0; r < repeats; ++r) {
    auto start = std::chrono::steady_clock::now();
    closure = closure_floor(model.table(), model.internal_labels());
    floor += seconds_since(start);
  }
  std::printf(
      "%s: %d expansions (%s) of %d states: %.3f ms each; floor (%zu states) %.3f ms; "
      "ratio %.2f\n",
      model.name().c_str(), repeats, first ? "first" : "again", Stats.all_nr_states,
      expansion / repeats * 1e3, closure, floor / repeats * 1e3, expansion / floor);
  return 0;
}
