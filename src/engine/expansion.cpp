// Expansion of a superstate: the breadth-first closure of the current
// superstate under internal steps, the menu of distinct visible events with
// their successor states, and quiescence per channel. Every state's
// transitions pass through scan_transition, so that is where the time of a
// large superstate goes: a label met before costs a look into a table by its
// number, an internal step one search of the history table, a visible one an
// append to the successor store. A table-driven model's transitions are read
// from its table directly, in the order its iterator would pass them, so that
// the work per transition stays in registers rather than in the globals that
// the iterator's callback needs.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "caesar/caesar_graph.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"
#include "model/transition_table.h"

namespace {

// The channels of the_channels that detect quiescence, looked up once per
// expansion rather than per state. An output of the state being expanded on
// one of the first 64 of them sets its bit in StateScan::outputs; on a later one,
// its output_seen.
struct QuietChannel {
  ut_channel channel;
  uint32_t output_seen;  // the last state (by expansion count) with an output on the channel
  // The successor list of the channel's suspension event in this expansion,
  // once a quiescent state has been offered it (the event does not change
  // while a menu is built); null before.
  ut_successors* delta_successors;
};
constexpr size_t kOutputBits = 64;
std::vector<ut_channel> all_channels;  // the_channels, as looked up by prepare_expansion
std::vector<QuietChannel> quiet_channels;
size_t quiet_count = 0;  // quiet_channels.size(), for the loop over each state

// Target and label blocks handed to the model's iterator, reused for every
// expanded state.
void* target_block = nullptr;
void* label_block = nullptr;

// What the expansion of one state has found so far.
struct StateScan {
  int transitions = 0;         // transitions seen
  bool internal_step = false;  // the state can move on its own: quiescent nowhere
  uint64_t outputs = 0;        // the first quiet channels with an output of the state
};
// The scan of a state whose transitions the model's iterator hands to its
// callback, which can reach nothing else.
StateScan callback_scan;

ut_events global_new_events = nullptr;  // the menu being built
uint32_t state_serial = 0;              // counts expanded states, for output_seen
uint32_t expansion_round = 0;           // counts expansions, for LabelMemo::round

// The transition table of a table-driven model, looked up once per expansion;
// null for a model that computes its transitions. Its state blocks are the
// state numbers and its label blocks the label numbers.
const TableModel* expanded_table = nullptr;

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
bool joins_wait = false;
// States of the superstate whose memory is asked for ahead of their expansion
// (see coverage_prefetch_far), counted from the one being expanded. Only for
// a model large enough that its table and counts leave the caches: for a
// smaller one, asking costs more than it saves.
constexpr uint32_t kFarAhead = 16;
constexpr uint32_t kNearAhead = 8;
constexpr uint32_t kPrefetchFromStates = 1 << 15;  // states of the model
void* history_put_slot = nullptr;         // the history table's, looked up once per expansion
unsigned char* pending_states = nullptr;  // kPendingJoins states
uint32_t pending_first = 0;
uint32_t pending_count = 0;

unsigned char* pending_state(uint32_t i) {
  return pending_states + ((pending_first + i) & (kPendingJoins - 1)) * CAESAR_HINT_SIZE_STATE;
}

void join_oldest_pending() {
  if (join_superstate(pending_state(0), history_put_slot)) Stats.nr_statematches_expanding++;
  pending_first = (pending_first + 1) & (kPendingJoins - 1);
  pending_count--;
}

void await_join(const void* target) {
  if (pending_count == kPendingJoins) join_oldest_pending();
  unsigned char* waiting = pending_state(pending_count++);
  copy_state_bytes(waiting, target);
  caesar_table_prefetch(caesar_all_states, waiting);
}

// What is known of a label, by its label block read as a small number. The
// block is a plain value naming one label, so its visibility never changes;
// its event is the one label2event remembers for it, used while it has a
// channel and a kind (before that, label2event draws and warns as it must).
// Within one expansion the event's successor list and the quiet channels it
// is an output on are noted too, once the event has its channel and kind
// (which then stay as they are until the expansion ends).
enum class LabelClass : uint8_t { unknown, internal, visible };
struct LabelMemo {
  LabelClass kind = LabelClass::unknown;
  uint32_t round = 0;                   // the expansion in which successors and outputs hold
  ut_event event = nullptr;             // for a visible label whose event label2event remembers
  ut_successors* successors = nullptr;  // the event's successor list in that expansion
  uint64_t outputs = 0;                 // bits of StateScan::outputs the event sets
};
constexpr uint64_t kMemoLabels = 1 << 16;  // larger numbers take the general way
std::vector<LabelMemo> label_memo;
LabelMemo* memo_entries = nullptr;  // label_memo's entries and their number, as the
uint64_t memo_size = 0;             // hot path reads them
uint32_t table_labels_learnt = 0;   // the first labels of the table, all in the memo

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
  if (key >= label_memo.size()) {
    label_memo.resize(key + 1);
    memo_entries = label_memo.data();
    memo_size = label_memo.size();
  }
  LabelMemo& memo = label_memo[key];
  memo.kind = CAESAR_VISIBLE_LABEL(label) ? LabelClass::visible : LabelClass::internal;
  return &memo;
}

