// Expansion of a superstate: the breadth-first closure of the current
// superstate under internal steps, the menu of distinct visible events with
// their successor states, and quiescence per channel. Every state's
// transitions pass through scan_transition, so that is where the time of a
// large superstate goes: a label met before costs a look into a table by its
// number, an internal step one search of the history table, a visible one an
// append to the successor store. A table-driven model's transitions are read
// from its table directly, in the order its iterator would pass them, so that
// the work per transition stays in registers rather than in the engine's
// state, which is all that the iterator's callback can reach.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "caesar/caesar_graph.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"
#include "model/transition_table.h"

namespace {

// The expansion's state (ExpansionState, engine/engine_state.h): the quiet
// channels of the expansion, the blocks handed to the model's iterator, the
// menu being built, the joins that wait and the label memo.
using QuietChannel = ExpansionState::QuietChannel;
using StateScan = ExpansionState::StateScan;
using LabelClass = ExpansionState::LabelClass;
using LabelMemo = ExpansionState::LabelMemo;

inline ExpansionState& expansion() {
  return engine_state().expansion;
}

constexpr size_t kOutputBits = 64;  // quiet channels with a bit in StateScan::outputs

// Once the history is too large for the processor's caches, targets of
// internal steps wait here for a few more transitions before they join the
// superstate, while the part of the history index that their search reads is
// fetched: in a wide closure the searches then overlap instead of waiting for
// memory one after another. They join in the order they came, so the
// superstate, its history numbers and the counters are the same as if each
// had joined at once. A smaller history stays in the caches anyway, and its
// targets join at once.
constexpr uint32_t kPendingJoins = 16;                      // a power of two
constexpr CAESAR_TYPE_NATURAL kWaitingJoinsFrom = 1 << 15;  // states in the history
constexpr uint32_t kWaitingCheckedEvery = 256;              // states expanded
// States of the superstate whose memory is asked for ahead of their expansion
// (see coverage_prefetch_far), counted from the one being expanded. Only for
// a model large enough that its table and counts leave the caches: for a
// smaller one, asking costs more than it saves.
constexpr uint32_t kFarAhead = 16;
constexpr uint32_t kNearAhead = 8;
constexpr uint32_t kPrefetchFromStates = 1 << 15;  // states of the model

unsigned char* pending_state(uint32_t i) {
  return expansion().pending_states +
         ((expansion().pending_first + i) & (kPendingJoins - 1)) * CAESAR_HINT_SIZE_STATE;
}

void join_oldest_pending() {
  if (join_superstate(pending_state(0), expansion().history_put_slot))
    engine_core().Stats.nr_statematches_expanding++;
  expansion().pending_first = (expansion().pending_first + 1) & (kPendingJoins - 1);
  expansion().pending_count--;
}

void await_join(const void* target) {
  if (expansion().pending_count == kPendingJoins) join_oldest_pending();
  unsigned char* waiting = pending_state(expansion().pending_count++);
  copy_state_bytes(waiting, target);
  caesar_table_prefetch(engine_core().caesar_all_states, waiting);
}

// What is known of a label, by its label block read as a small number. The
// block is a plain value naming one label, so its visibility never changes;
// its event is the one label2event remembers for it, used while it has a
// channel and a kind (before that, label2event draws and warns as it must).
// Within one expansion the event's successor list and the quiet channels it
// is an output on are noted too, once the event has its channel and kind
// (which then stay as they are until the expansion ends).
constexpr uint64_t kMemoLabels = 1 << 16;  // larger numbers take the general way

uint64_t label_key(CAESAR_TYPE_LABEL label) {
  uint64_t key = 0;
  if (CAESAR_HINT_SIZE_LABEL <= sizeof key) {
    std::memcpy(&key, label, CAESAR_HINT_SIZE_LABEL == 4 ? 4 : CAESAR_HINT_SIZE_LABEL);
  } else {
    key = kMemoLabels;  // no small number names it
  }
  return key;
}

/// The memo entry of a label met for the first time; null for labels beyond the memo.
LabelMemo* learn_label(CAESAR_TYPE_LABEL label, uint64_t key) {
  if (key >= kMemoLabels) return nullptr;
  if (key >= expansion().label_memo.size()) {
    expansion().label_memo.resize(key + 1);
    expansion().memo_entries = expansion().label_memo.data();
    expansion().memo_size = expansion().label_memo.size();
  }
  LabelMemo& memo = expansion().label_memo[key];
  memo.kind = CAESAR_VISIBLE_LABEL(label) ? LabelClass::visible : LabelClass::internal;
  return &memo;
}

/// Learns every label of the table that the memo can hold, so that a table's
/// transitions find their labels' entries filled without a test; returns how
/// many that is. Learning a label asks the model for its visibility only.
uint32_t learn_table_labels(const TableModel& table) {
  const uint32_t count = table.label_count < kMemoLabels ? table.label_count : kMemoLabels;
  if (expansion().table_labels_learnt == count) return count;
  if (expansion().memo_size < count) {
    expansion().label_memo.resize(count);
    expansion().memo_entries = expansion().label_memo.data();
    expansion().memo_size = expansion().label_memo.size();
  }
  for (uint32_t label = 0; label < count; ++label) {
    if (expansion().memo_entries[label].kind != LabelClass::unknown) continue;
    std::memcpy(expansion().label_block, &label, sizeof label);
    learn_label(static_cast<CAESAR_TYPE_LABEL>(expansion().label_block), label);
  }
  expansion().table_labels_learnt = count;
  return count;
}

/// The memo entry of the label with that key, filled on first sight (block()
/// gives the label block); null for labels beyond the memo.
template <typename LabelBlock>
[[gnu::always_inline]] inline LabelMemo* memo_of(uint64_t key, LabelBlock block) {
  if (key < expansion().memo_size && expansion().memo_entries[key].kind != LabelClass::unknown)
    return &expansion().memo_entries[key];
  return learn_label(block(), key);
}

/// The event of a visible label, as label2event gives it.
ut_event visible_event(CAESAR_TYPE_LABEL label, LabelMemo* memo) {
  if (memo != nullptr) {
    ut_event event = memo->event;
    if (event != nullptr && event->chan != nullptr && event->kind != nullptr) return event;
  }
  ut_event event = label2event(label);
  if (memo != nullptr && label_event_is_remembered(label)) memo->event = event;
  return event;
}

/// Puts the event into the menu being built unless it is there already, and
/// returns its successor list.
ut_successors* menu_entry(ut_event event) {
  if (event->dest == nullptr) {
    expansion().global_new_events = Consut_events(event, expansion().global_new_events);
    event->dest = new_successors();
  }
  return event->dest;
}

/// Notes the event's outputs on quiet channels: the state is not quiescent
/// there. Returns the bits of StateScan::outputs to set; false in *all_bits
/// when it noted one beyond them.
uint64_t note_outputs(ut_event event, bool* all_bits) {
  *all_bits = true;
  if (event->kind == nullptr || event->kind->prod_sel != sel_UT_EnumOutput) return 0;
  if (event->chan == nullptr) return 0;
  uint64_t bits = 0;
  for (size_t i = 0; i < expansion().quiet_channels.size(); ++i) {
    if (expansion().quiet_channels[i].channel != event->chan) continue;
    if (i < kOutputBits) {
      bits |= uint64_t{1} << i;
    } else {
      expansion().quiet_channels[i].output_seen = expansion().state_serial;
      *all_bits = false;
    }
  }
  return bits;
}

/// True when the scanned state has an output on the i-th quiet channel.
bool output_seen(const StateScan& scan, size_t i) {
  if (i < kOutputBits && (scan.outputs >> i & 1) != 0) return true;
  return expansion().quiet_channels[i].output_seen == expansion().state_serial;
}

/// A visible transition met for the first time in this expansion (or one
/// whose label the memo cannot hold). Returns the bits of StateScan::outputs
/// it sets. Out of line: the scan's fields then stay in registers.
[[gnu::noinline]] uint64_t add_visible(CAESAR_TYPE_LABEL label, LabelMemo* memo,
                                       const void* target) {
  ut_event event = visible_event(label, memo);
  ut_successors* successors = menu_entry(event);
  add_successor_state(successors, target);
  bool all_bits = true;
  uint64_t outputs = note_outputs(event, &all_bits);
  if (memo != nullptr && memo->event == event && event->chan != nullptr && event->kind != nullptr &&
      all_bits) {
    memo->round = expansion().expansion_round;
    memo->successors = successors;
    memo->outputs = outputs;
  }
  return outputs;
}

}  // namespace

