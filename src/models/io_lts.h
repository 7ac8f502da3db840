// A model as a tester sees it: events on input gates and on output gates,
// internal steps, superstates (the states a run may be in, closed under
// internal steps) and quiescence, as primer judges them under ioco. The model
// player plays it; the mutant search compares two of them.
//
// - A label's event is its text read in the event notation: labels that name
//   the same event (letter case, blanks, '?' for '!') are one event.
// - A gate in both lists is an output gate, as in primer. Events on gates in
//   neither list are never taken.
// - A state is quiescent when it has no internal step and no output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/model_writer.h"

class IoLts {
 public:
  enum class Kind : uint8_t { internal, input, output, other };
  using States = std::vector<uint32_t>;  // sorted, each state once

  /// The model must outlive this view. Gate names are compared ignoring case.
  IoLts(const CompiledModel& model, const std::vector<std::string>& input_gates,
        const std::vector<std::string>& output_gates);

  const CompiledModel& model() const { return model_; }
  uint32_t event_count() const { return static_cast<uint32_t>(event_texts_.size()); }
  /// The event of a visible label; the internal label has none (UINT32_MAX).
  uint32_t event_of_label(uint32_t label) const { return event_of_label_[label]; }
  Kind kind_of_event(uint32_t event) const { return event_kinds_[event]; }
  /// The model's text for the event (that of its first label).
  const std::string& event_text(uint32_t event) const { return event_texts_[event]; }
  /// The event that a text names, if the model has it.
  std::optional<uint32_t> find_event(std::string_view text) const;
  /// The event's identity beyond this model: equal for equal events of two models.
  const void* event_identity(uint32_t event) const { return event_identities_[event]; }

  States initial() const;
  /// The states and all they reach by internal steps.
  States closure(States states) const;
  /// The output events enabled in some state, in increasing number.
  std::vector<uint32_t> outputs(const States& states) const;
  /// The input events enabled in some state, in increasing number.
  std::vector<uint32_t> inputs(const States& states) const;
  /// True when some state is quiescent.
  bool may_be_quiescent(const States& states) const;
  /// The states reached on the event, closed; empty when no state enables it.
  States after(const States& states, uint32_t event) const;
  /// The quiescent states.
  States after_quiescence(const States& states) const;

 private:
  std::vector<uint32_t> enabled(const States& states, Kind kind) const;

  const CompiledModel& model_;
  std::vector<uint32_t> event_of_label_;
  std::vector<Kind> event_kinds_;
  std::vector<std::string> event_texts_;
  std::vector<const void*> event_identities_;
  std::unordered_map<const void*, uint32_t> number_of_identity_;
  std::vector<bool> quiescent_;
  mutable std::vector<uint32_t> seen_;  // closure's marks, see closure()
  mutable uint32_t stamp_ = 0;
};