/// Learns every label of the table that the memo can hold, so that a table's
/// transitions find their labels' entries filled without a test; returns how
/// many that is. Learning a label asks the model for its visibility only.
uint32_t learn_table_labels(const TableModel& table) {
  const uint32_t count = table.label_count < kMemoLabels ? table.label_count : kMemoLabels;
  if (table_labels_learnt == count) return count;
  if (memo_size < count) {
    label_memo.resize(count);
    memo_entries = label_memo.data();
    memo_size = label_memo.size();
  }
  for (uint32_t label = 0; label < count; ++label) {
    if (memo_entries[label].kind != LabelClass::unknown) continue;
    std::memcpy(label_block, &label, sizeof label);
    learn_label(static_cast<CAESAR_TYPE_LABEL>(label_block), label);
  }
  table_labels_learnt = count;
  return count;
}

/// The memo entry of the label with that key, filled on first sight (block()
/// gives the label block); null for labels beyond the memo.
template <typename LabelBlock>
[[gnu::always_inline]] inline LabelMemo* memo_of(uint64_t key, LabelBlock block) {
  if (key < memo_size && memo_entries[key].kind != LabelClass::unknown) return &memo_entries[key];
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
    global_new_events = Consut_events(event, global_new_events);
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
  for (size_t i = 0; i < quiet_channels.size(); ++i) {
    if (quiet_channels[i].channel != event->chan) continue;
    if (i < kOutputBits) {
      bits |= uint64_t{1} << i;
    } else {
      quiet_channels[i].output_seen = state_serial;
      *all_bits = false;
    }
  }
  return bits;
}

/// True when the scanned state has an output on the i-th quiet channel.
bool output_seen(const StateScan& scan, size_t i) {
  if (i < kOutputBits && (scan.outputs >> i & 1) != 0) return true;
  return quiet_channels[i].output_seen == state_serial;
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
    memo->round = expansion_round;
    memo->successors = successors;
    memo->outputs = outputs;
  }
  return outputs;
}

}  // namespace

ut_events caesar_menu() {
  return caesar_events == nullptr ? Nilut_events() : caesar_events;
}

void prepare_expansion() {
  all_channels.clear();
  for (ut_channels cell = the_channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1) {
    all_channels.push_back(cell->ut_channel_1);
  }
  if (target_block == nullptr) target_block = emalloc(CAESAR_HINT_SIZE_STATE);
  if (pending_states == nullptr) {
    pending_states = static_cast<unsigned char*>(emalloc(kPendingJoins * CAESAR_HINT_SIZE_STATE));
  }
  if (label_block == nullptr) label_block = emalloc(CAESAR_HINT_SIZE_LABEL);
}

void forget_label_memo() {
  label_memo.clear();
  memo_entries = nullptr;
  memo_size = 0;
  table_labels_learnt = 0;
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
    if (joins_wait) {
      await_join(target);
    } else {
      copy_state_bytes(history_put_slot, target);
      if (join_superstate_from_put_slot()) Stats.nr_statematches_expanding++;
    }
    scan.internal_step = true;
    coverage_internal_step(position);  // coverage hook
    return;
  }

  if (memo != nullptr && memo->round == expansion_round) {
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
  scan_transition(callback_scan, memo_of(label_key(label), block), block, target);
}

