// The exploration engine's state: everything the engine remembers between two
// calls lives in one object, EngineState, with one part per concern. There is
// one engine per process, reached through engine_state(); a test or benchmark
// that wants a new engine in the same process calls engine_start_afresh(),
// which destroys the object (releasing what it owns) and makes a fresh one.
//
// The parts that the expansion reads for every state and transition (the
// history table, the superstate, the successor store, the expansion's own
// memo, the model's graph and the coverage counts) are laid out here, so that
// inline code reaches them at a fixed address, as it would a global variable.
// Target checks and guidance work per step and keep their parts' layout to
// themselves (checks.cpp, guidance.cpp).
//
// What the engine writes into shared terms (an event's successor list,
// channel and kind, a channel's was_delta flag, a superstate identifier's
// number) belongs to the engine too: destroying the object clears it. What
// the program sets up itself stays as it is: the channels' suspension events,
// kinds and detect_delta flags, the installed model and the sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "caesar/caesar_table.h"
#include "model/table_model.h"
#include "terms/terms.h"

// ---- Superstate views and counters (engine/engine_internal.h) ----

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

/// What ut_lotos_init sets up (setup.cpp): the run's gates and channels, the
/// menu, the state history and the counters.
struct EngineCore {
  ut_gates caesar_input_gates = nullptr;
  ut_gates caesar_output_gates = nullptr;
  ut_channels the_channels = nullptr;         // in the order given at start
  ut_channels the_input_channels = nullptr;   // input channels, reversed
  ut_channels the_output_channels = nullptr;  // output channels, reversed
  ut_events caesar_events = nullptr;          // the menu
  CAESAR_TYPE_TABLE_1 caesar_all_states =
      nullptr;                  // every state ever in a superstate (the history)
  ut_superstate_t initstates;   // history numbers of the states reached directly
  ut_superstate_t transstates;  // ... of the states added by internal steps
  ut_superstate_t allstates;    // ... of all states of the superstate
  ut_stats_t Stats{};
};

// ---- The current superstate (engine/superstate.h) ----

struct SuperstateMembers {
  std::vector<int32_t> order;       // history numbers, in the order the states joined
  std::vector<uint32_t> joined_in;  // by history number: the last round the state joined in
  uint32_t round = 1;
  // Sorted copies, for the lists whose states did not join in ascending order.
  std::vector<int32_t> sorted_init;
  std::vector<int32_t> sorted_trans;
  std::vector<int32_t> sorted_all;
};

// ---- The successor store (engine/successors.h) ----

/// The store's layout and its append cursor; only the functions of
/// engine/successors.h use it.
struct SuccessorStore {
  static constexpr int kMaxBlocks = 24;        // 1024 << 23 entries exceed any index
  static constexpr int kFirstBlockShift = 10;  // block b holds 1024 << b entries
  unsigned char* blocks[kMaxBlocks] = {};      // allocated on first use, kept for reuse
  uint32_t used = 0;                           // entries in use
  uint32_t state_offset = 0;                   // of the state's bytes in an entry
  uint32_t stride = 0;                         // bytes per entry
  unsigned char* cursor = nullptr;             // where the next entry goes
  unsigned char* block_end = nullptr;          // end of the cursor's block
  uint32_t last_used = 0;  // entries used by the last superstate whose store was emptied

  SuccessorStore() = default;
  SuccessorStore(const SuccessorStore&) = delete;
  SuccessorStore& operator=(const SuccessorStore&) = delete;
  ~SuccessorStore();  // frees the blocks
};

// ---- The expansion (expansion.cpp) ----

struct ExpansionState {
  // A channel of the_channels that detects quiescence, looked up once per
  // expansion rather than per state. An output of the state being expanded
  // on one of the first 64 of them sets its bit in StateScan::outputs; on a
  // later one, its output_seen.
  struct QuietChannel {
    ut_channel channel;
    uint32_t output_seen;  // the last state (by expansion count) with an output on the channel
    // The successor list of the channel's suspension event in this expansion,
    // once a quiescent state has been offered it (the event does not change
    // while a menu is built); null before.
    ut_successors* delta_successors;
  };

  // What the expansion of one state has found so far.
  struct StateScan {
    int transitions = 0;         // transitions seen
    bool internal_step = false;  // the state can move on its own: quiescent nowhere
    uint64_t outputs = 0;        // the first quiet channels with an output of the state
  };

