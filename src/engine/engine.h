// The exploration engine: the superstate of the specification, its menu of
// enabled events, stepping, random choices, strategies, suspension events,
// state printing and statistics.
#pragma once

#include <cstdio>

#include "caesar/caesar_table.h"
#include "terms/terms.h"

// ---- Strategies and suspension events ----

/// The known strategies: ioco, traces, sim, in this order.
ut_strategies ut_all_strategies();
/// Makes the strategy with exactly this name current; false if none has it.
bool ut_set_strategy(const char* name);
/// The current strategy (null before the first ut_set_strategy).
ut_strategy ut_strategy_cur();
/// True when the strategy equals the current one.
bool ut_strategy_is(ut_strategy strategy);
/// "ioco traces sim": the names of all strategies, valid until the next call.
const char* ut_all_strategy_representations();
/// Parses the text as an event and makes it the channel's suspension event.
/// On a parse error tells the sink (engine/sink.h) and returns false.
bool ut_set_delta_event(ut_channel channel, const char* text);
/// The channel has no suspension event afterwards.
void ut_unset_delta_event(ut_channel channel);
/// The channel's suspension event; null (after a note to the sink) when it has none.
ut_event ut_delta_event_cur(ut_channel channel);
/// Writes the message on stderr exactly and exits with status 255: for broken
/// invariants of the engine only. What a user's input can cause (memory
/// short for a big model, say) is thrown (OutOfMemory) up to the program's
/// main instead.
[[noreturn]] void ut_fatal(const char* message);

// ---- Set-up, random draws ----

/// Seeds the generator (from the clock when seed is 0), initialises the model
/// and the state tables and computes the first superstate and its menu.
/// Throws OutOfMemory when the tables cannot be made.
void ut_lotos_init(int seed, ut_gates inputs, ut_gates outputs, ut_channels channels);
/// An integer in 1..n (1 when n is 0); draws exactly one number.
int get_random(int n);
/// One channel of the list, drawn with get_random.
ut_channel choose_channel(ut_channels list);

// ---- Superstate ----

/// The menu: every distinct event enabled in the current superstate.
ut_events caesar_menu();
/// Steps the superstate on an event of the current menu.
void caesar_next(ut_event event);
/// Releases the successor lists of the events (the menu when null) and deletes
/// the table (the current-states table when null).
void caesar_cleanup(ut_events events, CAESAR_TYPE_TABLE_1 table);

// ---- Menus and choices ----
// Lists returned here are new lists of shared events: the caller releases the
// cells with freelist_ut_events, never the events.

ut_events ut_inputs(ut_channel_option channel);
ut_events ut_outputs(ut_channel_option channel);
/// The given input if enabled, else a random enabled input; null if none. With
/// move the superstate steps on it.
ut_event ut_next_input(ut_event_option event, ut_channel_option channel, bool move);
ut_event ut_check_input(ut_event event, bool move);
/// The given output if allowed, else a random allowed output; the superstate
/// steps on it. Null if none.
ut_event ut_next_output(ut_event_option event, ut_channel_option channel);
ut_event ut_check_output(ut_event event);
/// Suggests the channel of the next step.
ut_channel ut_input_or_output(ut_channel_option channel, ut_sug_in_out_put_t suggestion);
/// With UT_YesChannel: a new one-element list that the caller releases with
/// freelist_ut_channels. Otherwise one of the engine's own lists (not released).
ut_channels list_channels(ut_channel_option channel, ut_sug_in_out_put_t suggestion);
/// True when the test may end: no input and no output but suspension events.
bool ut_eot();

// ---- Printing and statistics ----

/// The model's state header, then every current state on its own line.
void ut_print_state(FILE* stream);
/// " #statesini %d #statesall %d ..." with no line end.
void ut_print_statistics(FILE* stream);
/// "super=%d\tinit=%s\ttrans=%s" with no line end.
void ut_print_superstate(FILE* stream);
