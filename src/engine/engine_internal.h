// Inside the exploration engine: its module state and the operations that the
// engine's own files (and its tests and benchmarks) share, but that the driver
// protocol does not call. The public operations are in engine/engine.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "caesar/caesar_table.h"
#include "engine/engine.h"
#include "engine/state_bytes.h"
#include "engine/successors.h"
#include "engine/superstate.h"
#include "terms/terms.h"

// ---- Module state ----

/// History numbers of states in ascending order: a view of the superstate's
/// own list when that is sorted already, else of a sorted copy (see
/// update_superstate_table). Valid until the next expansion.
struct ut_superstate_t {
  const int32_t* array = nullptr;
  int32_t count = 0;  // elements
};

/// The exploration counters, in the order the statistics print them from.
struct ut_stats_t {
  int32_t ini_nr_states;              // states the last event reached directly
  int32_t all_nr_states;              // states of the superstate after expansion
  int32_t exp_nr_states;              // states expanded by the last expansion
  int32_t max_nr_states;              // largest all_nr_states since start
  int32_t nr_sink_states;             // states without transitions, last expansion
  int32_t nr_events;                  // distinct events in the menu
  int32_t exp_nr_events;              // transitions enumerated, last expansion
  int32_t max_nr_events;              // most transitions of one state, last expansion
  int32_t nr_statematches_initial;    // duplicate successors of the last event
  int32_t nr_statematches_expanding;  // internal-step targets already stored
};

extern ut_gates caesar_input_gates;
extern ut_gates caesar_output_gates;
extern ut_channels the_channels;               // in the order given at start
extern ut_channels the_input_channels;         // input channels, reversed
extern ut_channels the_output_channels;        // output channels, reversed
extern ut_events caesar_events;                // the menu
extern CAESAR_TYPE_TABLE_1 caesar_all_states;  // every state ever in a superstate (the history)
extern ut_superstate_t initstates;             // history numbers of the states reached directly
extern ut_superstate_t transstates;            // ... of the states added by internal steps
extern ut_superstate_t allstates;              // ... of all states of the superstate
extern ut_stats_t Stats;

// ---- Set-up ----

/// A new empty state table for the model's states; null when memory is short.
CAESAR_TYPE_TABLE_1 create_state_table();
/// Seeds the random generator (get_random); nothing else seeds it.
void seed_random(int seed);

// ---- Expansion ----

/// Looks up the channels of the_channels once; before the first menu.
void prepare_expansion();
/// Forgets the visibility and events the expansion has noted per label (for a
/// new model or a new start).
void forget_label_memo();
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
/// Forgets the events remembered per label (the events themselves stay), and
/// what the expansion knows of each label.
void forget_label_events();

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

// ---- Tests ----

/// Returns the engine to its state before ut_lotos_init, so that a test can
/// start afresh in the same process: releases the menu, the superstate and
/// the history table, zeroes
/// the counters, clears the channel and kind the engine gave to events made
/// from labels, numbers superstates from 0 again and clears the channels'
/// was_delta flags. The strategy, the channels' suspension events, kinds and
/// detect_delta flags are the caller's and stay as they are.
void engine_reset_for_tests();
