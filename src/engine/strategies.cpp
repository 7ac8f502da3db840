// The testing strategies, each channel's suspension event, and the engine's
// fatal exit.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"
#include "expr/expr.h"

namespace {

// The strategies, the current one and the text of their names
// (StrategyState, engine/engine_state.h).
inline StrategyState& strategy_state() {
  return engine_state().strategies;
}
constexpr size_t kRepresentationsSize = StrategyState::kRepresentationsSize;

}  // namespace

// Frees the cells and strategies built by ut_all_strategies; the list is null if that was never
// called. The walk stops at the empty list's node without freeing it, and reads the next cell
// before the current one goes.
StrategyState::~StrategyState() {
  ut_strategies cell = strategies;
  while (cell != nullptr && cell->prod_sel == sel_Consut_strategies) {
    ut_strategies next = cell->ut_strategies_1;
    kc_free_fresh_node(cell->ut_strategy_1);
    kc_free_fresh_node(cell);
    cell = next;
  }
}

// Built on the first call and kept, so the strategy pointers handed out stay valid as long as this
// state lives.
ut_strategies ut_all_strategies() {
  if (strategy_state().strategies == nullptr) {
    strategy_state().strategies = Consut_strategies(
        UT_StrategyIoco(),
        Consut_strategies(UT_StrategyTraces(),
                          Consut_strategies(UT_StrategyLCSim(), Nilut_strategies())));
  }
  return strategy_state().strategies;
}

// The name must match exactly, including case. An unknown or null name returns false and leaves
// the current strategy as it was.
bool ut_set_strategy(const char* name) {
  if (name == nullptr) return false;
  for (ut_strategies cell = ut_all_strategies(); cell->prod_sel == sel_Consut_strategies;
       cell = cell->ut_strategies_1) {
    if (strcmp(cell->ut_strategy_1->representation, name) == 0) {
      strategy_state().thestrategy = cell->ut_strategy_1;
      return true;
    }
  }
  return false;
}

ut_strategy ut_strategy_cur() {
  return strategy_state().thestrategy;
}

bool ut_strategy_is(ut_strategy strategy) {
  // Before a strategy is set there is nothing to compare with, and the answer is false.
  return strategy_state().thestrategy != nullptr &&
         eq_ut_strategy(strategy, strategy_state().thestrategy);
}

// The text is rebuilt on each call in one shared array, so the caller must not free it.
const char* ut_all_strategy_representations() {
  strategy_state().representations[0] = '\0';
  size_t length = 0;
  for (ut_strategies cell = ut_all_strategies(); cell->prod_sel == sel_Consut_strategies;
       cell = cell->ut_strategies_1) {
    const char* separator = length == 0 ? "" : " ";
    const char* name = cell->ut_strategy_1->representation;
    // The 1 is for the terminating zero; the check precedes strcat, which has no bound of its own.
    KC_ASSERT(length + strlen(separator) + strlen(name) + 1 <= kRepresentationsSize);
    strcat(strategy_state().representations, separator);
    strcat(strategy_state().representations, name);
    length = strlen(strategy_state().representations);
  }
  return strategy_state().representations;
}

bool ut_set_delta_event(ut_channel channel, const char* text) {
  ut_event event = parse_event(text);
  if (event == nullptr) {
    engine_sink().unparsable_delta_event(text);
    return false;
  }
  // The old event loses its mark before the new one gets it. If both texts name the same event,
  // the other order would leave it unmarked. A text that does not parse has returned by now, with
  // the channel unchanged.
  if (channel->susp != nullptr) channel->susp->is_delta_event = false;
  event->chan = channel;
  event->is_delta_event = true;
  channel->susp = event;
  return true;
}

void ut_unset_delta_event(ut_channel channel) {
  if (channel->susp != nullptr) {
    channel->susp->is_delta_event = false;
    channel->susp->chan = nullptr;
  }
  channel->susp = nullptr;
}

// A channel without a suspension event yields null after the note, so callers have to test the
// result.
ut_event ut_delta_event_cur(ut_channel channel) {
  if (channel->susp == nullptr) {
    engine_sink().missing_delta_event();
  }
  return channel->susp;
}

// Exits with status 255 and adds no newline to the message.
void ut_fatal(const char* message) {
  fputs(message, stderr);
  exit(255);
}
