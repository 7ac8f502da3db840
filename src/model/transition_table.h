// What the engine may learn about the linked module beyond the graph interface:
// the transition table it serves, when it is table-driven. With the table the
// engine numbers states and transitions as the model's file does and knows the
// whole graph at once; a module that computes its transitions (a compiled net)
// says it has none, and the engine explores it through caesar/caesar_graph.h.
// Every model module defines this function.
#pragma once

#include "model/table_model.h"

/// The table the linked module serves, or null when it computes its
/// transitions. With a table, a state block holds the state number as a native
/// uint32_t and a label block the label number (see model/table_model.h), and
/// CAESAR_ITERATE_STATE passes the transitions of state s in the order of
/// transitions[first_transition[s] .. first_transition[s + 1]).
const TableModel* model_transition_table();
