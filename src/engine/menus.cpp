// Queries on the menu, checks of given events, random choices, the suggestion
// of the next direction and channel, and the end-of-test test. Only the checks
// and choices that step change the superstate, through caesar_next.
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"

namespace {

/// The channels of the list whose last step did not observe quiescence, in
/// reverse order (a new list).
ut_channels channels_without_delta(ut_channels list) {
  ut_channels candidates = Nilut_channels();
  for (ut_channels cell = list; cell->prod_sel == sel_Consut_channels; cell = cell->ut_channels_1) {
    if (!Global_previous_was_delta(cell->ut_channel_1)->was_delta) {
      // Prepending is what reverses the order: a list (p, q, r) with nothing filtered out gives
      // (r, q, p). The order decides which channel a given draw picks later, so it matters for
      // repeatable runs.
      candidates = Consut_channels(cell->ut_channel_1, candidates);
    }
  }
  return candidates;
}

// Looks across all channels. Suspension events do not count, because ut_inputs leaves them out.
int count_enabled_inputs() {
  ut_events inputs = ut_inputs(UT_NoChannel());
  int n = length_ut_events(inputs);
  freelist_ut_events(inputs);
  return n;
}

}  // namespace

// Suspension events are settled before any kind is compared: with include_deltas they pass
// whatever kind is asked for, without it they fail. The result is the event itself or null, so
// callers use it as a yes or no.
ut_event filter_event_on_kind(ut_in_out_put_t kind, ut_event event, bool include_deltas) {
  if (event->is_delta_event) return include_deltas ? event : nullptr;
  // An event on an undeclared gate has a null kind. It can stand in the menu, yet it is neither an
  // input nor an output, and eq_ut_in_out_put_t only ever sees two non-null kinds.
  if (event->kind == nullptr || kind == nullptr) return nullptr;
  return eq_ut_in_out_put_t(event->kind, kind) ? event : nullptr;
}

ut_event filter_event(ut_in_out_put_t kind, ut_channel_option channel, ut_event event,
                      bool include_deltas) {
  if (filter_event_on_kind(kind, event, include_deltas) == nullptr) return nullptr;
  // An event without a channel passes whichever channel is asked for; only two known, different
  // channels exclude it.
  if (channel->prod_sel == sel_UT_YesChannel && event->chan != nullptr &&
      !eq_ut_channel(event->chan, channel->ut_channel_1)) {
    return nullptr;
  }
  return event;
}

// Returns a new list that the caller must release; the given list is left as it was.
ut_events filter_event_list(ut_in_out_put_t kind, ut_channel_option channel, ut_events list,
                            bool include_deltas) {
  std::vector<ut_event> accepted;
  for (ut_events cell = list; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    if (filter_event(kind, channel, cell->ut_event_1, include_deltas) != nullptr) {
      accepted.push_back(cell->ut_event_1);
    }
  }
  // Consut_events puts a cell in front, so building from the last accepted event backwards keeps
  // the menu's order: inputs of (u x c b a) come out as (c b a). Random choices go by position and
  // depend on this.
  ut_events result = Nilut_events();
  for (auto it = accepted.rbegin(); it != accepted.rend(); ++it)
    result = Consut_events(*it, result);
  return result;
}

bool isin_ut_events(ut_event event, ut_events list) {
  for (ut_events cell = list; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    if (eq_ut_event(event, cell->ut_event_1)) return true;
  }
  return false;
}

// Positions count from 1, so position 2 of (b a) is a. Running off the end is fatal, and the
// message shows what is left of i: asking for 5 in a list of two reports 3.
ut_event take_event(ut_events list, int i) {
  KC_ASSERT(i >= 1);
  for (ut_events cell = list; cell->prod_sel == sel_Consut_events; cell = cell->ut_events_1) {
    if (i == 1) return cell->ut_event_1;
    i--;
  }
  engine_internal_error("take_event reached end-of list with value", i,
                        "assertion failed: take_event reached end-of-list");
}

ut_events ut_inputs(ut_channel_option channel) {
  return filter_event_list(UT_EnumInput(), channel, caesar_menu(), false);
}

// Passes true for the deltas, so quiescence can be checked or drawn like an ordinary output
// whenever the menu holds it.
ut_events ut_outputs(ut_channel_option channel) {
  return filter_event_list(UT_EnumOutput(), channel, caesar_menu(), true);
}

// Membership must be tested before the step, since caesar_next changes the superstate that the
// menu describes. A refused event returns null and leaves the superstate where it was.
ut_event ut_check_input(ut_event event, bool move) {
  ut_events inputs = ut_inputs(UT_NoChannel());
  bool enabled = isin_ut_events(event, inputs);
  freelist_ut_events(inputs);
  if (!enabled) return nullptr;
  if (move) caesar_next(event);
  return event;
}

