// A specification module driven by a transition table instead of compiled code.
// States are dense numbers 0 .. state_count-1 held in a 4-byte state block;
// labels are event texts ("i" or "tau" is an internal step). Tests install small
// tables; the model compiler emits a table for an LTS file.
//
// What the CAESAR_ operations of caesar/caesar_graph.h give for such a table:
// - State block: the state number as a native uint32_t (CAESAR_HINT_SIZE_STATE
//   4); label block: the label number (index into TableModel::labels).
// - CAESAR_PRINT_STATE_HEADER writes "\t state number\n"; CAESAR_PRINT_STATE
//   writes "%u " (the number and one blank, no line end); CAESAR_DELTA_STATE
//   writes "{a -> b} " or "{} " for equal states; CAESAR_PLACE is always 0xFFFF.
// - The gate of a label is its text from the first non-blank character up to a
//   blank, "!", "?" or the end. A label whose gate is "i" or "tau" (letter case
//   ignored) is an internal step: not visible, its gate is also its hidden gate
//   (CAESAR_INFORMATION_LABEL in format 1).
// - CAESAR_CARDINAL_LABEL counts the "!" and "?" marks outside comments
//   "(* ... *)"; CAESAR_STRING_LABEL and CAESAR_PRINT_LABEL give the label text.
// - Labels are equal (CAESAR_COMPARE_LABEL) when their gates are equal ignoring
//   letter case: the unique gate is the smallest label number with that gate,
//   every offer profile is 0. The rank is the gate's place, from 1, in the
//   alphabetical order of the distinct gates (letter case ignored).
// - CAESAR_ITERATE_STATE passes the transitions of a state in table order; a
//   state number beyond the table has no transitions.
// - CAESAR_GRAPH_COMPILER is "TABLE_MODEL", CAESAR_GRAPH_VERSION 1.0.
// The label tables are computed once, by table_model_install, in one pass.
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
  /// The place of each transition in the model's file, by position in
  /// `transitions`: the transition's stable number. Null when the file lists
  /// the transitions grouped by source state already, so the positions are the
  /// places.
  const uint32_t* file_index = nullptr;
};

/// Makes the CAESAR_ operations of this module serve the given table. The table
/// must stay alive while the module is used. Call before CAESAR_INIT_GRAPH, or
/// between uses in tests. A malformed table (an initial state, target or label
/// beyond its count, a missing array or label text, a decreasing index, a file
/// index that is no permutation of the transition positions) ends
/// the program with "table model: ..." on stderr and exit status 1. Null
/// uninstalls; CAESAR_INIT_GRAPH without a table ends the program likewise.
void table_model_install(const TableModel* model);
