#include "model/model_switch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "caesar/caesar_graph.h"
#include "model/table_model.h"
#include "model/transition_table.h"

// The two modules under their prefixed names.
#define MODEL_MODULE_SYMBOL(name)       \
  extern decltype(name) builtin_##name; \
  extern decltype(name) loaded_##name;
#include "model/module_symbols.def"
#undef MODEL_MODULE_SYMBOL

void loaded_table_model_install(const TableModel* model);

// Large enough for either module: the example's state is 1 byte, a table's 4;
// both labels are 4 bytes. Checked when the graph is initialised.
const CAESAR_TYPE_NATURAL CAESAR_HINT_SIZE_STATE = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_HASH_SIZE_STATE = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_ALIGNMENT_STATE = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_SIZE_LABEL = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_HASH_SIZE_LABEL = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_ALIGNMENT_LABEL = 4;

namespace {

constinit bool serve_table = false;

// The call goes to the installed table, or to the example.
#define FORWARD(name, ...) (serve_table ? loaded_##name(__VA_ARGS__) : builtin_##name(__VA_ARGS__))

// The modules are built together: a mismatch is a fault of the build.
[[noreturn]] void size_mismatch(const char* module) {
  std::fflush(stdout);
  std::fprintf(stderr, "model switch: the %s module's states or labels do not fit its blocks\n",
               module);
  std::exit(1);
}

void check_sizes() {
  if (builtin_CAESAR_HINT_SIZE_STATE > CAESAR_HINT_SIZE_STATE ||
      builtin_CAESAR_HINT_HASH_SIZE_STATE > CAESAR_HINT_HASH_SIZE_STATE ||
      builtin_CAESAR_HINT_SIZE_LABEL != CAESAR_HINT_SIZE_LABEL) {
    size_mismatch("built-in");
  }
  if (loaded_CAESAR_HINT_SIZE_STATE != CAESAR_HINT_SIZE_STATE ||
      loaded_CAESAR_HINT_HASH_SIZE_STATE != CAESAR_HINT_HASH_SIZE_STATE ||
      loaded_CAESAR_HINT_SIZE_LABEL != CAESAR_HINT_SIZE_LABEL) {
    size_mismatch("table");
  }
}

}  // namespace

bool model_switch_serves_table() {
  return serve_table;
}

void table_model_install(const TableModel* model) {
  loaded_table_model_install(model);
  serve_table = model != nullptr;
}

// ---- Identification and life cycle ----

CAESAR_TYPE_STRING CAESAR_GRAPH_COMPILER(void) {
  return FORWARD(CAESAR_GRAPH_COMPILER);
}

CAESAR_TYPE_VERSION CAESAR_GRAPH_VERSION(void) {
  return FORWARD(CAESAR_GRAPH_VERSION);
}

void CAESAR_INIT_GRAPH(void) {
  check_sizes();
  FORWARD(CAESAR_INIT_GRAPH);
}

// ---- States ----

void CAESAR_START_STATE(CAESAR_TYPE_STATE s) {
  // The example writes its one byte; the padding must be zero for equal
  // states to compare and hash equal.
  if (!serve_table) std::memset(s, 0, CAESAR_HINT_SIZE_STATE);
  FORWARD(CAESAR_START_STATE, s);
}

void CAESAR_PRINT_STATE_HEADER(CAESAR_TYPE_FILE f) {
  FORWARD(CAESAR_PRINT_STATE_HEADER, f);
}

void CAESAR_PRINT_MARKING(CAESAR_TYPE_FILE f, CAESAR_TYPE_STATE s) {
  FORWARD(CAESAR_PRINT_MARKING, f, s);
}

void CAESAR_DELTA_STATE(CAESAR_TYPE_FILE f, CAESAR_TYPE_STATE s1, CAESAR_TYPE_STATE s2) {
  FORWARD(CAESAR_DELTA_STATE, f, s1, s2);
}

CAESAR_TYPE_NATURAL CAESAR_PLACE(CAESAR_TYPE_STATE s, CAESAR_TYPE_NATURAL unit) {
  return FORWARD(CAESAR_PLACE, s, unit);
}

// ---- Labels ----

CAESAR_TYPE_BOOLEAN CAESAR_VISIBLE_LABEL(CAESAR_TYPE_LABEL l) {
  return FORWARD(CAESAR_VISIBLE_LABEL, l);
}

CAESAR_TYPE_STRING CAESAR_GATE_LABEL(CAESAR_TYPE_LABEL l) {
  return FORWARD(CAESAR_GATE_LABEL, l);
}

CAESAR_TYPE_NATURAL CAESAR_CARDINAL_LABEL(CAESAR_TYPE_LABEL l) {
  return FORWARD(CAESAR_CARDINAL_LABEL, l);
}

CAESAR_TYPE_NATURAL CAESAR_RANK_LABEL(CAESAR_TYPE_LABEL l) {
  return FORWARD(CAESAR_RANK_LABEL, l);
}

CAESAR_TYPE_BOOLEAN CAESAR_COMPARE_LABEL(CAESAR_TYPE_LABEL l1, CAESAR_TYPE_LABEL l2) {
  return FORWARD(CAESAR_COMPARE_LABEL, l1, l2);
}

CAESAR_TYPE_NATURAL CAESAR_HASH_LABEL(CAESAR_TYPE_LABEL l, CAESAR_TYPE_NATURAL m) {
  return FORWARD(CAESAR_HASH_LABEL, l, m);
}

void CAESAR_PRINT_LABEL(CAESAR_TYPE_FILE f, CAESAR_TYPE_LABEL l) {
  FORWARD(CAESAR_PRINT_LABEL, f, l);
}

CAESAR_TYPE_STRING CAESAR_INFORMATION_LABEL(CAESAR_TYPE_LABEL l) {
  return FORWARD(CAESAR_INFORMATION_LABEL, l);
}

// ---- Transitions ----

void CAESAR_ITERATE_STATE(CAESAR_TYPE_STATE s1, CAESAR_TYPE_LABEL l, CAESAR_TYPE_STATE s2,
                          CAESAR_TYPE_LOOP loop) {
  // The example fills only the first byte of each successor; the rest of the
  // block stays zero from here.
  if (!serve_table) std::memset(s2, 0, CAESAR_HINT_SIZE_STATE);
  FORWARD(CAESAR_ITERATE_STATE, s1, l, s2, loop);
}

const TableModel* model_transition_table() {
  return FORWARD(model_transition_table);
}
