// The explicit graph of the specification: a view of a module's transition
// table, or the part of a computed model explored so far.
#include "engine/model_graph.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_internal.h"
#include "model/transition_table.h"

namespace model_graph {
namespace detail {
View view;
}  // namespace detail
namespace {

using detail::view;
const TableModel* table = nullptr;

// An explored model. States live in a state table whose item numbers are their
// ids; a label class is one distinct label block.
CAESAR_TYPE_TABLE_1 states = nullptr;
std::vector<uint32_t> first_of;
std::vector<uint32_t> end_of;
std::vector<TableModelTransition> transitions;
std::unordered_map<std::string, uint32_t> label_classes;  // by the label block's bytes
std::vector<std::string> label_blocks;                    // by class
std::vector<Kind> label_kinds;
uint32_t unexpanded = 0;
uint32_t first_exploration_limit = kEagerStates;
void* label_block = nullptr;
void* target_block = nullptr;

ut_gates input_gates = nullptr;
ut_gates output_gates = nullptr;

Kind kind_of_label(CAESAR_TYPE_LABEL label) {
  if (!CAESAR_VISIBLE_LABEL(label)) return Kind::internal;
  ut_gate gate = UT_External(mknocasestring(CAESAR_GATE_LABEL(label)));
  // Output gates first, as the engine gives events their channels.
  if (isin_ut_gates(gate, output_gates)) return Kind::output;
  if (isin_ut_gates(gate, input_gates)) return Kind::input;
  return Kind::unoffered;
}

/// An empty view; the version goes on counting.
void reset_view() {
  uint64_t version = view.version;
  view = detail::View{};
  view.version = version + 1;
}

void refresh_view() {
  view.first = first_of.data();
  view.end = end_of.data();
  view.transitions = transitions.data();
  view.label_kind = label_kinds.data();
  view.state_count = static_cast<uint32_t>(first_of.size());
  view.transition_end = static_cast<uint32_t>(transitions.size());
  ++view.version;
}

/// The id of the state in the put slot of the state table, added unexpanded
/// when new.
uint32_t put_state() {
  CAESAR_TYPE_INDEX_TABLE_1 index = 0;
  CAESAR_TYPE_POINTER stored = nullptr;
  if (!CAESAR_SEARCH_AND_PUT_TABLE_1(states, &index, &stored)) {
    first_of.push_back(kNone);
    end_of.push_back(kNone);
    ++unexpanded;
  }
  return static_cast<uint32_t>(index);
}

uint32_t label_class(CAESAR_TYPE_LABEL label) {
  std::string key(reinterpret_cast<const char*>(label), CAESAR_HINT_SIZE_LABEL);
  auto [entry, added] = label_classes.try_emplace(key, static_cast<uint32_t>(label_blocks.size()));
  if (added) {
    label_blocks.push_back(std::move(key));
    label_kinds.push_back(kind_of_label(label));
  }
  return entry->second;
}

void add_explored_transition(CAESAR_TYPE_STATE /*source*/, CAESAR_TYPE_LABEL label,
                             CAESAR_TYPE_STATE target) {
  uint32_t cls = label_class(label);
  copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(states), target);
  transitions.push_back({cls, put_state()});
}

void expand(uint32_t id) {
  CAESAR_TYPE_POINTER state = nullptr;
  CAESAR_RETRIEVE_I_B_TABLE_1(states, id, &state);
  first_of[id] = static_cast<uint32_t>(transitions.size());
  // Stored states never move, so the iterator may read this one while new
  // targets are appended to the table.
  CAESAR_ITERATE_STATE(static_cast<CAESAR_TYPE_STATE>(state),
                       static_cast<CAESAR_TYPE_LABEL>(label_block),
                       static_cast<CAESAR_TYPE_STATE>(target_block), add_explored_transition);
  end_of[id] = static_cast<uint32_t>(transitions.size());
  --unexpanded;
}

void open_table() {
  reset_view();
  view.table = true;
  view.first = table->first_transition;
  view.end = table->first_transition + 1;
  view.transitions = table->transitions;
  view.file_index = table->file_index;
  view.state_count = table->state_count;
  view.transition_end = table->first_transition[table->state_count];
  view.first_position = table->first_transition[0];
  view.initial = table->initial_state;
  label_kinds.clear();
  for (uint32_t n = 0; n < table->label_count; ++n) {
    uint32_t block[2] = {n, 0};  // a label block is the label number (and padding)
    label_kinds.push_back(kind_of_label(reinterpret_cast<CAESAR_TYPE_LABEL>(block)));
  }
  view.label_kind = label_kinds.data();
  ++view.version;
}

void open_explored() {
  states = create_state_table();
  if (states == nullptr) throw OutOfMemory("not enough memory for the model's state table");
  label_block = emalloc(CAESAR_HINT_SIZE_LABEL < 8 ? 8 : CAESAR_HINT_SIZE_LABEL);
  target_block = emalloc(CAESAR_HINT_SIZE_STATE);
  CAESAR_START_STATE(static_cast<CAESAR_TYPE_STATE>(CAESAR_PUT_BASE_TABLE_1(states)));
  put_state();
  // Ids are handed out as states are found, so expanding them in id order is
  // a breadth-first exploration.
  for (uint32_t id = 0; id < first_of.size() && id < first_exploration_limit; ++id) expand(id);
  reset_view();
  refresh_view();
}

}  // namespace

void open(ut_gates inputs, ut_gates outputs) {
  close();
  input_gates = inputs;
  output_gates = outputs;
  table = model_transition_table();
  if (table != nullptr) {
    open_table();
  } else {
    open_explored();
  }
}

void close() {
  if (states != nullptr) CAESAR_DELETE_TABLE_1(&states);
  first_of.clear();
  end_of.clear();
  transitions.clear();
  label_classes.clear();
  label_blocks.clear();
  label_kinds.clear();
  unexpanded = 0;
  free(label_block);
  free(target_block);
  label_block = nullptr;
  target_block = nullptr;
  table = nullptr;
  reset_view();
  input_gates = nullptr;
  output_gates = nullptr;
}

void set_first_exploration_limit(uint32_t states) {
  first_exploration_limit = states;
}

bool complete() {
  return table != nullptr || unexpanded == 0;
}

namespace detail {

uint32_t id_of_explored(CAESAR_TYPE_STATE state) {
  copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(states), state);
  uint32_t id = put_state();
  if (first_of[id] == kNone) {
    expand(id);
    refresh_view();
  }
  return id;
}

}  // namespace detail

uint32_t stable_id(uint32_t transition) {
  if (view.file_index != nullptr) return view.file_index[transition];
  return transition - view.first_position;
}

std::string label_text(uint32_t transition) {
  uint32_t label = view.transitions[transition].label;
  if (table != nullptr) return table->labels[label];
  return CAESAR_STRING_LABEL(
      reinterpret_cast<CAESAR_TYPE_LABEL>(const_cast<char*>(label_blocks[label].data())));
}

}  // namespace model_graph
