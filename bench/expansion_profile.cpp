// A fixed amount of expansion work for profilers (perf, callgrind): builds one
// generated model, then expands its superstate from the initial state a given
// number of times, each time followed by the closure floor, and prints the
// fastest time of each.
//
// usage: expansion_profile SHAPE STATES [REPEATS] [first|again]
//   SHAPE: chain, fanout, random, shuffled_chain or shuffled_tree
//   first: the state history is emptied before every expansion
//   again (default): the states are already in the history
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

double processor_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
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
  // Expansion and floor take turns, so that both meet the same load from
  // other processes; the fastest run of each counts, by processor time.
  double expansion = 1e30;
  double floor = 1e30;
  double expansion_total = 0;
  double floor_total = 0;
  size_t closure = 0;
  for (int r = 0; r < repeats; ++r) {
    // The restart is timed too, as in primer_bench: with "first" it makes the
    // new history table, as the floor makes its set of seen states.
    double start = processor_seconds();
    restart_superstate(first);
    caesar_compute_menu();
    double took = processor_seconds() - start;
    expansion = std::min(expansion, took);
    expansion_total += took;
    start = processor_seconds();
    closure = closure_floor(model.table(), model.internal_labels());
    took = processor_seconds() - start;
    floor = std::min(floor, took);
    floor_total += took;
  }
  std::printf(
      "%s: %d expansions (%s) of %d states: fastest %.3f ms; floor (%zu states) %.3f ms; "
      "ratio %.2f (mean %.3f ms / %.3f ms: %.2f)\n",
      model.name().c_str(), repeats, first ? "first" : "again", engine_core().Stats.all_nr_states,
      expansion * 1e3, closure, floor * 1e3, expansion / floor, expansion_total / repeats * 1e3,
      floor_total / repeats * 1e3, expansion_total / floor_total);
  return 0;
}
