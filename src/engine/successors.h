// Successor states of the menu's events. Every visible transition of a
// superstate (and every quiescent state, for the suspension event) leaves a copy
// of the state it leads to. The copies of one expansion live in one store of
// equal entries, each the state's bytes and the number of the next older entry
// of the same event, so an event's list is threaded through the store newest
// first. An entry of a four-byte state takes eight bytes, where a list cell and
// a separately allocated copy took four times as much; appending one is a
// pointer bump. The store is emptied when the superstate moves on, after the
// chosen event's states have started the next superstate.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/state_bytes.h"

/// The successor states of one menu event: the event's `dest` while it is in
/// the menu.
struct ut_successors {
  uint32_t newest;  // entry of the newest state; kNoSuccessor while the list is empty
  uint32_t count;   // states in the list
};

inline constexpr uint32_t kNoSuccessor = UINT32_MAX;

/// The engine's successor store (its layout, SuccessorStore, is in
/// engine/engine_state.h).
inline SuccessorStore& successor_store() {
  return engine_state().successors;
}

/// A new, empty successor list (allocated; see release_successors).
ut_successors* new_successors();
/// Releases a list made by new_successors (its entries stay until the store is emptied).
void release_successors(ut_successors* list);
/// Forgets every entry; no list may be used afterwards. Keeps the store's
/// memory for the next superstate, up to twice what this one needed.
void empty_successor_store();
/// Makes room for the next entry (the cursor's block is full).
void grow_successor_store();
/// The state bytes of an entry.
const void* successor_state(uint32_t entry);
/// The next older entry of the same list (kNoSuccessor after the oldest).
uint32_t older_successor(uint32_t entry);

/// Puts a copy of the state in front of the list.
inline void add_successor_state(ut_successors* list, const void* state) {
  SuccessorStore& store = successor_store();
  if (store.cursor == store.block_end) grow_successor_store();
  // Read once: the stores below may alias the store's own fields.
  unsigned char* const entry = store.cursor;
  const uint32_t number = store.used;
  store.cursor = entry + store.stride;
  store.used = number + 1;
  std::memcpy(entry, &list->newest, sizeof list->newest);
  copy_state_bytes(entry + store.state_offset, state);
  list->newest = number;
  list->count++;
}

/// Calls visit(entry) for every entry of the list, newest first.
template <typename Visit>
void for_each_successor_entry(const ut_successors* list, Visit visit) {
  for (uint32_t entry = list->newest; entry != kNoSuccessor; entry = older_successor(entry)) {
    visit(entry);
  }
}

/// Calls visit(state) for every state of the list, newest first.
template <typename Visit>
void for_each_successor(const ut_successors* list, Visit visit) {
  for (uint32_t entry = list->newest; entry != kNoSuccessor; entry = older_successor(entry)) {
    visit(successor_state(entry));
  }
}
