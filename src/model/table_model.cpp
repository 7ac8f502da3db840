#include "model/table_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/graph_common.h"
#include "model/transition_table.h"

const CAESAR_TYPE_NATURAL CAESAR_HINT_SIZE_STATE = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_HASH_SIZE_STATE = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_ALIGNMENT_STATE = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_SIZE_LABEL = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_HASH_SIZE_LABEL = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_ALIGNMENT_LABEL = 4;

namespace {

char compiler_name[] = "TABLE_MODEL";

constinit const TableModel* installed = nullptr;

// Per-label tables, indexed by label number, computed once at installation.
struct LabelTables {
  std::vector<CAESAR_TYPE_BOOLEAN> visible;
  std::vector<char*> gate;         // into gate_text
  std::vector<char*> hidden_gate;  // the gate of an internal label, else null
  std::vector<CAESAR_TYPE_NATURAL> unique_gate;
  std::vector<CAESAR_TYPE_NATURAL> cardinal;
  std::vector<CAESAR_TYPE_NATURAL> rank;
  std::vector<char> gate_text;  // each distinct gate spelling once, NUL-terminated
};
// Constant-initialised, so a generated module may install its table from a
// static constructor in any order of initialisation.
constinit LabelTables tables;

// A malformed table is a fault of whoever built it (the model writer, or the
// reader behind --model, which check what they read): an invariant, not the
// input's doing. Report it and stop before an iteration reads outside the
// arrays.
[[noreturn]] void reject(const char* problem, const char* what, uint32_t number) {
  std::fflush(stdout);
  std::fprintf(stderr, "table model: %s (%s %u)\n", problem, what, number);
  std::exit(1);
}

void check(const TableModel& model) {
  if (model.state_count == 0) reject("a table needs at least one state", "state count", 0);
  if (model.initial_state >= model.state_count) {
    reject("the initial state is not below the state count", "initial state", model.initial_state);
  }
  if (model.first_transition == nullptr) {
    reject("the transition index is missing", "state count", model.state_count);
  }
  for (uint32_t s = 0; s < model.state_count; ++s) {
    if (model.first_transition[s] > model.first_transition[s + 1]) {
      reject("the transitions of a state end before they begin", "state", s);
    }
  }
  const uint32_t end = model.first_transition[model.state_count];
  if (end > model.first_transition[0] && model.transitions == nullptr) {
    reject("the transitions are missing", "transition count", end);
  }
  for (uint32_t i = model.first_transition[0]; i < end; ++i) {
    if (model.transitions[i].target >= model.state_count) {
      reject("a transition leads to a state beyond the state count", "transition", i);
    }
    if (model.transitions[i].label >= model.label_count) {
      reject("a transition has a label beyond the label count", "transition", i);
    }
  }
  if (model.file_index != nullptr) {
    // Each place in the file once: coverage reports name transitions by it.
    const uint32_t first = model.first_transition[0];
    std::vector<bool> seen(end - first, false);
    for (uint32_t i = first; i < end; ++i) {
      const uint32_t place = model.file_index[i];
      if (place >= end - first || seen[place]) {
        reject("a transition's file index is out of range or repeated", "transition", i);
      }
      seen[place] = true;
    }
  }
  if (model.label_count > 0 && model.labels == nullptr) {
    reject("the label texts are missing", "label count", model.label_count);
  }
  for (uint32_t n = 0; n < model.label_count; ++n) {
    if (model.labels[n] == nullptr) reject("a label has no text", "label", n);
  }
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

struct NoCaseHash {
  std::size_t operator()(std::string_view text) const {
    std::size_t h = 14695981039346656037ull;
    for (char c : text) h = (h ^ static_cast<unsigned char>(lower(c))) * 1099511628211ull;
    return h;
  }
};

struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return equal_ignoring_case(a, b);
  }
};

// The leading gate name: from the first non-blank character up to a blank, an
// offer mark or the end.
std::string_view gate_of(const char* text) {
  while (is_blank(*text)) ++text;
  const char* end = text;
  while (*end != '\0' && !is_blank(*end) && *end != '!' && *end != '?') ++end;
  return {text, static_cast<std::size_t>(end - text)};
}

