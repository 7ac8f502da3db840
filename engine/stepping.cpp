// Stepping: the superstate moves on one event of the menu. The event's
// successor states start the new superstate (all of them, or one drawn at
// random under "sim"), which is then expanded anew.
#include <cstdio>
#include <cstring>

#include "caesar/caesar_graph.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace {

// Gives back the state copies before the list cells, because the cells hold the only pointers to
// them here. A null list is accepted.
void release_successors(lotos_states list) {
  if (list == nullptr) return;
  for (lotos_states cell = list; cell->prod_sel == sel_Conslotos_states;
       cell = cell->lotos_states_1) {
    release_state_copy(cell->voidptr_1);
  }
  freelist_lotos_states(list);
}

/// Every successor once, in list order (newest first).
void seed_with_all(lotos_states successors) {
  for (lotos_states cell = successors; cell->prod_sel == sel_Conslotos_states;
       cell = cell->lotos_states_1) {
    // The candidate is written into the table's base slot first; the search below then either
    // finds an equal state or adds this one. For the list 4, 4, 3 the second 4 counts as one match
    // and the table ends with two states.
    copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(caesar_states), cell->voidptr_1);
    CAESAR_TYPE_INDEX_TABLE_1 index = 0;
    CAESAR_TYPE_POINTER stored = nullptr;
    if (CAESAR_SEARCH_AND_PUT_TABLE_1(caesar_states, &index, &stored)) {
      Stats.nr_statematches_initial++;
    }
  }
}

/// One successor drawn at random; a state listed twice is twice as likely.
/// Returns its place in the list (from 1), 0 when there is none.
int seed_with_one(lotos_states successors) {
  int n = length_lotos_states(successors);
  // With no successor nothing is stored, and the table stays empty.
  if (n <= 0) return 0;
  printf("A_DEBUG The number of new states is %d\n", n);
  int k = get_random(n);
  printf("A_DEBUG We randomly choose state %d\n", k);
  copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(caesar_states), take_state(successors, k));
  CAESAR_PUT_TABLE_1(caesar_states);
  return k;
}

}  // namespace

// Counts i down along the list, so 1 gives the first cell. The pointer still belongs to the list,
// so a caller must copy the state before the list is released. When i is too large, the message
// shows what is left of it: 5 on a list of two prints 3.
void* take_state(lotos_states list, int i) {
  KC_ASSERT(i >= 1);
  for (lotos_states cell = list; cell->prod_sel == sel_Conslotos_states;
       cell = cell->lotos_states_1) {
    if (i == 1) return cell->voidptr_1;
    i--;
  }
  printf("A_ERROR <Internal Error: take_state reached end-of list with value %d>\n", i);
  fflush(stdout);
  ut_fatal("assertion failed: take_state reached end-of-list");
}

// Null arguments stand for the current menu and the current table. The events themselves stay;
// only their successor lists go, and dest becomes null so that no later step follows a released
// list.
void caesar_cleanup(ut_events events, CAESAR_TYPE_TABLE_1 table) {
  if (events == nullptr) events = caesar_events;
  if (events != nullptr) {
    for (ut_events cell = events; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
      ut_event event = cell->ut_event_1;
      if (event->dest == nullptr) continue;
      release_successors(event->dest);
      event->dest = nullptr;
    }
  }
  if (table == nullptr) table = caesar_states;
  if (table == nullptr) return;
  // Compared before the deletion, which is given the address of the local pointer and may change
  // it.
  bool current = table == caesar_states;
  CAESAR_DELETE_TABLE_1(&table);
  if (current) caesar_states = nullptr;
}

void caesar_next(ut_event event) {
  lotos_states successors = event->dest;
  // Detaching the list keeps caesar_cleanup from releasing the successors that seed the new table.
  event->dest = nullptr;
  Stats.nr_statematches_initial = 0;

  ut_events old_menu = caesar_events;
  caesar_cleanup(old_menu, caesar_states);

  caesar_states = create_state_table();
  if (caesar_states == nullptr) ut_fatal("not enough memory for states table");

  if (successors != nullptr) {
    ut_strategy strategy = ut_strategy_cur();
    KC_ASSERT_NONNULL(strategy);
    switch (strategy->prod_sel) {
      case sel_UT_StrategyIoco:
      case sel_UT_StrategyTraces:
        seed_with_all(successors);
        coverage_take(event, 0);  // coverage hook
        break;
      case sel_UT_StrategyLCSim:
        coverage_take(event, seed_with_one(successors));  // coverage hook
        break;
      default:
        KC_NO_DEFAULT("caesar_next");
    }
  }

  // The copies are needed until seeding and the coverage hook are done.
  release_successors(successors);
  if (old_menu != nullptr) freelist_ut_events(old_menu);
  caesar_events = Nilut_events();

  caesar_compute_menu();

  // A suspension event marks just its own channel and leaves the others as they were; any other
  // event clears the mark on every channel.
  if (event->is_delta_event) {
    if (event->chan != nullptr) Global_previous_was_delta(event->chan)->was_delta = true;
  } else {
    for (ut_channels cell = the_channels; cell->prod_sel == sel_Consut_channels;
         cell = cell->ut_channels_1) {
      Global_previous_was_delta(cell->ut_channel_1)->was_delta = false;
    }
  }
}
