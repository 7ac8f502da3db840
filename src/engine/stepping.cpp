// Stepping: the superstate moves on one event of the menu. The event's
// successor states start the new superstate (all of them, or one drawn at
// random under "sim"), which is then expanded anew.
#include <cstdio>
#include <cstring>

#include "caesar/caesar_graph.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"

namespace {

/// Every successor once, in list order (newest first).
void seed_with_all(const ut_successors* successors) {
  for_each_successor(successors, [](const void* state) {
    if (join_superstate(state)) engine_core().Stats.nr_statematches_initial++;
  });
}

/// One successor drawn at random; a state listed twice is twice as likely.
/// Returns its place in the list (from 1), 0 when there is none.
int seed_with_one(const ut_successors* successors) {
  int n = static_cast<int>(successors->count);
  if (n <= 0) return 0;
  engine_sink().successors_to_draw(n);
  int k = get_random(n);
  engine_sink().successor_drawn(k);
  join_superstate(take_state(successors, k));
  return k;
}

/// Releases the successor lists of the events and takes them out of the menu.
void release_menu_successors(ut_events events) {
  for (ut_events cell = events; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    ut_event event = cell->ut_event_1;
    if (event->dest == nullptr) continue;
    release_successors(event->dest);
    event->dest = nullptr;
  }
}

}  // namespace

const void* take_state(const ut_successors* list, int i) {
  KC_ASSERT(i >= 1);
  for (uint32_t entry = list->newest; entry != kNoSuccessor; entry = older_successor(entry)) {
    if (i == 1) return successor_state(entry);
    i--;
  }
  engine_internal_error("take_state reached end-of list with value", i,
                        "assertion failed: take_state reached end-of-list");
}

void caesar_cleanup(ut_events events, CAESAR_TYPE_TABLE_1 table) {
  if (events == nullptr) events = engine_core().caesar_events;
  if (events != nullptr) release_menu_successors(events);
  // Without a table of the caller's, the current superstate is the one to go.
  if (table == nullptr) {
    clear_superstate();
    if (events == engine_core().caesar_events) empty_successor_store();
    return;
  }
  CAESAR_DELETE_TABLE_1(&table);
}

void caesar_next(ut_event event) {
  ut_successors* successors = event->dest;
  event->dest = nullptr;
  engine_core().Stats.nr_statematches_initial = 0;

  ut_events old_menu = engine_core().caesar_events;
  if (old_menu != nullptr) release_menu_successors(old_menu);
  clear_superstate();

  if (successors != nullptr) {
    ut_strategy strategy = ut_strategy_cur();
    KC_ASSERT_NONNULL(strategy);
    switch (strategy->prod_sel) {
      case sel_UT_StrategyIoco:
      case sel_UT_StrategyTraces:
        seed_with_all(successors);
        coverage_take(successors, 0);  // coverage hook
        break;
      case sel_UT_StrategyLCSim:
        coverage_take(successors, seed_with_one(successors));  // coverage hook
        break;
      default:
        KC_NO_DEFAULT("caesar_next");
    }
    release_successors(successors);
  }

  // Every successor list is gone: the store can take the next menu's states.
  empty_successor_store();
  if (old_menu != nullptr) freelist_ut_events(old_menu);
  engine_core().caesar_events = Nilut_events();

  caesar_compute_menu();

  if (event->is_delta_event) {
    if (event->chan != nullptr) Global_previous_was_delta(event->chan)->was_delta = true;
  } else {
    for (ut_channels cell = engine_core().the_channels; cell->prod_sel == sel_Consut_channels;
         cell = cell->ut_channels_1) {
      Global_previous_was_delta(cell->ut_channel_1)->was_delta = false;
    }
  }
}