// Offers begin with "!" or "?", which occur in no other token of the event
// notation; comments "(* ... *)" are skipped.
CAESAR_TYPE_NATURAL offers_in(const char* text) {
  CAESAR_TYPE_NATURAL offers = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (c[0] == '(' && c[1] == '*') {
      const char* close = std::strstr(c + 2, "*)");
      if (close == nullptr) break;  // an unclosed comment runs to the end
      c = close + 1;
    } else if (*c == '!' || *c == '?') {
      ++offers;
    }
  }
  return offers;
}

bool is_internal_gate(std::string_view gate) {
  return equal_ignoring_case(gate, "i") || equal_ignoring_case(gate, "tau");
}

void compute_label_tables(const TableModel& model) {
  const uint32_t count = model.label_count;
  tables = LabelTables{};
  tables.visible.resize(count);
  tables.unique_gate.resize(count);
  tables.cardinal.resize(count);
  tables.rank.resize(count);

  struct GateClass {
    CAESAR_TYPE_NATURAL first_label;
    std::size_t id;  // order of first appearance
  };
  std::unordered_map<std::string_view, GateClass, NoCaseHash, NoCaseEqual> classes;
  std::unordered_map<std::string_view, std::size_t> spellings;  // offset into gate_text
  std::vector<std::string_view> class_names;
  std::vector<std::size_t> class_of(count);
  std::vector<std::size_t> spelling_of(count);
  for (uint32_t n = 0; n < count; ++n) {
    std::string_view gate = gate_of(model.labels[n]);
    auto [cls, new_class] = classes.try_emplace(gate, GateClass{n, class_names.size()});
    if (new_class) class_names.push_back(gate);
    auto [spelling, new_spelling] = spellings.try_emplace(gate, tables.gate_text.size());
    if (new_spelling) {
      tables.gate_text.insert(tables.gate_text.end(), gate.begin(), gate.end());
      tables.gate_text.push_back('\0');
    }
    class_of[n] = cls->second.id;
    spelling_of[n] = spelling->second;
    tables.unique_gate[n] = cls->second.first_label;
    tables.visible[n] = is_internal_gate(gate) ? 0 : 1;
    tables.cardinal[n] = offers_in(model.labels[n]);
  }

  // Ranks follow the gates' alphabetical order, letter case ignored, from 1.
  std::vector<std::size_t> by_name(class_names.size());
  for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  std::sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
    return std::lexicographical_compare(
        class_names[a].begin(), class_names[a].end(), class_names[b].begin(), class_names[b].end(),
        [](char x, char y) {
          return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
        });
  });
  std::vector<CAESAR_TYPE_NATURAL> rank_of_class(class_names.size());
  for (std::size_t r = 0; r < by_name.size(); ++r) {
    rank_of_class[by_name[r]] = static_cast<CAESAR_TYPE_NATURAL>(r + 1);
  }

  tables.gate.resize(count);
  tables.hidden_gate.resize(count);
  for (uint32_t n = 0; n < count; ++n) {
    tables.rank[n] = rank_of_class[class_of[n]];
    tables.gate[n] = tables.gate_text.data() + spelling_of[n];
    tables.hidden_gate[n] = tables.visible[n] ? nullptr : tables.gate[n];
  }
}

uint32_t state_number(CAESAR_TYPE_STATE s) {
  uint32_t number;
  std::memcpy(&number, s, sizeof number);
  return number;
}

void set_state(CAESAR_TYPE_STATE s, uint32_t number) {
  std::memset(s, 0, CAESAR_HINT_SIZE_STATE);
  std::memcpy(s, &number, sizeof number);
}

}  // namespace

void table_model_install(const TableModel* model) {
  if (model == nullptr) {
    installed = nullptr;
    tables = LabelTables{};
    return;
  }
  check(*model);
  compute_label_tables(*model);
  installed = model;
}

const TableModel* model_transition_table() {
  return installed;
}

// ---- Identification and life cycle ----

CAESAR_TYPE_STRING CAESAR_GRAPH_COMPILER(void) {
  return compiler_name;
}

CAESAR_TYPE_VERSION CAESAR_GRAPH_VERSION(void) {
  return 1.0;
}

