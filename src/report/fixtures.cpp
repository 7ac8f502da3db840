/*
 * Builds three made-up test reports that come out the same on each call, because their random
 * choices start from fixed seeds. Two of them walk a small hand-written model, which fills in the
 * runs, the coverage samples and the hit counts together; the third computes a very large report
 * by formula. The walk changes the model it is given, so the model is copied into the report only
 * afterwards. Messages and commands are fixed text and have to be kept in step with the numbers
 * used in the code.
 */
#include "report/fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace report::fixtures {
namespace {

// A coffee and tea machine. Inputs: COIN, BUTTON, CANCEL, SERVICE; outputs:
// CUP, REFUND, SENSOR; "i" is an internal step.
Model drinks_machine() {
  Model model;
  // States are numbered 0 to 10. A target outside that range would index past the end of
  // state_hits and of the walk's own table.
  model.states = 11;
  model.initial = 0;
  // Each entry is source, target, label and hits. Every state needs a way out that the walk may
  // take; state 0 still has its two COIN transitions when SERVICE is avoided.
  model.transitions = {
      {0, 1, "COIN ! 10", 0},
      {0, 2, "COIN ! 20", 0},
      {0, 9, "SERVICE", 0},
      {1, 2, "COIN ! 10", 0},
      {1, 3, "CANCEL", 0},
      {2, 4, "BUTTON ! tea", 0},
      {2, 5, "BUTTON ! coffee", 0},
      {2, 6, "CANCEL", 0},
      {2, 7, "COIN ! 10", 0},
      {3, 0, "REFUND ! 10", 0},
      {4, 8, "i", 0},
      {5, 0, "CUP ! coffee", 0},
      {6, 0, "REFUND ! 20", 0},
      {7, 2, "REFUND ! 10", 0},
      {8, 0, "CUP ! tea", 0},
      {9, 10, "SENSOR ! (temp < 90 & ready)", 0},
      {10, 0, "REFUND ! 0", 0},
      {9, 0, "CANCEL", 0},
  };
  model.state_hits.assign(model.states, 0);
  return model;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
// Anything else counts as input, which is why walk() sorts out "i" before it asks.
bool is_output(const std::string& label) {
  return label.rfind("CUP", 0) == 0 || label.rfind("REFUND", 0) == 0 ||
         label.rfind("SENSOR", 0) == 0;
}

// Restarted random walks on the model from its initial state, counting hits
// and recording coverage after every step. The walk never takes a transition
// labelled `avoid`.
struct Walk {
  std::uint32_t next = 1;
  // A linear congruential generator whose unsigned arithmetic wraps at 32 bits. It uses 15 of the
  // upper bits, so results lie below 32768 whatever n is, and n must not be 0. Seed 7 gives
  // 3429651764, then 19564 after shift and mask; with n = 2 the draw is 0.
  std::uint32_t draw(std::uint32_t n) {
    next = next * 1103515245u + 12345u;
    return ((next >> 16) & 0x7FFF) % n;
  }
};

// Appends to the report's runs and samples but overwrites total_steps, so later steps must be
// added after this call. The hits go into `model`, not into the report.
void walk(TestReport& report, Model& model, std::int64_t runs, std::int64_t run_length,
          const std::string& avoid, std::uint32_t seed) {
  Walk random{seed};
  // Kept across runs, so a state counts as covered once however often runs restart. The initial
  // state counts before the first step, which makes the first sample 1 step, 2 states, 1
  // transition.
  std::vector<bool> entered(model.states, false);
  std::int64_t states_covered = 0, transitions_covered = 0, step = 0;
  for (std::int64_t index = 1; index <= runs; ++index) {
    Run run;
    run.index = index;
    std::int64_t state = model.initial;
    if (!entered[state]) entered[state] = true, ++states_covered;
    // Each restart is a hit too: 36 runs of 20 steps give 720 + 36 = 756 state hits.
    ++model.state_hits[state];
    for (std::int64_t i = 0; i < run_length; ++i) {
      // Pointers into the model's own transitions, so that the hit below is recorded there. They
      // hold because the vector is not resized during the walk.
      std::vector<ModelTransition*> enabled;
      for (ModelTransition& t : model.transitions)
        if (t.source == state && (t.label != avoid)) enabled.push_back(&t);
      ModelTransition& taken = *enabled[random.draw(static_cast<std::uint32_t>(enabled.size()))];
      if (taken.hits++ == 0) ++transitions_covered;
      state = taken.target;
      ++model.state_hits[state];
      if (!entered[state]) entered[state] = true, ++states_covered;
      ++step;
      ++run.steps;
      // Internal steps count in step and run.steps but are left out of the trace, so its numbers
      // can have gaps: BUTTON ! tea as step 3 is followed by CUP ! tea as step 5.
      if (taken.label != "i") {
        Step s;
        s.number = run.steps;
        s.kind = is_output(taken.label) ? StepKind::Output : StepKind::Input;
        s.event = taken.label;
        run.trace.push_back(s);
      }
      report.coverage.samples.push_back({step, states_covered, transitions_covered});
    }
    run.seconds = 0.004 * static_cast<double>(run.steps) + 0.011;
    run.message = "run length reached";
    report.runs.push_back(run);
  }
  report.total_steps = step;
}

// The run length here is only text; both callers pass the same 20 to walk(), and the two have to
// change together.
void common_settings(TestReport& report) {
  report.name = "drinks-machine";
  report.settings = {{"inputs", "COIN,BUTTON,CANCEL,SERVICE"},
                     {"outputs", "CUP,REFUND,SENSOR"},
                     {"strategy", "ioco"},
                     {"guidance", "coverage"},
                     {"run length", "20"},
                     {"quiescence", "announce"},
                     {"implementation", "build/bin/drinks-machine --seed 2"}};
}

// The defaults describe an accepted step without quiescence, so failing() spells out more only for
// its Delta steps and the rejected output.
Step step(std::int64_t number, StepKind kind, std::string event,
          QuiescenceSource how = QuiescenceSource::None,
          Judgement judgement = Judgement::Accepted) {
  return {number, kind, std::move(event), how, judgement};
}

}  // namespace

TestReport failing() {
  TestReport report;
  common_settings(report);
  report.verdict = Verdict::Fail;
  report.seed = 7;
  report.message =
      "FAIL at step 7 of run 37: the implementation wrote the output CUP ! coffee, which the "
      "specification does not allow here";
  report.repeat_command =
      "build/bin/tester --seed 7 --inputs COIN,BUTTON,CANCEL,SERVICE --outputs CUP,REFUND,SENSOR "
      "--steps 2000 -- build/bin/drinks-machine --seed 2";
  report.replay_command = "build/bin/tester --replay fail.log -- build/bin/drinks-machine --seed 2";
  Model model = drinks_machine();
  report.coverage.total_states = model.states;
  report.coverage.total_transitions = static_cast<std::int64_t>(model.transitions.size());
  // Avoiding SERVICE cuts off states 9 and 10, so coverage stays at or below 9 of 11 states and 14
  // of 18 transitions.
  walk(report, model, 36, 20, "SERVICE", 7);

  FailingTrace failure;
  failure.run = 37;
  // The run's own step count, given again in last.steps, while the trace below holds 7 steps and
  // ends with the rejected one.
  failure.original_length = 16;
  failure.steps = {
      step(1, StepKind::Quiescence, "Delta", QuiescenceSource::Announced),
      step(2, StepKind::Input, "COIN ! 10"),
      step(3, StepKind::Quiescence, "Delta", QuiescenceSource::Announced),
      step(4, StepKind::Input, "COIN ! 10"),
      step(5, StepKind::Quiescence, "Delta", QuiescenceSource::Timeout),
      step(6, StepKind::Input, "BUTTON ! tea"),
      step(7, StepKind::Output, "CUP ! coffee", QuiescenceSource::None, Judgement::Rejected),
  };
  // The inputs lead the model through states 0, 1, 2 and 4, then internally to 8, where CUP ! tea
  // is the only transition. CUP ! coffee belongs to state 5.
  failure.allowed = {{"CUP ! tea", false}};
  Run last;
  last.index = 37;
  last.steps = 16;
  last.verdict = Verdict::Fail;
  last.message =
      "the implementation wrote the output CUP ! coffee, which the specification does not allow "
      "here";
  last.seconds = 0.081;
  last.trace = failure.steps;
  report.runs.push_back(last);
  report.failure = failure;
  // The failing run adds its steps, but no coverage: the implementation went astray.
  report.total_steps += last.steps;
  // A copy, because push_back may move the samples. The new sample is at step 720 + 16 = 736 with
  // unchanged counts.
  const CoverageSample end = report.coverage.samples.back();
  report.coverage.samples.push_back({report.total_steps, end.states, end.transitions});
  report.seconds = 3.412;
  report.model = model;
  return report;
}

TestReport passing() {
  TestReport report;
  common_settings(report);
  report.verdict = Verdict::Pass;
  report.seed = 42;
  report.repeat_command =
      "build/bin/tester --seed 42 --inputs COIN,BUTTON,CANCEL,SERVICE --outputs CUP,REFUND,SENSOR "
      "--steps 5000 -- build/bin/drinks-machine";
  report.replay_command = "build/bin/tester --replay pass.log -- build/bin/drinks-machine";
  Model model = drinks_machine();
  report.coverage.total_states = model.states;
  report.coverage.total_transitions = static_cast<std::int64_t>(model.transitions.size());
  walk(report, model, 250, 20, "", 42);
  // The runs keep their step counts, times and messages, but show no steps.
  for (Run& run : report.runs) run.trace.clear();
  // The 5,000 steps are 250 runs of 20. The coverage figures are not computed from the walk, so a
  // new seed or run count can make them disagree with the samples.
  report.message =
      "PASS after 5,000 steps in 250 runs, seed 42; transitions 18/18 (100.0%), states 11/11";
  report.seconds = 21.87;
  report.model = model;
  return report;
}

TestReport million_steps() {
  TestReport report;
  report.name = "large-model";
  report.verdict = Verdict::Fail;
  report.seed = 1234567;
  report.settings = {{"inputs", "IN"}, {"outputs", "OUT"}, {"steps", "1000000"}};
  report.repeat_command =
      "build/bin/tester --seed 1234567 --inputs IN --outputs OUT --steps 1000000 -- ./impl";
  report.message =
      "FAIL at step 500,050 of run 10,000: the implementation wrote the output OUT ! 3, which the "
      "specification does not allow here";

  Model model;
  model.states = 20000;
  model.initial = 0;
  Walk random{99};
  // Each of the 20000 states is the source of five transitions. As 20000 is even, even states have
  // only inputs and odd states only outputs.
  for (std::int64_t i = 0; i < 100000; ++i) {
    const std::int64_t source = i % model.states;
    // The product stays below 2^32, and 7919 shares no factor with 20000, so every state can be
    // drawn as a target.
    const auto target = static_cast<std::int64_t>(random.draw(32768) * 7919 % 20000);
    const bool input = i % 2 == 0;
    // Seven in ten transitions get 1 to 13 hits and the rest none, which makes 70000 covered, the
    // limit that the samples below approach.
    model.transitions.push_back({source, target,
                                 (input ? "IN ! " : "OUT ! ") + std::to_string(i % 97),
                                 (i % 10 < 7) ? static_cast<std::int64_t>(1 + i % 13) : 0});
  }
  model.state_hits.assign(model.states, 0);
  // A state's hits are the sum of those on its incoming transitions.
  for (const ModelTransition& t : model.transitions) model.state_hits[t.target] += t.hits;
  report.model = model;
  report.coverage.total_states = model.states;
  report.coverage.total_transitions = 100000;

  const std::int64_t total = 1000000;
  report.coverage.samples.reserve(total);
  for (std::int64_t s = 1; s <= total; ++s) {
    // Coverage that rises fast and then slowly, as with guided runs.
    const double share = 1.0 - 1.0 / (1.0 + static_cast<double>(s) / 20000.0);
    // At step 20000 the share is 0.5, giving 9500 states and 35000 transitions; at the last step
    // it is about 0.98.
    report.coverage.samples.push_back(
        {s, static_cast<std::int64_t>(share * 19000), static_cast<std::int64_t>(share * 70000)});
  }
  for (std::int64_t index = 1; index < 10000; ++index) {
    Run run;
    run.index = index;
    run.steps = 50;
    run.seconds = 0.05;
    run.message = "run length reached";
    report.runs.push_back(run);
  }
  Run last;
  last.index = 10000;
  // The 9999 earlier runs take 499,950 steps, which leaves 500,050, the step named in the message.
  last.steps = total - 9999 * 50;
  last.verdict = Verdict::Fail;
  last.message =
      "the implementation wrote the output OUT ! 3, which the specification does not allow here";
  last.seconds = 480.5;
  FailingTrace failure;
  failure.run = last.index;
  failure.steps.reserve(last.steps);
  // Odd steps are inputs and even ones outputs. The last step has to be even, or the rejected
  // event would be an input.
  for (std::int64_t s = 1; s <= last.steps; ++s) {
    const bool input = s % 2 == 1;
    const bool rejected = s == last.steps;
    failure.steps.push_back(
        step(s, input ? StepKind::Input : StepKind::Output,
             (input ? "IN ! " : "OUT ! ") + std::to_string(rejected ? 3 : s % 97),
             QuiescenceSource::None, rejected ? Judgement::Rejected : Judgement::Accepted));
  }
  // Allows OUT ! 10 to OUT ! 49 and Delta, so the rejected OUT ! 3 is not among them.
  for (int k = 0; k < 40; ++k)
    failure.allowed.push_back({"OUT ! " + std::to_string(10 + k), false});
  failure.allowed.push_back({"Delta", true});
  // Unlike in failing(), this run carries no trace; the half million steps are held once, in the
  // failure, which is moved rather than copied.
  report.runs.push_back(last);
  report.failure = std::move(failure);
  report.total_steps = total;
  report.seconds = 980.25;
  return report;
}

}  // namespace report::fixtures