ut_events caesar_menu() {
  return engine_core().caesar_events == nullptr ? Nilut_events() : engine_core().caesar_events;
}

void prepare_expansion() {
  expansion().all_channels.clear();
  for (ut_channels cell = engine_core().the_channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1) {
    expansion().all_channels.push_back(cell->ut_channel_1);
  }
  if (expansion().target_block == nullptr)
    expansion().target_block = emalloc(CAESAR_HINT_SIZE_STATE);
  if (expansion().pending_states == nullptr) {
    expansion().pending_states =
        static_cast<unsigned char*>(emalloc(kPendingJoins * CAESAR_HINT_SIZE_STATE));
  }
  if (expansion().label_block == nullptr) expansion().label_block = emalloc(CAESAR_HINT_SIZE_LABEL);
}

ExpansionState::~ExpansionState() {
  free(target_block);
  free(label_block);
  free(pending_states);
}

namespace {

/// One transition of the scanned state. memo is its label's memo entry, null
/// for a label beyond the memo; block() gives its label block, which only a
/// label seen for the first time in this expansion needs.
template <typename LabelBlock>
[[gnu::always_inline]] inline void scan_transition(StateScan& scan, LabelMemo* memo,
                                                   LabelBlock block, const void* target) {
  const int position = scan.transitions++;
  bool visible =
      memo != nullptr ? memo->kind == LabelClass::visible : CAESAR_VISIBLE_LABEL(block());
  if (!visible) {
    // The target joins the superstate; a new one is expanded later in the same
    // closure loop. An internal step means the source can still move on its
    // own, so it is quiescent on no channel.
    if (expansion().joins_wait) {
      await_join(target);
    } else {
      copy_state_bytes(expansion().history_put_slot, target);
      if (join_superstate_from_put_slot()) engine_core().Stats.nr_statematches_expanding++;
    }
    scan.internal_step = true;
    coverage_internal_step(position);  // coverage hook
    return;
  }

  if (memo != nullptr && memo->round == expansion().expansion_round) {
    add_successor_state(memo->successors, target);
    scan.outputs |= memo->outputs;
    coverage_visible_step(position);  // coverage hook
    return;
  }
  scan.outputs |= add_visible(block(), memo, target);
  coverage_visible_step(position);  // coverage hook
}

/// The model's iterator hands each transition of the scanned state to this callback.
void add_transition(CAESAR_TYPE_STATE /*source*/, CAESAR_TYPE_LABEL label,
                    CAESAR_TYPE_STATE target) {
  auto block = [label] { return label; };
  scan_transition(expansion().callback_scan, memo_of(label_key(label), block), block, target);
}

/// The transitions of the state through the model's iterator.
[[gnu::noinline]] StateScan scan_through_iterator(CAESAR_TYPE_STATE state) {
  expansion().callback_scan = StateScan{};
  CAESAR_ITERATE_STATE(state, static_cast<CAESAR_TYPE_LABEL>(expansion().label_block),
                       static_cast<CAESAR_TYPE_STATE>(expansion().target_block), add_transition);
  return expansion().callback_scan;
}

/// The transitions of the state read from the table as its iterator passes
/// them: a target is read where it lies in the table, and a label block is
/// written only for a label the memo cannot answer for. The memo holds the
/// first memo_labels labels of the table, all learnt.
[[gnu::always_inline]] inline StateScan scan_table(const TableModel& table, uint32_t memo_labels,
                                                   CAESAR_TYPE_STATE state) {
  StateScan scan;
  uint32_t number;
  std::memcpy(&number, state, sizeof number);
  if (number >= table.state_count) return scan;  // no such state: no transitions
  const TableModelTransition* transitions = table.transitions;
  const uint32_t end = table.first_transition[number + 1];
  for (uint32_t t = table.first_transition[number]; t < end; ++t) {
    const uint32_t label = transitions[t].label;
    auto block = [label] {
      std::memcpy(expansion().label_block, &label, sizeof label);
      return static_cast<CAESAR_TYPE_LABEL>(expansion().label_block);
    };
    scan_transition(scan, label < memo_labels ? &expansion().memo_entries[label] : nullptr, block,
                    &transitions[t].target);
  }
  return scan;
}

/// The counts of an expansion, summed over its states.
struct ExpansionCounts {
  int most_transitions = 0;
  int all_transitions = 0;
  int sinks = 0;
};

/// Enumerates the transitions of one state of the superstate into the menu
/// being built; the targets of its internal steps join the superstate, to be
/// expanded later in the same closure loop. Adds its counts to the totals.
[[gnu::always_inline]] inline void expand_state(CAESAR_TYPE_STATE state, uint32_t memo_labels,
                                                ExpansionCounts& counts) {
  expansion().state_serial++;
  coverage_enter_state(state);  // coverage hook

  const StateScan scan = expansion().expanded_table != nullptr
                             ? scan_table(*expansion().expanded_table, memo_labels, state)
                             : scan_through_iterator(state);

  if (scan.transitions > counts.most_transitions) counts.most_transitions = scan.transitions;
  counts.all_transitions += scan.transitions;
  if (scan.transitions == 0) ++counts.sinks;

  // Observing quiescence leaves the model where it is: the suspension event
  // leads back to the state itself.
  if (!scan.internal_step) {
    for (size_t i = 0; i < expansion().quiet_count; ++i) {
      if (output_seen(scan, i)) continue;
      QuietChannel& quiet = expansion().quiet_channels[i];
      ut_successors* successors = quiet.delta_successors;
      if (successors == nullptr) {
        ut_event delta = quiet.channel->susp;
        if (delta == nullptr) delta = ut_delta_event_cur(quiet.channel);
        // A channel that detects quiescence without a suspension event has
        // just been reported by ut_delta_event_cur; there is nothing to offer
        // for it (and it is reported again for the next quiescent state).
        if (delta == nullptr) continue;
        successors = menu_entry(delta);
        quiet.delta_successors = successors;
      }
      add_successor_state(successors, state);
      coverage_suspension_step();  // coverage hook
    }
  }
}

/// The closure loop: expands the states of the superstate in the order they
/// joined, each exactly once, including those that join meanwhile; returns how
/// many. Prefetching (for large models) asks the memory for the states a few
/// places ahead; it is a template parameter so that the loop of a small model
/// does not test it per state. Flattened, and kept apart from the rest of
/// caesar_compute_menu: the table search of a join, the successor store's
/// appends and the coverage hooks are inlined into the loop (a call per state
/// cost about as much as the search itself, and made the loop write back and
/// reload the engine's state around it), and the loop's own values then stay in
/// registers rather than competing with those of the menu's setup.
template <bool Prefetching>
[[gnu::flatten, gnu::noinline]] uint32_t expand_closure(uint32_t memo_labels,
                                                        ExpansionCounts& counts) {
  uint32_t next = 0;
  uint32_t until_waiting_check = kWaitingCheckedEvery;  // reaches 0 at next + 1 == 256, 512, ...
  for (;;) {
    const uint32_t size = superstate_size();
    if (next == size) {
      if (expansion().pending_count == 0) break;
      join_oldest_pending();
      continue;
    }
    if (Prefetching) {
      if (next + kFarAhead < size) coverage_prefetch_far(superstate_state(next + kFarAhead));
      if (next + kNearAhead < size) coverage_prefetch_near(superstate_state(next + kNearAhead));
    }
    // Whether targets wait before they join is looked at again now and then
    // (next + 1 is the state_serial of the state about to be expanded).
    if (--until_waiting_check == 0) {
      until_waiting_check = kWaitingCheckedEvery;
      if (!expansion().joins_wait)
        expansion().joins_wait =
            CAESAR_PUT_INDEX_TABLE_1(engine_core().caesar_all_states) >= kWaitingJoinsFrom;
    }
    expand_state(superstate_state(next), memo_labels, counts);
    ++next;
  }
  return next;
}

}  // namespace

