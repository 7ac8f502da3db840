// Guided input selection against random selection on a generated model of
// 10^5 transitions shaped like a learned Mealy machine: 10^4 quiescent states,
// each with 5 inputs, each input leading to a state of its own whose one
// output leads to a quiescent state drawn at random.
//
// - proposal: one proposal at a superstate reached after 20,000 guided steps,
//   nothing moves: C_GETINPUT's random choice against C_GUIDE;
// - step: a proposal and the step it leads to (an input, or the output the
//   model allows), continuing one test across the iterations;
// - campaign: a whole guided test from no coverage to full coverage, and a
//   random walk of as many steps, with the coverage each reaches.
// The "floor_random" benchmarks are the floors the ratios at the end compare
// guidance with. The "checked" ones do the same with target checks: their
// computation at the first command that asks for them, a step, and a whole
// test until every transition is covered and every check done.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/engine_harness.h"
#include "engine/coverage.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "model/table_model.h"

namespace {

constexpr uint32_t kQuiescentStates = 10000;
constexpr uint32_t kInputsPerState = 5;
constexpr uint32_t kOutputLabels = 4;
constexpr int kWarmUpSteps = 20000;

class MealyModel {
 public:
  MealyModel() {
    for (uint32_t k = 0; k < kInputsPerState; ++k) texts_.push_back("IN !" + std::to_string(k));
    for (uint32_t k = 0; k < kOutputLabels; ++k) texts_.push_back("OUT !" + std::to_string(k));
    for (const std::string& text : texts_) labels_.push_back(text.c_str());
    // Quiescent states first, then the states that owe an output.
    const uint32_t states = kQuiescentStates * (1 + kInputsPerState);
    std::mt19937 random(42);
    for (uint32_t q = 0; q < kQuiescentStates; ++q) {
      first_.push_back(static_cast<uint32_t>(transitions_.size()));
      for (uint32_t k = 0; k < kInputsPerState; ++k) {
        transitions_.push_back({k, kQuiescentStates + q * kInputsPerState + k});
      }
    }
    for (uint32_t s = kQuiescentStates; s < states; ++s) {
      first_.push_back(static_cast<uint32_t>(transitions_.size()));
      uint32_t output = kInputsPerState + static_cast<uint32_t>(random() % kOutputLabels);
      uint32_t target = static_cast<uint32_t>(random() % kQuiescentStates);
      transitions_.push_back({output, target});
    }
    first_.push_back(static_cast<uint32_t>(transitions_.size()));
    table_ = TableModel{0,
                        states,
                        first_.data(),
                        transitions_.data(),
                        static_cast<uint32_t>(labels_.size()),
                        labels_.data()};
  }
  MealyModel(const MealyModel&) = delete;
  MealyModel& operator=(const MealyModel&) = delete;

  const TableModel& table() const { return table_; }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> labels_;
  std::vector<uint32_t> first_;
  std::vector<TableModelTransition> transitions_;
  TableModel table_{};
};

const MealyModel& model() {
  static const MealyModel instance;
  return instance;
}

/// Where no input is enabled, the model's output is observed: the
/// implementation is the model.
void observe() {
  if (ut_random_output(UT_NoChannel()) == nullptr) ut_restart();
}

/// Every transition a test can reach is covered (a few quiescent states are
/// the target of no output, so their transitions cannot be reached).
bool all_covered() {
  CoverageSummary coverage = ut_coverage();
  return coverage.transitions_covered == coverage.transitions_total;
}

double covered_percent() {
  CoverageSummary coverage = ut_coverage();
  return 100.0 * coverage.transitions_covered / coverage.transitions_total;
}

void random_step() {
  ut_event input = ut_random_input(UT_NoChannel(), false);
  if (input == nullptr) {
    observe();
  } else {
    ut_check_input(input, true);
  }
}

bool all_checked() {
  CheckSummary checks = ut_checks();
  return checks.done == checks.total;
}

/// One guided step; false when every transition a test can reach is covered
/// (and, with checks, every check done).
bool guided_step(bool checked = false) {
  GuideAdvice advice = checked ? ut_guide_checked({}, true) : ut_guide({});
  if (!advice.reachable) {
    if (all_covered() && (!checked || all_checked())) return false;
    ut_restart();
  } else if (advice.input != nullptr) {
    ut_check_input(advice.input, true);
  } else {
    observe();
  }
  return true;
}

void BM_Proposal(benchmark::State& state, bool guided) {
  start_engine(model().table());
  for (int i = 0; i < kWarmUpSteps; ++i) guided_step();
  // A superstate where inputs are enabled.
  while (ut_random_input(UT_NoChannel(), false) == nullptr) guided_step();
  for (auto _ : state) {
    if (guided) {
      benchmark::DoNotOptimize(ut_guide({}));
    } else {
      benchmark::DoNotOptimize(ut_random_input(UT_NoChannel(), false));
    }
  }
  state.counters["proposals/s"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// guided: 0 random, 1 guided, 2 guided with checks.
void BM_Step(benchmark::State& state, int guided) {
  start_engine(model().table());
  for (auto _ : state) {
    if (guided == 0) {
      random_step();
    } else if (!guided_step(guided == 2)) {
      // Guidance has nothing left to aim at: a new test.
      state.PauseTiming();
      start_engine(model().table());
      state.ResumeTiming();
    }
  }
  state.counters["steps/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["covered%"] = covered_percent();
}

// Steps of the last guided campaign: the random walk gets as many.
long campaign_steps = 0;

void BM_Campaign(benchmark::State& state, int guided) {
  long steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    start_engine(model().table());
    state.ResumeTiming();
    steps = 0;
    if (guided == 2) {
      while (guided_step(true)) ++steps;
    } else if (guided == 1) {
      while (guided_step()) ++steps;
      campaign_steps = steps;
    } else {
      long budget = campaign_steps > 0 ? campaign_steps : 300000;
      for (; steps < budget; ++steps) random_step();
    }
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["reachable"] = ut_coverage().transitions_total;
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["covered%"] = covered_percent();
  if (guided == 2) state.counters["checks"] = ut_checks().total;
}

/// Computing the checks, at the first command that asks for them.
void BM_PrepareChecks(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    start_engine(model().table());
    state.ResumeTiming();
    benchmark::DoNotOptimize(ut_checks());
  }
  state.counters["checks"] = ut_checks().total;
}

const bool registered = [] {
  benchmark::RegisterBenchmark("floor_random/proposal_mealy100k", BM_Proposal, false);
  benchmark::RegisterBenchmark("guided/proposal_mealy100k", BM_Proposal, true);
  benchmark::RegisterBenchmark("floor_random/step_mealy100k", BM_Step, 0);
  benchmark::RegisterBenchmark("guided/step_mealy100k", BM_Step, 1);
  benchmark::RegisterBenchmark("checked/step_mealy100k", BM_Step, 2);
  benchmark::RegisterBenchmark("checked/prepare_mealy100k", BM_PrepareChecks)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  // The guided campaign first: it sets the random walk's length.
  benchmark::RegisterBenchmark("guided/campaign_mealy100k", BM_Campaign, 1)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("floor_random/campaign_mealy100k", BM_Campaign, 0)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("checked/campaign_mealy100k", BM_Campaign, 2)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
