// The current superstate: the states in which the specification can be now,
// kept as their history numbers (indexes in the state history table
// caesar_all_states), in the order in which they joined. A state is numbered
// in the history as it joins, so one table search per state serves both the
// closure and the state identifier, and the state's bytes are stored once, in
// the history. Whether a state is in the superstate already is told by the
// round in which it last joined, kept per history number: a new superstate is
// a new round, and nothing has to be cleared.
#pragma once

#include <cstdint>
#include <vector>

#include "caesar/caesar_table.h"
#include "engine/engine_state.h"
#include "engine/state_bytes.h"

/// The engine's superstate (its layout, SuperstateMembers, is in
/// engine/engine_state.h).
inline SuperstateMembers& superstate() {
  return engine_state().superstate;
}

/// Starts an empty superstate.
void clear_superstate();
/// Makes room in joined_in for the history number.
void grow_superstate_rounds(CAESAR_TYPE_INDEX_TABLE_1 history);

/// Adds the state in the put slot of the history table to the superstate,
/// unless it is there already; true when it was. A state met for the first time
/// gets the next history number. (Inlined into the expansion's loop: a call
/// per internal step costs more than the test of a state already seen.)
[[gnu::always_inline]] inline bool join_superstate_from_put_slot() {
  CAESAR_TYPE_INDEX_TABLE_1 history = 0;
  bool known =
      CAESAR_SEARCH_AND_PUT_TABLE_1(engine_state().core.caesar_all_states, &history, nullptr);
  SuperstateMembers& members = superstate();
  if (known) {
    // A known state joined once, so joined_in has room for it.
    if (members.joined_in[history] == members.round) return true;
  } else if (history >= members.joined_in.size()) {
    // A state new to the history cannot be in the superstate yet.
    grow_superstate_rounds(history);
  }
  members.joined_in[history] = members.round;
  members.order.push_back(static_cast<int32_t>(history));
  return false;
}

/// Adds a copy of the state to the superstate unless it is there already; true
/// when it was. put_slot is the history table's put slot, when the caller
/// knows it.
[[gnu::always_inline]] inline bool join_superstate(const void* state, void* put_slot = nullptr) {
  if (put_slot == nullptr)
    put_slot = CAESAR_PUT_BASE_TABLE_1(engine_state().core.caesar_all_states);
  copy_state_bytes(put_slot, state);
  return join_superstate_from_put_slot();
}

/// Number of states in the superstate.
inline uint32_t superstate_size() {
  return static_cast<uint32_t>(superstate().order.size());
}

/// The state that joined the superstate i-th (from 0).
inline CAESAR_TYPE_STATE superstate_state(uint32_t i) {
  CAESAR_TYPE_POINTER state = nullptr;
  CAESAR_RETRIEVE_I_B_TABLE_1(engine_state().core.caesar_all_states,
                              static_cast<CAESAR_TYPE_INDEX_TABLE_1>(superstate().order[i]),
                              &state);
  return static_cast<CAESAR_TYPE_STATE>(state);
}
