// A specification module driven by a transition table instead of compiled code.
// States are dense numbers 0 .. state_count-1 held in a 4-byte state block;
// labels are event texts ("i" or "tau" is an internal step). Tests install small
// tables; the model compiler emits a table for an LTS file.
#pragma once

#include <cstdint>

struct TableModelTransition {
  uint32_t label;   // index into TableModel::labels
  uint32_t target;  // target state number
};

struct TableModel {
  uint32_t initial_state;
  uint32_t state_count;
  /// Outgoing transitions of state s are transitions[first_transition[s] ..
  /// first_transition[s + 1]), in the order the module passes them.
  const uint32_t* first_transition;  // state_count + 1 entries
  const TableModelTransition* transitions;
  uint32_t label_count;
  const char* const* labels;  // label_count event texts
};

/// Makes the CAESAR_ operations of this module serve the given table. The table
/// must stay alive while the module is used. Call before CAESAR_INIT_GRAPH, or
/// between uses in tests.
void table_model_install(const TableModel* model);