void caesar_compute_menu() {
  ut_stats_t& stats = engine_core().Stats;
  expansion().global_new_events = Nilut_events();
  int stored = static_cast<int>(superstate_size());
  stats.all_nr_states = stored;
  stats.ini_nr_states = stored;
  stats.nr_sink_states = 0;
  stats.nr_statematches_expanding = 0;
  stats.max_nr_events = 0;
  stats.exp_nr_events = 0;
  stats.nr_events = 0;
  stats.exp_nr_states = 0;
  coverage_begin_superstate();  // coverage hook

  // Whether a channel detects quiescence is read once per expansion, in the
  // order of the_channels, which is the order of the suspension events.
  expansion().quiet_channels.clear();
  for (ut_channel channel : expansion().all_channels) {
    if (Global_detect_delta(channel)->detect_delta)
      expansion().quiet_channels.push_back({channel, 0, nullptr});
  }
  expansion().quiet_count = expansion().quiet_channels.size();
  expansion().state_serial = 0;
  if (++expansion().expansion_round == 0) {
    // After 2^32 - 1 expansions the rounds start again: forget the old ones.
    for (LabelMemo& memo : expansion().label_memo) memo.round = 0;
    expansion().expansion_round = 1;
  }

  // States that join through internal steps are taken later in this same
  // loop: a breadth-first closure in which every state is expanded exactly once.
  expansion().pending_first = 0;
  expansion().pending_count = 0;
  expansion().history_put_slot = CAESAR_PUT_BASE_TABLE_1(engine_core().caesar_all_states);
  expansion().joins_wait =
      CAESAR_PUT_INDEX_TABLE_1(engine_core().caesar_all_states) >= kWaitingJoinsFrom;
  // A table's state and label blocks are one number each (the sizes say so):
  // its transitions are then read from the table itself.
  expansion().expanded_table =
      CAESAR_HINT_SIZE_STATE == sizeof(uint32_t) && CAESAR_HINT_SIZE_LABEL == sizeof(uint32_t)
          ? model_transition_table()
          : nullptr;
  const uint32_t memo_labels =
      expansion().expanded_table != nullptr ? learn_table_labels(*expansion().expanded_table) : 0;
  const bool prefetching = model_graph::state_count() >= kPrefetchFromStates;
  ExpansionCounts counts;
  const uint32_t expanded = prefetching ? expand_closure<true>(memo_labels, counts)
                                        : expand_closure<false>(memo_labels, counts);
  stats.exp_nr_states = static_cast<int>(expanded);
  stats.max_nr_events = counts.most_transitions;
  stats.exp_nr_events = counts.all_transitions;
  stats.nr_sink_states = counts.sinks;

  stats.all_nr_states = static_cast<int>(superstate_size());
  engine_core().caesar_events = expansion().global_new_events;
  stats.nr_events = length_ut_events(engine_core().caesar_events);
  if (stats.all_nr_states > stats.max_nr_states) stats.max_nr_states = stats.all_nr_states;

  if (stats.nr_sink_states > 0) {
    engine_sink().sink_states(stats.nr_sink_states);
  }

  update_superstate_table(stats.ini_nr_states, stats.all_nr_states);
}
