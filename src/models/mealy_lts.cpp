/*
 * Turns a Mealy machine into a flat list of transitions and works out, separately, which of them
 * belong to which step. Both walk the steps in file order and spend one transition per input and
 * per output, with a new state before each output, so a change to the numbering in one must be
 * made in the other. Labels come from the caller's interner through one name table per gate, which
 * also catches symbols whose events would coincide.
 */
#include "models/mealy_lts.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/printable.h"
#include "models/mealy_events.h"

namespace {

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Label numbers for the symbols of one direction, each symbol named once.
class EventNames {
 public:
  // Only a view of the gate and a reference to the interner are kept, so both must outlive this
  // object.
  EventNames(std::string_view gate, const AutLabelInterner& intern)
      : gate_(gate), intern_(intern) {}

  /// The label number of the symbol's event, or nothing with the reason.
  std::optional<uint32_t> label(const std::string& symbol, std::string& error) {
    // A symbol seen before returns here, ahead of the clash test, which would otherwise find the
    // symbol's own entry and refuse it.
    if (auto known = by_symbol_.find(symbol); known != by_symbol_.end()) return known->second;
    const std::string event = mealy_event(gate_, symbol);
    // The first symbol stays the owner of the lowered event: after "Ping", "ping" also gives "in
    // !ping" and is refused. Encoded symbols are compared by their digits, so "a b" (0x612062) and
    // "A b" (0x412062) remain two events.
    auto [owner, added] = symbol_of_event_.try_emplace(lowered(event), symbol);
    if (!added) {
      error = "the symbols " + printable(owner->second) + " and " + printable(symbol) +
              " differ only in letter case, which events do not tell apart";
      return std::nullopt;
    }
    std::optional<uint32_t> number = intern_(event, error);
    if (number) by_symbol_.emplace(symbol, *number);
    return number;
  }

 private:
  std::string_view gate_;
  const AutLabelInterner& intern_;
  std::unordered_map<std::string, uint32_t> by_symbol_;
  std::unordered_map<std::string, std::string> symbol_of_event_;
};

}  // namespace

std::size_t MealyLtsLayout::step_of(uint32_t transition) const {
  // Finds the first start beyond the transition; the step before it is the owner. With starts {0,
  // 3, 4}, transition 2 gives step 0 and 3 gives step 1, while 4 reaches the end and gives 2, the
  // step count. Starts strictly increase, as each step has at least its input.
  const auto after = std::upper_bound(first_transition.begin(), first_transition.end(), transition);
  if (after == first_transition.begin() || after == first_transition.end())
    return first_transition.empty() ? 0 : first_transition.size() - 1;
  return static_cast<std::size_t>(after - first_transition.begin()) - 1;
}

MealyLtsLayout mealy_lts_layout(const MealyMachine& machine) {
  MealyLtsLayout layout;
  uint32_t transition = 0;
  auto between = static_cast<uint32_t>(machine.states.size());
  for (const MealyStep& step : machine.steps) {
    layout.first_transition.push_back(transition);
    layout.first_between.push_back(between);
    // As mealy_to_lts: one transition for the input and one for each output,
    // with a state of the step's own after all but the last.
    const auto outputs = static_cast<uint32_t>(step.outputs.size());
    transition += outputs + 1;
    between += outputs;
  }
  layout.first_transition.push_back(transition);
  layout.first_between.push_back(between);
  return layout;
}

std::variant<AutFile, DotError> mealy_to_lts(const MealyMachine& machine,
                                             const AutLabelInterner& intern) {
  // Two tables, because the same symbol as input and as output needs two label numbers.
  EventNames inputs(kMealyInputGate, intern);
  EventNames outputs(kMealyOutputGate, intern);
  AutFile file{};
  file.header.initial_state = machine.initial;
  // Summed in 64 bits and compared with the limit before any state between is numbered in 32 bits.
  uint64_t states = machine.states.size();
  for (const MealyStep& step : machine.steps) states += step.outputs.size();
  if (states > kAutMaxStates) {
    return DotError{machine.steps.back().line,
                    "the machine needs " + std::to_string(states) +
                        " states with those between inputs and outputs; a model has at most " +
                        std::to_string(kAutMaxStates)};
  }
  uint32_t next_state = static_cast<uint32_t>(machine.states.size());
  std::string error;
  // The label in hand always belongs to the transition not yet written. For "x/y & z" from state 0
  // to 1 in a machine of two states, this writes (0, x, 2), (2, y, 3) and, after the inner loop,
  // (3, z, 1). A step without outputs writes just its input, straight to the target.
  for (const MealyStep& step : machine.steps) {
    std::optional<uint32_t> label = inputs.label(step.input, error);
    if (!label) return DotError{step.line, error};
    uint32_t source = step.source;
    for (const std::string& output : step.outputs) {
      file.transitions.push_back({source, *label, next_state});
      source = next_state++;
      label = outputs.label(output, error);
      if (!label) return DotError{step.line, error};
    }
    file.transitions.push_back({source, *label, step.target});
  }
  file.header.state_count = next_state;
  file.header.transition_count = static_cast<uint32_t>(file.transitions.size());
  return file;
}
