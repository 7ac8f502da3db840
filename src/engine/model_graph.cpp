// The explicit graph of the specification: a view of a module's transition
// table, or the part of a computed model explored so far.
#include "engine/model_graph.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_internal.h"
#include "model/transition_table.h"

ModelGraphState::ModelGraphState() : first_exploration_limit(model_graph::kEagerStates) {}

ModelGraphState::~ModelGraphState() {
  if (states != nullptr) CAESAR_DELETE_TABLE_1(&states);
  free(label_block);
  free(target_block);
}

namespace model_graph {
namespace {

using detail::view;

// The graph's state (ModelGraphState, engine/engine_state.h): the table of a
// table-driven model, or an explored model's states, transitions and label
// classes.
inline ModelGraphState& graph() {
  return engine_state().graph;
}

Kind kind_of_label(CAESAR_TYPE_LABEL label) {
  if (!CAESAR_VISIBLE_LABEL(label)) return Kind::internal;
  ut_gate gate = UT_External(mknocasestring(CAESAR_GATE_LABEL(label)));
  // Output gates first, as the engine gives events their channels.
  if (isin_ut_gates(gate, graph().output_gates)) return Kind::output;
  if (isin_ut_gates(gate, graph().input_gates)) return Kind::input;
  return Kind::unoffered;
}

/// An empty view; the version goes on counting.
void reset_view() {
  uint64_t version = view().version;
  view() = detail::View{};
  view().version = version + 1;
}

void refresh_view() {
  view().first = graph().first_of.data();
  view().end = graph().end_of.data();
  view().transitions = graph().transitions.data();
  view().label_kind = graph().label_kinds.data();
  view().state_count = static_cast<uint32_t>(graph().first_of.size());
  view().transition_end = static_cast<uint32_t>(graph().transitions.size());
  ++view().version;
}

/// The id of the state in the put slot of the state table, added unexpanded
/// when new.
uint32_t put_state() {
  CAESAR_TYPE_INDEX_TABLE_1 index = 0;
  CAESAR_TYPE_POINTER stored = nullptr;
  if (!CAESAR_SEARCH_AND_PUT_TABLE_1(graph().states, &index, &stored)) {
    graph().first_of.push_back(kNone);
    graph().end_of.push_back(kNone);
    ++graph().unexpanded;
  }
  return static_cast<uint32_t>(index);
}

uint32_t label_class(CAESAR_TYPE_LABEL label) {
  std::string key(reinterpret_cast<const char*>(label), CAESAR_HINT_SIZE_LABEL);
  auto [entry, added] =
      graph().label_classes.try_emplace(key, static_cast<uint32_t>(graph().label_blocks.size()));
  if (added) {
    graph().label_blocks.push_back(std::move(key));
    graph().label_kinds.push_back(kind_of_label(label));
  }
  return entry->second;
}

void add_explored_transition(CAESAR_TYPE_STATE /*source*/, CAESAR_TYPE_LABEL label,
                             CAESAR_TYPE_STATE target) {
  uint32_t cls = label_class(label);
  copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(graph().states), target);
  graph().transitions.push_back({cls, put_state()});
}

void expand(uint32_t id) {
  CAESAR_TYPE_POINTER state = nullptr;
  CAESAR_RETRIEVE_I_B_TABLE_1(graph().states, id, &state);
  graph().first_of[id] = static_cast<uint32_t>(graph().transitions.size());
  // Stored states never move, so the iterator may read this one while new
  // targets are appended to the table.
  CAESAR_ITERATE_STATE(
      static_cast<CAESAR_TYPE_STATE>(state), static_cast<CAESAR_TYPE_LABEL>(graph().label_block),
      static_cast<CAESAR_TYPE_STATE>(graph().target_block), add_explored_transition);
  graph().end_of[id] = static_cast<uint32_t>(graph().transitions.size());
  --graph().unexpanded;
}

void open_table() {
  reset_view();
  view().table = true;
  view().first = graph().table->first_transition;
  view().end = graph().table->first_transition + 1;
  view().transitions = graph().table->transitions;
  view().file_index = graph().table->file_index;
  view().state_count = graph().table->state_count;
  view().transition_end = graph().table->first_transition[graph().table->state_count];
  view().first_position = graph().table->first_transition[0];
  view().initial = graph().table->initial_state;
  graph().label_kinds.clear();
  for (uint32_t n = 0; n < graph().table->label_count; ++n) {
    uint32_t block[2] = {n, 0};  // a label block is the label number (and padding)
    graph().label_kinds.push_back(kind_of_label(reinterpret_cast<CAESAR_TYPE_LABEL>(block)));
  }
  view().label_kind = graph().label_kinds.data();
  ++view().version;
}

void open_explored() {
  graph().states = create_state_table();
  if (graph().states == nullptr) throw OutOfMemory("not enough memory for the model's state table");
  graph().label_block = emalloc(CAESAR_HINT_SIZE_LABEL < 8 ? 8 : CAESAR_HINT_SIZE_LABEL);
  graph().target_block = emalloc(CAESAR_HINT_SIZE_STATE);
  CAESAR_START_STATE(static_cast<CAESAR_TYPE_STATE>(CAESAR_PUT_BASE_TABLE_1(graph().states)));
  put_state();
  // Ids are handed out as states are found, so expanding them in id order is
  // a breadth-first exploration.
  for (uint32_t id = 0; id < graph().first_of.size() && id < graph().first_exploration_limit; ++id)
    expand(id);
  reset_view();
  refresh_view();
}

}  // namespace

void open(ut_gates inputs, ut_gates outputs) {
  close();
  graph().input_gates = inputs;
  graph().output_gates = outputs;
  graph().table = model_transition_table();
  if (graph().table != nullptr) {
    open_table();
  } else {
    open_explored();
  }
}

void close() {
  if (graph().states != nullptr) CAESAR_DELETE_TABLE_1(&graph().states);
  graph().first_of.clear();
  graph().end_of.clear();
  graph().transitions.clear();
  graph().label_classes.clear();
  graph().label_blocks.clear();
  graph().label_kinds.clear();
  graph().unexpanded = 0;
  free(graph().label_block);
  free(graph().target_block);
  graph().label_block = nullptr;
  graph().target_block = nullptr;
  graph().table = nullptr;
  reset_view();
  graph().input_gates = nullptr;
  graph().output_gates = nullptr;
}

void set_first_exploration_limit(uint32_t limit) {
  graph().first_exploration_limit = limit;
}

bool complete() {
  return graph().table != nullptr || graph().unexpanded == 0;
}

namespace detail {

uint32_t id_of_explored(CAESAR_TYPE_STATE state) {
  copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(graph().states), state);
  uint32_t id = put_state();
  if (graph().first_of[id] == kNone) {
    expand(id);
    refresh_view();
  }
  return id;
}

}  // namespace detail

uint32_t stable_id(uint32_t transition) {
  if (view().file_index != nullptr) return view().file_index[transition];
  return transition - view().first_position;
}

std::string label_text(uint32_t transition) {
  uint32_t label = view().transitions[transition].label;
  if (graph().table != nullptr) return graph().table->labels[label];
  return CAESAR_STRING_LABEL(
      reinterpret_cast<CAESAR_TYPE_LABEL>(const_cast<char*>(graph().label_blocks[label].data())));
}

}  // namespace model_graph
