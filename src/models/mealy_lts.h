// A Mealy machine as a labelled transition system in the model compiler's
// terms (tools/aut_file.h): each step becomes its input, then its outputs one
// by one, through states of their own between them. A step without outputs is
// its input alone, after which the machine is quiescent.
//
// The machine's states keep their numbers; the states between input and
// outputs follow them, in the order of the steps. The transitions of each
// state keep the order of the steps. Events are named as learned/mealy_events.h
// says; two different symbols that would name the same event (they differ
// only in letter case) are refused with the line of the second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "models/aut_file.h"
#include "models/dot_reader.h"
#include "models/mealy.h"

/// Where each step of the machine lies in its transition system: its
/// transitions are first_transition[i] .. first_transition[i + 1] - 1 (the
/// input, then one for each output; the last of them enters the target), and
/// the states between them first_between[i] .. first_between[i + 1] - 1.
/// The transitions' numbers are their places in the file, which primer gives
/// as their stable ids; the machine's own states keep their numbers.
struct MealyLtsLayout {
  std::vector<uint32_t> first_transition;  // per step, and the total at the end
  std::vector<uint32_t> first_between;     // likewise, from the machine's state count on
  /// The step a transition belongs to; the step count when it is past the last.
  std::size_t step_of(uint32_t transition) const;
};

/// The layout mealy_to_lts gives the machine (without checking its size).
MealyLtsLayout mealy_lts_layout(const MealyMachine& machine);

/// The transition system; labels are numbered by the interner.
std::variant<AutFile, DotError> mealy_to_lts(const MealyMachine& machine,
                                             const AutLabelInterner& intern);