  // What is known of a label, by its label block read as a small number (see
  // expansion.cpp).
  enum class LabelClass : uint8_t { unknown, internal, visible };
  struct LabelMemo {
    LabelClass kind = LabelClass::unknown;
    uint32_t round = 0;                   // the expansion in which successors and outputs hold
    ut_event event = nullptr;             // for a visible label whose event label2event remembers
    ut_successors* successors = nullptr;  // the event's successor list in that expansion
    uint64_t outputs = 0;                 // bits of StateScan::outputs the event sets
  };

  std::vector<ut_channel> all_channels;  // the_channels, as looked up by prepare_expansion
  std::vector<QuietChannel> quiet_channels;
  size_t quiet_count = 0;  // quiet_channels.size(), for the loop over each state

  // Target and label blocks handed to the model's iterator, reused for every
  // expanded state.
  void* target_block = nullptr;
  void* label_block = nullptr;

  // The scan of a state whose transitions the model's iterator hands to its
  // callback, which can reach nothing else.
  StateScan callback_scan;

  ut_events global_new_events = nullptr;  // the menu being built
  uint32_t state_serial = 0;              // counts expanded states, for output_seen
  uint32_t expansion_round = 0;           // counts expansions, for LabelMemo::round

  // The transition table of a table-driven model, looked up once per
  // expansion; null for a model that computes its transitions.
  const TableModel* expanded_table = nullptr;

  // Targets of internal steps waiting to join the superstate (see expansion.cpp).
  bool joins_wait = false;
  void* history_put_slot = nullptr;         // the history table's, looked up once per expansion
  unsigned char* pending_states = nullptr;  // kPendingJoins states
  uint32_t pending_first = 0;
  uint32_t pending_count = 0;

  std::vector<LabelMemo> label_memo;
  LabelMemo* memo_entries = nullptr;  // label_memo's entries and their number, as the
  uint64_t memo_size = 0;             // hot path reads them
  uint32_t table_labels_learnt = 0;   // the first labels of the table, all in the memo

  ExpansionState() = default;
  ExpansionState(const ExpansionState&) = delete;
  ExpansionState& operator=(const ExpansionState&) = delete;
  ~ExpansionState();  // frees the blocks
};

// ---- Events made from labels (labels.cpp) ----

/// The event made from each label block seen so far, keyed by the block's
/// bytes: blocks of at most 8 bytes read as one integer, larger ones as a
/// string of their bytes.
struct LabelEvents {
  std::unordered_map<uint64_t, ut_event> events_by_small_label;
  std::unordered_map<std::string, ut_event> events_by_label;

  LabelEvents() = default;
  LabelEvents(const LabelEvents&) = delete;
  LabelEvents& operator=(const LabelEvents&) = delete;
  /// Takes back the successor list, channel and kind the engine gave to the
  /// events (a suspension event keeps its channel).
  ~LabelEvents();
};

// ---- The model's graph (engine/model_graph.h) ----

namespace model_graph {
enum class Kind : uint8_t;
namespace detail {
/// The arrays every query reads, whichever way the graph was made: for a table
/// they point into it, for an explored model into vectors of its own (and move
/// when those grow).
struct View {
  const uint32_t* first = nullptr;  // per state; kNone while not expanded
  const uint32_t* end = nullptr;
  const TableModelTransition* transitions = nullptr;  // label (class) and target
  const Kind* label_kind = nullptr;                   // per label (class)
  const uint32_t* file_index = nullptr;               // tables only; may be null
  uint32_t state_count = 0;
  uint32_t transition_end = 0;
  uint32_t first_position = 0;  // a table's first transition position
  uint32_t initial = 0;
  bool table = false;
  uint64_t version = 0;
};
}  // namespace detail
}  // namespace model_graph

struct ModelGraphState {
  model_graph::detail::View view;
  const TableModel* table = nullptr;

  // An explored model. States live in a state table whose item numbers are
  // their ids; a label class is one distinct label block.
  CAESAR_TYPE_TABLE_1 states = nullptr;
  std::vector<uint32_t> first_of;
  std::vector<uint32_t> end_of;
  std::vector<TableModelTransition> transitions;
  std::unordered_map<std::string, uint32_t> label_classes;  // by the label block's bytes
  std::vector<std::string> label_blocks;                    // by class
  std::vector<model_graph::Kind> label_kinds;
  uint32_t unexpanded = 0;
  uint32_t first_exploration_limit;  // model_graph::kEagerStates unless a test sets it
  void* label_block = nullptr;
  void* target_block = nullptr;