void CAESAR_INIT_GRAPH(void) {
  if (installed == nullptr) {
    // A program linked with this model installs its table first: an invariant.
    std::fflush(stdout);
    std::fputs("table model: no transition table installed\n", stderr);
    std::exit(1);
  }
  model_init_graph();
}

// ---- States ----

void CAESAR_START_STATE(CAESAR_TYPE_STATE s) {
  set_state(s, installed->initial_state);
}

void CAESAR_PRINT_STATE_HEADER(CAESAR_TYPE_FILE f) {
  std::fputs("\t state number\n", f);
}

void CAESAR_PRINT_MARKING(CAESAR_TYPE_FILE f, CAESAR_TYPE_STATE s) {
  std::fprintf(f, "%u ", state_number(s));
}

void CAESAR_DELTA_STATE(CAESAR_TYPE_FILE f, CAESAR_TYPE_STATE s1, CAESAR_TYPE_STATE s2) {
  uint32_t before = state_number(s1);
  uint32_t after = state_number(s2);
  if (before == after) {
    std::fputs("{} ", f);
  } else {
    std::fprintf(f, "{%u -> %u} ", before, after);
  }
}

CAESAR_TYPE_NATURAL CAESAR_PLACE(CAESAR_TYPE_STATE, CAESAR_TYPE_NATURAL) {
  return 0xFFFF;  // a transition table has no net units
}

// ---- Labels ----

CAESAR_TYPE_BOOLEAN CAESAR_VISIBLE_LABEL(CAESAR_TYPE_LABEL l) {
  return tables.visible[model_label_number(l)];
}

CAESAR_TYPE_STRING CAESAR_GATE_LABEL(CAESAR_TYPE_LABEL l) {
  return tables.gate[model_label_number(l)];
}

CAESAR_TYPE_NATURAL CAESAR_CARDINAL_LABEL(CAESAR_TYPE_LABEL l) {
  return tables.cardinal[model_label_number(l)];
}

CAESAR_TYPE_NATURAL CAESAR_RANK_LABEL(CAESAR_TYPE_LABEL l) {
  return tables.rank[model_label_number(l)];
}

CAESAR_TYPE_BOOLEAN CAESAR_COMPARE_LABEL(CAESAR_TYPE_LABEL l1, CAESAR_TYPE_LABEL l2) {
  // Every offer profile is 0 here, so labels are equal exactly when their gates are.
  return tables.unique_gate[model_label_number(l1)] == tables.unique_gate[model_label_number(l2)];
}

CAESAR_TYPE_NATURAL CAESAR_HASH_LABEL(CAESAR_TYPE_LABEL l, CAESAR_TYPE_NATURAL m) {
  CAESAR_TYPE_NATURAL hash = 13u * tables.unique_gate[model_label_number(l)];
  return m == 0 ? hash : hash % m;
}

void CAESAR_PRINT_LABEL(CAESAR_TYPE_FILE f, CAESAR_TYPE_LABEL l) {
  std::fprintf(f, "%s", installed->labels[model_label_number(l)]);
}

CAESAR_TYPE_STRING CAESAR_INFORMATION_LABEL(CAESAR_TYPE_LABEL l) {
  CAESAR_TYPE_NATURAL n = model_label_number(l);
  return model_information_label(n, tables.hidden_gate[n]);
}

// ---- Transitions ----

void CAESAR_ITERATE_STATE(CAESAR_TYPE_STATE s1, CAESAR_TYPE_LABEL l, CAESAR_TYPE_STATE s2,
                          CAESAR_TYPE_LOOP loop) {
  if (installed == nullptr) return;
  uint32_t source = state_number(s1);
  if (source >= installed->state_count) return;  // no such state: no transitions
  const TableModelTransition* transitions = installed->transitions;
  const uint32_t end = installed->first_transition[source + 1];
  for (uint32_t i = installed->first_transition[source]; i < end; ++i) {
    // Label and state blocks are exactly one number each here, so each is
    // filled with one store (the engine's callback runs once per transition).
    static_assert(sizeof transitions[i].label == 4 && sizeof transitions[i].target == 4);
    std::memcpy(l, &transitions[i].label, sizeof transitions[i].label);
    std::memcpy(s2, &transitions[i].target, sizeof transitions[i].target);
    loop(s1, l, s2);
  }
}