/// The transitions of the state through the model's iterator.
[[gnu::noinline]] StateScan scan_through_iterator(CAESAR_TYPE_STATE state) {
  callback_scan = StateScan{};
  CAESAR_ITERATE_STATE(state, static_cast<CAESAR_TYPE_LABEL>(label_block),
                       static_cast<CAESAR_TYPE_STATE>(target_block), add_transition);
  return callback_scan;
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
      std::memcpy(label_block, &label, sizeof label);
      return static_cast<CAESAR_TYPE_LABEL>(label_block);
    };
    scan_transition(scan, label < memo_labels ? &memo_entries[label] : nullptr, block,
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
  state_serial++;
  coverage_enter_state(state);  // coverage hook

  const StateScan scan = expanded_table != nullptr ? scan_table(*expanded_table, memo_labels, state)
                                                   : scan_through_iterator(state);

  if (scan.transitions > counts.most_transitions) counts.most_transitions = scan.transitions;
  counts.all_transitions += scan.transitions;
  if (scan.transitions == 0) ++counts.sinks;

  // Observing quiescence leaves the model where it is: the suspension event
  // leads back to the state itself.
  if (!scan.internal_step) {
    for (size_t i = 0; i < quiet_count; ++i) {
      if (output_seen(scan, i)) continue;
      QuietChannel& quiet = quiet_channels[i];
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
/// reload its globals around it), and the loop's own values then stay in
/// registers rather than competing with those of the menu's setup.
template <bool Prefetching>
[[gnu::flatten, gnu::noinline]] uint32_t expand_closure(uint32_t memo_labels,
                                                        ExpansionCounts& counts) {
  uint32_t next = 0;
  uint32_t until_waiting_check = kWaitingCheckedEvery;  // reaches 0 at next + 1 == 256, 512, ...
  for (;;) {
    const uint32_t size = superstate_size();
    if (next == size) {
      if (pending_count == 0) break;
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
      if (!joins_wait)
        joins_wait = CAESAR_PUT_INDEX_TABLE_1(caesar_all_states) >= kWaitingJoinsFrom;
    }
    expand_state(superstate_state(next), memo_labels, counts);
    ++next;
  }
  return next;
}

}  // namespace

void caesar_compute_menu() {
  global_new_events = Nilut_events();
  int stored = static_cast<int>(superstate_size());
  Stats.all_nr_states = stored;
  Stats.ini_nr_states = stored;
  Stats.nr_sink_states = 0;
  Stats.nr_statematches_expanding = 0;
  Stats.max_nr_events = 0;
  Stats.exp_nr_events = 0;
  Stats.nr_events = 0;
  Stats.exp_nr_states = 0;
  coverage_begin_superstate();  // coverage hook

  // Whether a channel detects quiescence is read once per expansion, in the
  // order of the_channels, which is the order of the suspension events.
  quiet_channels.clear();
  for (ut_channel channel : all_channels) {
    if (Global_detect_delta(channel)->detect_delta) quiet_channels.push_back({channel, 0, nullptr});
  }
  quiet_count = quiet_channels.size();
  state_serial = 0;
  if (++expansion_round == 0) {
    // After 2^32 - 1 expansions the rounds start again: forget the old ones.
    for (LabelMemo& memo : label_memo) memo.round = 0;
    expansion_round = 1;
  }

  // States that join through internal steps are taken later in this same
  // loop: a breadth-first closure in which every state is expanded exactly once.
  pending_first = 0;
  pending_count = 0;
  history_put_slot = CAESAR_PUT_BASE_TABLE_1(caesar_all_states);
  joins_wait = CAESAR_PUT_INDEX_TABLE_1(caesar_all_states) >= kWaitingJoinsFrom;
  // A table's state and label blocks are one number each (the sizes say so):
  // its transitions are then read from the table itself.
  expanded_table =
      CAESAR_HINT_SIZE_STATE == sizeof(uint32_t) && CAESAR_HINT_SIZE_LABEL == sizeof(uint32_t)
          ? model_transition_table()
          : nullptr;
  const uint32_t memo_labels = expanded_table != nullptr ? learn_table_labels(*expanded_table) : 0;
  const bool prefetching = model_graph::state_count() >= kPrefetchFromStates;
  ExpansionCounts counts;
  const uint32_t expanded = prefetching ? expand_closure<true>(memo_labels, counts)
                                        : expand_closure<false>(memo_labels, counts);
  Stats.exp_nr_states = static_cast<int>(expanded);
  Stats.max_nr_events = counts.most_transitions;
  Stats.exp_nr_events = counts.all_transitions;
  Stats.nr_sink_states = counts.sinks;

  Stats.all_nr_states = static_cast<int>(superstate_size());
  caesar_events = global_new_events;
  Stats.nr_events = length_ut_events(caesar_events);
  if (Stats.all_nr_states > Stats.max_nr_states) Stats.max_nr_states = Stats.all_nr_states;

  if (Stats.nr_sink_states > 0) {
    engine_sink().sink_states(Stats.nr_sink_states);
  }

  update_superstate_table(Stats.ini_nr_states, Stats.all_nr_states);
}
