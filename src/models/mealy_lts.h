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

#include <variant>

#include "models/aut_file.h"
#include "models/dot_reader.h"
#include "models/mealy.h"

/// The transition system; labels are numbered by the interner.
std::variant<AutFile, DotError> mealy_to_lts(const MealyMachine& machine,
                                             const AutLabelInterner& intern);
