// Superstate expansion on generated table models of 10^3 to 10^6 states, each
// case registered beside its floor, the plain breadth-first closure over the
// same transition table. The ratio to the floor is printed at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/closure_floor.h"
#include "bench/engine_harness.h"
#include "bench/table_models.h"
#include "engine/engine_internal.h"

namespace {

void set_counters(benchmark::State& state, const GeneratedModel& model) {
  state.counters["states"] = model.table().state_count;
  state.counters["states/s"] =
      benchmark::Counter(model.table().state_count, benchmark::Counter::kIsIterationInvariantRate);
}

using Closure = size_t (*)(const TableModel&, const std::vector<bool>&);

void BM_Floor(benchmark::State& state, Closure closure, ModelShape shape, uint32_t size) {
  const GeneratedModel& model = shared_model(shape, size);
  for (auto _ : state) {
    size_t states = closure(model.table(), model.internal_labels());
    if (states != size) {
      state.SkipWithError("the closure misses states");
      break;
    }
  }
  set_counters(state, model);
}

// caesar_compute_menu from the initial state alone. With forget_history every
// state is new to the history table as well ("first"); without, the superstate
// has been seen before ("again"), as when a run comes back to it.
void BM_Expansion(benchmark::State& state, ModelShape shape, uint32_t size, bool forget_history) {
  const GeneratedModel& model = shared_model(shape, size);
  start_engine(model.table());
  for (auto _ : state) {
    state.PauseTiming();
    restart_superstate(forget_history);
    state.ResumeTiming();
    caesar_compute_menu();
    if (Stats.all_nr_states != static_cast<int32_t>(size)) {
      state.SkipWithError("the superstate misses states");
      break;
    }
  }
  set_counters(state, model);
}

// Each expansion case runs right after its floor, so both see the same load.
const bool registered = [] {
  for (ModelShape shape : bench_shapes) {
    for (uint32_t size : bench_sizes) {
      std::string name = std::string(model_shape_name(shape)) + "/" + std::to_string(size);
      benchmark::RegisterBenchmark(("floor/" + name).c_str(), BM_Floor, closure_floor, shape, size)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("floor_std_set/" + name).c_str(), BM_Floor, closure_floor_std,
                                   shape, size)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("expand_first/" + name).c_str(), BM_Expansion, shape, size,
                                   true)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("expand_again/" + name).c_str(), BM_Expansion, shape, size,
                                   false)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
