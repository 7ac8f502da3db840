// The specification as an explicit graph of numbered states and transitions, on
// which coverage is counted and guidance plans its way. A table-driven module
// is read in place: states are its state numbers, transitions its table
// positions, and a transition's stable id is its place in the model's file.
// Any other module is explored through the graph interface, breadth first from
// its initial state, up to kEagerStates states when the engine starts; states
// beyond are added, and expanded, as runs meet them. Ids then count in order of
// discovery, and are the same from run to run when the first exploration
// reached every state (the graph is complete).
//
// Transitions of a state are numbered consecutively in the order in which
// CAESAR_ITERATE_STATE passes them, so the engine finds the transition it is
// handed as first(source) + its position among the source's transitions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "caesar/caesar_graph.h"
#include "engine/engine_state.h"
#include "model/table_model.h"
#include "terms/terms.h"

namespace model_graph {

inline constexpr uint32_t kNone = UINT32_MAX;
/// States that the first exploration of a computed model expands at most.
inline constexpr uint32_t kEagerStates = 100000;

/// What taking a transition means to a test.
enum class Kind : uint8_t {
  internal,   ///< an internal step: taken whenever its source is in a superstate
  input,      ///< an event on a declared input gate
  output,     ///< an event on a declared output gate (a gate in both lists included)
  unoffered,  ///< an event on an undeclared gate: never offered, so never taken
};

/// Opens the linked model, which CAESAR_INIT_GRAPH has initialised: its table,
/// or an exploration from its initial state. The gate lists give each label
/// its kind. Draws no random number and prints nothing.
void open(ut_gates inputs, ut_gates outputs);
/// Forgets the graph, so that a test can open another model.
void close();
/// For tests: the first exploration of a computed model expands at most this
/// many states from the next open on (kEagerStates until then).
void set_first_exploration_limit(uint32_t states);

/// True when every state reachable from the initial state is known and
/// expanded: the graph is the whole model and its numbering final.
bool complete();
/// The transition's number in reports: its place in the model's file for a
/// table, else its number here.
uint32_t stable_id(uint32_t transition);
/// The label text of the transition, as the model prints it.
std::string label_text(uint32_t transition);

// The queries below run for every state and transition the engine expands, so
// they read the arrays directly.
namespace detail {
/// The arrays every query reads (their layout, View, is in
/// engine/engine_state.h).
inline View& view() {
  return engine_state().graph.view;
}
uint32_t id_of_explored(CAESAR_TYPE_STATE state);
}  // namespace detail

/// Changes whenever the graph grows.
inline uint64_t version() {
  return detail::view().version;
}
/// States known so far; their ids are 0 .. state_count() - 1.
inline uint32_t state_count() {
  return detail::view().state_count;
}
/// Transition numbers lie below this.
inline uint32_t transition_end() {
  return detail::view().transition_end;
}
/// The initial state's id.
inline uint32_t initial() {
  return detail::view().initial;
}
/// The id of a model state, which is added and expanded when new.
inline uint32_t id_of(CAESAR_TYPE_STATE state) {
  if (!detail::view().table) return detail::id_of_explored(state);
  uint32_t number;  // a table's state block is its number
  std::memcpy(&number, state, sizeof number);
  return number;
}
/// True when the state's transitions are known.
inline bool expanded(uint32_t state) {
  return detail::view().first[state] != kNone;
}
/// The transitions of an expanded state are first(s) .. end(s) - 1.
inline uint32_t first(uint32_t state) {
  return detail::view().first[state];
}
inline uint32_t end(uint32_t state) {
  return detail::view().end[state];
}
inline uint32_t target(uint32_t transition) {
  return detail::view().transitions[transition].target;
}
inline Kind kind(uint32_t transition) {
  return detail::view().label_kind[detail::view().transitions[transition].label];
}
/// The transition's label class: transitions with equal labels share it.
inline uint32_t label(uint32_t transition) {
  return detail::view().transitions[transition].label;
}

// For a state that is expanded a few states from now, asks the memory for what
// its expansion will read from a table, in two stages (nothing for an explored
// model, whose arrays are its own and small): first the state's place in the
// first-transition array, then, once that has arrived, its transitions.
inline bool prefetchable(uint32_t state) {
  return detail::view().table && state < detail::view().state_count;
}
[[gnu::always_inline]] inline void prefetch_first(uint32_t state) {
  __builtin_prefetch(&detail::view().first[state]);
}
[[gnu::always_inline]] inline void prefetch_transitions(uint32_t state) {
  __builtin_prefetch(&detail::view().transitions[detail::view().first[state]]);
}

}  // namespace model_graph