// There is no move flag here: an accepted output, quiescence included, always steps.
ut_event ut_check_output(ut_event event) {
  ut_events outputs = ut_outputs(UT_NoChannel());
  bool allowed = isin_ut_events(event, outputs);
  freelist_ut_events(outputs);
  if (!allowed) return nullptr;
  caesar_next(event);
  return event;
}

ut_event ut_random_input(ut_channel_option channel, bool move) {
  ut_events inputs = ut_inputs(channel);
  int n = length_ut_events(inputs);
  // The draw lies in 1 .. n, as take_event expects: with inputs (b a), a draw of 17515 out of
  // 32768 times 2 is about 1.07, which gives position 2, a. An empty list draws nothing, so the
  // random sequence stays unchanged.
  ut_event chosen = n > 0 ? take_event(inputs, get_random(n)) : nullptr;
  // Only the cells are released, so the chosen event can still be used for the step and returned.
  freelist_ut_events(inputs);
  if (chosen != nullptr && move) caesar_next(chosen);
  return chosen;
}

ut_event ut_random_output(ut_channel_option channel) {
  ut_events outputs = ut_outputs(channel);
  int n = length_ut_events(outputs);
  ut_event chosen = n > 0 ? take_event(outputs, get_random(n)) : nullptr;
  freelist_ut_events(outputs);
  if (chosen != nullptr) caesar_next(chosen);
  return chosen;
}

// A given event wins and the channel is then ignored; the channel only narrows a random choice.
ut_event ut_next_input(ut_event_option event, ut_channel_option channel, bool move) {
  if (event->prod_sel == sel_UT_YesEvent) return ut_check_input(event->ut_event_1, move);
  return ut_random_input(channel, move);
}

ut_event ut_next_output(ut_event_option event, ut_channel_option channel) {
  if (event->prod_sel == sel_UT_YesEvent) return ut_check_output(event->ut_event_1);
  return ut_random_output(channel);
}

ut_channel ut_input_or_output(ut_channel_option channel, ut_sug_in_out_put_t suggestion) {
  // This test comes first on purpose: with no input enabled the answer is an output channel, even
  // when the caller names an input channel or suggests an input.
  if (count_enabled_inputs() == 0) return choose_channel(engine_core().the_output_channels);
  if (channel->prod_sel == sel_UT_YesChannel) return channel->ut_channel_1;
  switch (suggestion->prod_sel) {
    case sel_UT_Sug_EnumInput:
      return choose_channel(engine_core().the_input_channels);
    case sel_UT_Sug_EnumOutput:
      return choose_channel(engine_core().the_output_channels);
    case sel_UT_Sug_None: {
      ut_channels outputs = channels_without_delta(engine_core().the_output_channels);
      ut_channels inputs = channels_without_delta(engine_core().the_input_channels);
      // When quiescence was just observed on every output channel, asking for
      // an output again is pointless: go for an input without drawing.
      bool take_outputs = length_ut_channels(outputs) > 0 && get_random(2) == 2;
      // The choice must be made before the two temporary lists are released. A draw of 5758 times
      // 2 over 32768 is about 0.35, hence position 1 and the inputs; position 2 would take the
      // outputs.
      ut_channel chosen = choose_channel(take_outputs ? outputs : inputs);
      freelist_ut_channels(outputs);
      freelist_ut_channels(inputs);
      return chosen;
    }
    default:
      KC_NO_DEFAULT("ut_input_or_output");
  }
}

// Ownership depends on the case: a given channel comes back in a new cell that the caller
// releases, while the other cases return the engine's own lists, which must not be freed.
ut_channels list_channels(ut_channel_option channel, ut_sug_in_out_put_t suggestion) {
  if (channel->prod_sel == sel_UT_YesChannel) {
    return Consut_channels(channel->ut_channel_1, Nilut_channels());
  }
  switch (suggestion->prod_sel) {
    case sel_UT_Sug_None:
      return engine_core().the_channels;
    case sel_UT_Sug_EnumInput:
      return engine_core().the_input_channels;
    case sel_UT_Sug_EnumOutput:
      return engine_core().the_output_channels;
    default:
      KC_NO_DEFAULT("list_channels");
  }
}

bool ut_eot() {
  ut_events inputs = filter_event_list(UT_EnumInput(), UT_NoChannel(), caesar_menu(), false);
  // ut_outputs would not do here, as it includes suspension events: a menu of only quiescence and
  // undeclared gates must let the test end.
  ut_events outputs = filter_event_list(UT_EnumOutput(), UT_NoChannel(), caesar_menu(), false);
  bool may_end = length_ut_events(inputs) == 0 && length_ut_events(outputs) == 0;
  freelist_ut_events(inputs);
  freelist_ut_events(outputs);
  return may_end;
}