  ut_gates input_gates = nullptr;
  ut_gates output_gates = nullptr;

  ModelGraphState();
  ModelGraphState(const ModelGraphState&) = delete;
  ModelGraphState& operator=(const ModelGraphState&) = delete;
  ~ModelGraphState();  // deletes the state table, frees the blocks
};

// ---- Coverage counts (engine/coverage_internal.h) ----

struct CoverageState {
  std::vector<uint32_t> state_hits;       // by state id
  std::vector<uint32_t> transition_hits;  // by transition number
  uint32_t states_covered = 0;
  uint64_t graph_version = 0;  // of the graph the counts were sized for
  uint32_t current_first = 0;  // first transition of the state being expanded
  // The transition behind each entry of the successor store (see successors.h)
  // added since the superstate began, from entry first_entry on; kNone for a
  // suspension event's successor. An event's successor list names its entries.
  std::vector<uint32_t> entry_transitions;
  uint32_t first_entry = 0;
  uint32_t transitions_covered = 0;

  // The part of the model a test can reach: states reachable from the
  // initial state through transitions a test can take. Recomputed when the
  // graph grows.
  uint64_t reach_version = 0;
  std::vector<bool> reachable_state;
  uint32_t reachable_states = 0;
  uint32_t reachable_transitions = 0;

  std::vector<uint32_t> taken;  // the transitions of a step, reused by coverage_take
};

// ---- Random draws, strategies, printing ----

struct RandomState {
  uint32_t next = 1;  // the generator's state (random.cpp)
};

struct StrategyState {
  static constexpr size_t kRepresentationsSize = 1024;
  ut_strategies strategies = nullptr;  // built on first use
  ut_strategy thestrategy = nullptr;
  char representations[kRepresentationsSize] = {};

  StrategyState() = default;
  StrategyState(const StrategyState&) = delete;
  StrategyState& operator=(const StrategyState&) = delete;
  ~StrategyState();  // releases the list and its strategies
};

struct PrintingState {
  int next_superid = 0;
  std::vector<superid> numbered_superids;
  // The range-text buffer, reused by every call and grown when needed.
  char* buf = nullptr;
  int buflen = 0;

  PrintingState() = default;
  PrintingState(const PrintingState&) = delete;
  PrintingState& operator=(const PrintingState&) = delete;
  /// Frees the buffer and gives the superstate identifiers back (nr -1 again).
  ~PrintingState();
};

// ---- Target checks and guidance: laid out in their own files ----

namespace checks {
struct State;  // checks.cpp
struct StateDelete {
  void operator()(State* state) const;
};
State* new_state();
}  // namespace checks

struct GuidanceState;  // guidance.cpp
struct GuidanceStateDelete {
  void operator()(GuidanceState* state) const;
};
GuidanceState* new_guidance_state();

// ---- The engine ----

struct EngineState {
  EngineCore core;
  SuperstateMembers superstate;
  SuccessorStore successors;
  ExpansionState expansion;
  LabelEvents labels;
  ModelGraphState graph;
  CoverageState coverage;
  std::unique_ptr<checks::State, checks::StateDelete> checks{checks::new_state()};
  std::unique_ptr<GuidanceState, GuidanceStateDelete> guidance{new_guidance_state()};
  RandomState random;
  StrategyState strategies;
  PrintingState printing;

  EngineState() = default;
  EngineState(const EngineState&) = delete;
  EngineState& operator=(const EngineState&) = delete;
  /// Releases the menu and its successor lists, the history table and the
  /// channel lists, and clears the channels' was_delta flags; the parts
  /// release their own.
  ~EngineState();
};

/// The storage of the process's one engine. It is never destroyed: at exit its
/// memory goes back with the process, and no other object's destructor can
/// find the engine gone.
union EngineStorage {
  EngineState state;
  EngineStorage() : state() {}
  ~EngineStorage() {}
};
extern EngineStorage engine_storage;

/// The engine.
inline EngineState& engine_state() {
  return engine_storage.state;
}

/// Replaces the engine by a fresh one, as before ut_lotos_init, so that a test
/// or benchmark can start afresh in the same process.
void engine_start_afresh();
