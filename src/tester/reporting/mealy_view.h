// A DOT model's test in the terms of the Mealy machine as written: its states
// by their names, its steps "input / output", coverage as the steps and
// states of the machine. primer explores the transition system the machine
// becomes (models/mealy_lts.h), where a step is an input and then each output
// through states of its own; its counts are mapped back onto the steps by the
// same numbering, and the test's steps are followed through the machine to
// tell its coverage as the test went on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/mealy.h"
#include "models/mealy_lts.h"
#include "report/report.h"
#include "tester/link/primer_client.h"
#include "tester/log/json_text.h"
#include "tester/log/settings.h"

namespace tester {

/// The model record's figures as primer gives them: ids of states and the
/// stable ids of transitions.
struct RecordedModel {
  struct State {
    std::int64_t id = 0;
    std::int64_t count = 0;
  };
  struct Transition {
    std::int64_t id = 0;
    std::int64_t source = 0;
    std::int64_t target = 0;
    std::int64_t count = 0;
  };
  std::vector<State> states;
  std::vector<Transition> transitions;
};

class MealyView {
 public:
  /// The machine of the test's model file, read with the test's settings, when
  /// that is a DOT graph. Nothing for another model or none; nothing and in
  /// `note` why, when a DOT model cannot be read now (moved, changed).
  static std::optional<MealyView> open(const RunSettings& settings, std::string& note);

  /// A run begins: the machine is in its initial state.
  void begin_run();
  /// Follows a step of the test. A step the machine does not take (a failure)
  /// leaves the rest of the run unfollowed.
  void step(report::StepKind kind, const std::string& event, report::Judgement judgement);
  /// The steps and states of the machine covered so far, at this step of the test.
  report::CoverageSample sample(std::int64_t step) const;
  std::int64_t state_count() const { return static_cast<std::int64_t>(machine_.states.size()); }
  std::int64_t step_count() const { return static_cast<std::int64_t>(machine_.steps.size()); }

  /// The machine with primer's counts: a step is taken as often as its last
  /// transition (the one into its target), a state entered as often as primer
  /// counted it. Nothing when the record does not fit the machine.
  std::optional<report::Model> model(const RecordedModel& record) const;
  /// The machine with the counts of the steps followed, for a test without
  /// a model record.
  report::Model followed() const;

 private:
  explicit MealyView(MealyMachine machine);
  report::Model graph() const;  // the machine without counts
  void take(std::size_t step);

  MealyMachine machine_;
  MealyLtsLayout layout_;
  std::vector<std::unordered_map<std::string, std::size_t>> step_for_input_;  // by state
  std::vector<std::vector<std::string>> outputs_;  // by step, as event keys
  // Following the current run.
  std::size_t state_ = 0;
  std::optional<std::size_t> pending_;  // a step whose outputs are still due
  std::size_t outputs_seen_ = 0;
  bool lost_ = false;
  std::vector<std::int64_t> step_hits_, state_hits_;
  std::int64_t steps_covered_ = 0, states_covered_ = 0;
};

/// Whether the test's model is a DOT file, whose summary tells the machine's coverage.
bool dot_model(const RunSettings& settings);

/// A DOT model's coverage for the summary, from primer's counts:
/// {"states":[C,T],"steps":[C,T]} of the machine as written. Nothing for
/// another model, or one that cannot be read now or does not fit the counts.
std::optional<Json> machine_coverage_json(const RunSettings& settings,
                                          const CoverageDetail& detail);

}  // namespace tester
