/*
 * Gives event texts dense numbers through two lookups: by the label as written and, on a miss, by
 * the event text parsed from it.
 */
#include "models/model_labels.h"

#include <utility>

#include "models/event_label.h"

// Sized from the member, as the parameter has been moved from by then; hidden_gates_ must stay
// declared first.
ModelLabels::ModelLabels(std::vector<std::string> hidden_gates)
    : hidden_gates_(std::move(hidden_gates)), hidden_gate_used_(hidden_gates_.size(), false) {}

std::optional<uint32_t> ModelLabels::intern(std::string_view label, std::string& error) {
  // Large files repeat few labels many times: each distinct text is read once.
  if (auto known = by_label_.find(label); known != by_label_.end()) return known->second;
  std::optional<EventLabel> event = read_event_label(label, error);
  if (!event) return std::nullopt;
  uint32_t number = number_of(event->internal || hide(event->gate) ? "i" : event->text);
  by_label_.emplace(std::string(label), number);
  return number;
}

std::vector<std::string> ModelLabels::unused_hidden_gates() const {
  std::vector<std::string> unused;
  for (std::size_t i = 0; i < hidden_gates_.size(); ++i) {
    if (!hidden_gate_used_[i]) unused.push_back(hidden_gates_[i]);
  }
  return unused;
}

uint32_t ModelLabels::number_of(const std::string& text) {
  // The size is read before the insertion, so a new text gets the index it is pushed to.
  auto [entry, added] = by_text_.emplace(text, static_cast<uint32_t>(texts_.size()));
  if (added) texts_.push_back(text);
  return entry->second;
}

bool ModelLabels::hide(std::string_view gate) {
  bool hidden = false;
  // No early exit: given "H1" and "h1", both must count as used.
  for (std::size_t i = 0; i < hidden_gates_.size(); ++i) {
    if (same_name(gate, hidden_gates_[i])) {
      hidden_gate_used_[i] = true;
      hidden = true;
    }
  }
  return hidden;
}
