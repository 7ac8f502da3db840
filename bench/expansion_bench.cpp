// Superstate expansion on generated table models of 10^3 to 10^6 states, each
// case registered beside its floor, the plain breadth-first closure over the
// same transition table. The ratio to the floor is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/closure_floor.h"
#include "bench/engine_harness.h"
#include "bench/steady_heap.h"
#include "bench/table_models.h"
#include "engine/engine_internal.h"

namespace {

// faults: the page faults of the timed part, per iteration; near 0 on a warm
// heap (bench_main.cpp).
void set_counters(benchmark::State& state, const GeneratedModel& model, uint32_t batch,
                  int64_t faults) {
  state.counters["states"] = model.table().state_count;
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  state.counters["states/s"] =
      benchmark::Counter(static_cast<double>(model.table().state_count) * batch,
                         benchmark::Counter::kIsIterationInvariantRate);
  state.counters["batch"] = batch;
}

using Closure = size_t (*)(const TableModel&, const std::vector<bool>&);

// Closures and expansions per timed iteration. A small closure takes a few
// microseconds, no more than pausing and resuming the timer (which reads the
// processor clock through the kernel), so small closures are timed in
// batches; the ratio table divides by the batch (bench_main.cpp).
uint32_t batch_size(uint32_t states) {
  return std::max<uint32_t>(1, 65536 / states);
}

void BM_Floor(benchmark::State& state, Closure closure, ModelShape shape, uint32_t size) {
  const GeneratedModel& model = shared_model(shape, size);
  const uint32_t batch = batch_size(size);
  const int64_t faults_before = page_faults();
  for (auto _ : state) {
    for (uint32_t b = 0; b < batch; ++b) {
      if (closure(model.table(), model.internal_labels()) != size) {
        state.SkipWithError("the closure misses states");
        return;
      }
    }
  }
  set_counters(state, model, batch, page_faults() - faults_before);
}

// caesar_compute_menu from the initial state alone, after the restart that a
// step does too (the old menu released, the superstate emptied, the initial
// state joined). With forget_history every state is new to the history table
// as well ("first"): each expansion deletes the history table and makes a new,
// empty one inside the timed part, as the floor makes and frees its set of
// seen states inside it, so both start from memory just freed and both pay
// for making and growing their tables. Without, the superstate has been seen
// before ("again"), as when a run comes back to it.
void BM_Expansion(benchmark::State& state, ModelShape shape, uint32_t size, bool forget_history) {
  const GeneratedModel& model = shared_model(shape, size);
  const uint32_t batch = batch_size(size);
  start_engine(model.table());
  const int64_t faults_before = page_faults();
  for (auto _ : state) {
    for (uint32_t b = 0; b < batch; ++b) {
      restart_superstate(forget_history);
      caesar_compute_menu();
      if (engine_core().Stats.all_nr_states != static_cast<int32_t>(size)) {
        state.SkipWithError("the superstate misses states");
        return;
      }
    }
  }
  set_counters(state, model, batch, page_faults() - faults_before);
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
