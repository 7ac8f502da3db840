// Inside the exploration engine: the operations that the engine's own files
// (and its tests and benchmarks) share, but that the driver protocol does not
// call. The public operations are in engine/engine.h; the engine's state is
// in engine/engine_state.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "caesar/caesar_table.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/state_bytes.h"
#include "engine/successors.h"
#include "engine/superstate.h"
#include "terms/terms.h"

// ---- Set-up ----

/// The engine's core state: the menu, the history table, the channels and
/// the counters (see EngineCore).
inline EngineCore& engine_core() {
  return engine_state().core;
}

/// A new empty state table for the model's states; null when memory is short.
CAESAR_TYPE_TABLE_1 create_state_table();
/// Seeds the random generator (get_random); nothing else seeds it.
void seed_random(int seed);

// ---- Expansion ----

/// Looks up the channels of the_channels once; before the first menu.
void prepare_expansion();
/// Closes the current superstate under internal steps and computes its menu.
void caesar_compute_menu();
/// Makes initstates, transstates and allstates show the history numbers of
/// the superstate's first ini states, of the others, and of all of them.
void update_superstate_table(int ini, int all);

// ---- Internal errors ----

/// Tells the sink "<what> <value>", then stops the program through ut_fatal
/// with the message: for invariants of the engine only, never for anything a
/// user's input can cause.
[[noreturn]] void engine_internal_error(const char* what, int value, const char* message);

// ---- Stepping ----

/// The i-th (from 1) state of a successor list, newest first.
const void* take_state(const ut_successors* list, int i);

// ---- Menus and choices ----

/// A new list of the events of the list that filter_event accepts, in order.
ut_events filter_event_list(ut_in_out_put_t kind, ut_channel_option channel, ut_events list,
                            bool include_deltas);
/// The event when it has the kind (or is a suspension event and deltas are
/// included) and lies on the channel (or has none); else null.
ut_event filter_event(ut_in_out_put_t kind, ut_channel_option channel, ut_event event,
                      bool include_deltas);
ut_event filter_event_on_kind(ut_in_out_put_t kind, ut_event event, bool include_deltas);
/// True when the list holds an event equal to the given one.
bool isin_ut_events(ut_event event, ut_events list);
/// The i-th (from 1) event of the list.
ut_event take_event(ut_events list, int i);
/// A random enabled input (null when none); with move the superstate steps on it.
ut_event ut_random_input(ut_channel_option channel, bool move);
/// A random allowed output (null when none); the superstate steps on it.
ut_event ut_random_output(ut_channel_option channel);

// ---- Labels to events ----

/// The shared event of a visible label, with its channel and kind where its
/// gate is declared.
ut_event label2event(CAESAR_TYPE_LABEL label);
/// The channel of an event by its gate (output gates first); null for a gate
/// declared in neither list, with a warning naming the text when both lists
/// are non-empty.
ut_channel find_channel(ut_event event, const char* text);
/// True when the list holds an equal gate.
bool isin_ut_gates(ut_gate gate, ut_gates list);
/// True when label2event remembers the label's event (and so gives it again
/// without making it anew).
bool label_event_is_remembered(CAESAR_TYPE_LABEL label);

// ---- Printing ----

/// The number of a superstate text: 0, 1, 2, ... in order of first request.
int mksuperint(const char* text);
/// "0-2,5,7-8": the range text of a sorted array, valid until the next call.
const char* ut_superstate_array_tostr(ut_superstate_t array);
/// Grows the buffer to (capacity + increment) * 4 until minimum bytes are free.
void bufmkroom(char** buffer, int* capacity, int used, int minimum, int increment);
/// Reallocates the buffer to the wanted capacity, with a line on stderr.
void bufrealloc(char** buffer, int* capacity, int wanted);
/// Gives every superstate identifier handed out so far back (nr -1 again).
void forget_superstate_ids();
