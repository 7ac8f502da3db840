/*
 * Gives each distinct visible event of a compiled model a number and walks the transition table by
 * those numbers. The constructor parses the labels once and records the event of each label, the
 * kind of each event and whether each state is quiescent; the queries on state sets only look
 * these up. initial and after both end in closure, which follows internal steps and sorts, so
 * their results can be passed straight to the other queries.
 */
#include "models/io_lts.h"

#include <algorithm>
#include <unordered_map>

#include "expr/expr.h"
#include "models/event_label.h"

namespace {

constexpr uint32_t kNoEvent = UINT32_MAX;

bool listed(std::string_view gate, const std::vector<std::string>& gates) {
  return std::any_of(gates.begin(), gates.end(),
                     [gate](const std::string& g) { return same_name(gate, g); });
}

void sort_unique(std::vector<uint32_t>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

IoLts::IoLts(const CompiledModel& model, const std::vector<std::string>& input_gates,
             const std::vector<std::string>& output_gates)
    : model_(model), event_of_label_(model.labels.size(), kNoEvent) {
  // Shared event terms are one node per event: the node is the event's identity.
  std::unordered_map<const void*, uint32_t>& number_of = number_of_identity_;
  for (std::size_t label = 0; label < model.labels.size(); ++label) {
    const std::string& text = model.labels[label];
    if (text == "i") continue;  // the one internal label of a compiled model
    ut_event event = parse_event(text.c_str());
    if (event == nullptr) continue;  // not reached: the compiler keeps events only
    // The next free number is the count of events so far. A second label for the same event, such
    // as X after x, finds the entry and shares its number, so the three event vectors grow only on
    // a first meeting and keep equal lengths.
    auto [entry, added] = number_of.try_emplace(event, static_cast<uint32_t>(event_texts_.size()));
    if (added) {
      const char* gate = event->ut_gate_1->nocasestring_1->name;
      event_kinds_.push_back(listed(gate, output_gates)  ? Kind::output
                             : listed(gate, input_gates) ? Kind::input
                                                         : Kind::other);
      event_texts_.push_back(text);
      event_identities_.push_back(event);
    }
    event_of_label_[label] = entry->second;
  }
  seen_.assign(model.state_count, 0);
  quiescent_.assign(model.state_count, true);
  for (uint32_t s = 0; s < model.state_count; ++s) {
    // The transitions of state s fill the slots from first_transition[s] up to, but not including,
    // first_transition[s + 1], so the table needs state_count + 1 entries.
    for (uint32_t t = model.first_transition[s]; t < model.first_transition[s + 1]; ++t) {
      const uint32_t event = event_of_label_[model.transitions[t].label];
      if (event == kNoEvent || event_kinds_[event] == Kind::output) quiescent_[s] = false;
    }
  }
}

std::optional<uint32_t> IoLts::find_event(std::string_view text) const {
  ut_event event = parse_event(std::string(text).c_str());
  if (event == nullptr) return std::nullopt;
  auto found = number_of_identity_.find(event);
  if (found == number_of_identity_.end()) return std::nullopt;
  return found->second;
}

IoLts::States IoLts::initial() const {
  return closure({model_.initial_state});
}

// Const, yet it writes the shared seen_ and stamp_, so calls on one object must not run at the
// same time.
IoLts::States IoLts::closure(States states) const {
  // A stamp per state marks those seen in this call: no clearing between calls.
  if (++stamp_ == 0) {
    // The counter has wrapped to 0. Old marks could equal a coming stamp, so they are wiped and
    // counting restarts at 1; 0 stays the mark of a state not yet seen.
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 1;
  }
  // Drops duplicates in place: {4, 1, 4} becomes {4, 1}. kept never passes the read position, so
  // no unread state is overwritten.
  std::size_t kept = 0;
  for (uint32_t s : states) {
    if (seen_[s] == stamp_) continue;
    seen_[s] = stamp_;
    states[kept++] = s;
  }
  states.resize(kept);
  // states is also the work list: targets appended here are visited later in the same loop. It
  // runs by index because push_back may move the storage.
  for (std::size_t next = 0; next < states.size(); ++next) {
    const uint32_t s = states[next];
    for (uint32_t t = model_.first_transition[s]; t < model_.first_transition[s + 1]; ++t) {
      const TableModelTransition& transition = model_.transitions[t];
      if (event_of_label_[transition.label] != kNoEvent || seen_[transition.target] == stamp_) {
        continue;
      }
      seen_[transition.target] = stamp_;
      states.push_back(transition.target);
    }
  }
  // The walk leaves the states in the order found; sorting makes equal sets equal vectors.
  sort_unique(states);
  return states;
}

std::vector<uint32_t> IoLts::enabled(const States& states, Kind kind) const {
  std::vector<uint32_t> events;
  for (uint32_t s : states) {
    for (uint32_t t = model_.first_transition[s]; t < model_.first_transition[s + 1]; ++t) {
      const uint32_t event = event_of_label_[model_.transitions[t].label];
      if (event != kNoEvent && event_kinds_[event] == kind) events.push_back(event);
    }
  }
  sort_unique(events);
  return events;
}

std::vector<uint32_t> IoLts::outputs(const States& states) const {
  return enabled(states, Kind::output);
}

std::vector<uint32_t> IoLts::inputs(const States& states) const {
  return enabled(states, Kind::input);
}

bool IoLts::may_be_quiescent(const States& states) const {
  return std::any_of(states.begin(), states.end(), [this](uint32_t s) { return quiescent_[s]; });
}

IoLts::States IoLts::after(const States& states, uint32_t event) const {
  States targets;
  for (uint32_t s : states) {
    for (uint32_t t = model_.first_transition[s]; t < model_.first_transition[s + 1]; ++t) {
      if (event_of_label_[model_.transitions[t].label] == event) {
        targets.push_back(model_.transitions[t].target);
      }
    }
  }
  return closure(std::move(targets));
}

IoLts::States IoLts::after_quiescence(const States& states) const {
  // No closure is needed, as a quiescent state has no internal step to follow. The order of the
  // given states is kept.
  States quiet;
  for (uint32_t s : states) {
    if (quiescent_[s]) quiet.push_back(s);
  }
  return quiet;
}
