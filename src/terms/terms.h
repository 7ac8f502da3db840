// Terms: the immutable tree values that every part of primer passes around.
//
// A phylum is a term type; its operators are its constructors. Shared operators
// return one node per distinct operator-and-sons, so equality of shared terms is
// pointer identity and a shared node can carry state in its attributes. Fresh
// operators make a new node on every call; singletons exist once.
//
// The phyla and operators are listed once, in terms/phyla.def.
#pragma once

#include <cstddef>
#include <new>

enum enum_phyla {
  phylum_none = 0,
#define PHYLUM(name) phylum_##name,
#define STR(op, ph)
#define OP0(op, ph, st)
#define OP1(op, ph, st, p1, f1)
#define OP2(op, ph, st, p1, f1, p2, f2)
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2
  phylum_voidptr,  // not a node: a pointer to memory outside the term world
  phylum_int,      // not a node: held by value
  kc_last_phylum
};

enum enum_operators {
  sel_none = 0,
#define PHYLUM(name)
#define STR(op, ph) sel_##op,
#define OP0(op, ph, st) sel_##op,
#define OP1(op, ph, st, p1, f1) sel_##op,
#define OP2(op, ph, st, p1, f1, p2, f2) sel_##op,
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2
  kc_last_operator
};

enum kc_storage_class { kc_shared, kc_singleton, kc_fresh };

/// Every node starts with its operator.
struct kc_node {
  enum_operators prod_sel;
};

#define PHYLUM(name) typedef struct impl_##name* name;
#define STR(op, ph)
#define OP0(op, ph, st)
#define OP1(op, ph, st, p1, f1)
#define OP2(op, ph, st, p1, f1, p2, f2)
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2
typedef void* voidptr;
struct ut_successors;  // the engine's successor states of a menu event (engine/successors.h)

// Node layouts: the sons of every operator of the phylum, then its attributes.
struct impl_casestring : kc_node {
  char* name;
};
struct impl_nocasestring : kc_node {
  char* name;  // in the letter case of the call that first made the node
};
struct impl_ut_in_out_put_t : kc_node {};
struct impl_ut_sug_in_out_put_t : kc_node {};
struct impl_ut_channel : kc_node {
  casestring casestring_1 = nullptr;
  ut_in_out_put_t iokind = nullptr;  // direction; unset for an unknown channel name
  ut_event susp = nullptr;           // suspension event of the channel
};
struct impl_ut_channels : kc_node {
  ut_channel ut_channel_1 = nullptr;
  ut_channels ut_channels_1 = nullptr;
};
struct impl_ut_events : kc_node {
  ut_event ut_event_1 = nullptr;
  ut_events ut_events_1 = nullptr;
};
struct impl_ut_event : kc_node {
  ut_gate ut_gate_1 = nullptr;
  ut_experiments ut_experiments_1 = nullptr;
  ut_successors* dest = nullptr;   // successor states while the event is in the menu
  ut_in_out_put_t kind = nullptr;  // direction, taken from the channel
  bool is_delta_event = false;     // true while the event is some channel's suspension event
  ut_channel chan = nullptr;       // the channel the event belongs to
};
struct impl_ut_gate : kc_node {
  nocasestring nocasestring_1 = nullptr;
};
struct impl_ut_experiments : kc_node {
  ut_experiment ut_experiment_1 = nullptr;
  ut_experiments ut_experiments_1 = nullptr;
};
struct impl_ut_experiment : kc_node {
  ut_term ut_term_1 = nullptr;
};
struct impl_ut_term : kc_node {
  nocasestring nocasestring_1 = nullptr;
  ut_terms ut_terms_1 = nullptr;
};
struct impl_ut_terms : kc_node {
  ut_term ut_term_1 = nullptr;
  ut_terms ut_terms_1 = nullptr;
};
struct impl_ut_gates : kc_node {
  ut_gate ut_gate_1 = nullptr;
  ut_gates ut_gates_1 = nullptr;
};
struct impl_ut_strategy : kc_node {
  const char* representation = nullptr;  // "ioco", "traces" or "sim"
};
struct impl_ut_strategies : kc_node {
  ut_strategy ut_strategy_1 = nullptr;
  ut_strategies ut_strategies_1 = nullptr;
};
struct impl_ut_event_option : kc_node {
  ut_event ut_event_1 = nullptr;
};
struct impl_ut_channel_option : kc_node {
  ut_channel ut_channel_1 = nullptr;
};
struct impl_main_command : kc_node {
  ut_channel_option ut_channel_option_1 = nullptr;
  ut_sug_in_out_put_t ut_sug_in_out_put_t_1 = nullptr;
  ut_event_option ut_event_option_1 = nullptr;
  ut_event ut_event_1 = nullptr;
  casestring casestring_1 = nullptr;
  casestring casestring_2 = nullptr;
  unsigned share_part = 0;   // C_Guide: the share aimed at first,
  unsigned share_count = 1;  // as part of so many (1: no share)
  bool share_given = false;  // C_Coverage(Detail, Checked): share_part/share_count asked about
  int share_split = 0;       // C_Guide, C_Coverage(...): how the share is cut (GuideShare::Split)
  unsigned long long share_budget =
      0;                     // C_Guide, C_Coverage(...): the test's steps, for split=walk
  int check = 0;             // C_Guide, C_CoverageChecked: target checks (1 pending, 2 open
                             // ones too, 3 in rounds)
  bool check_defer = false;  // C_Guide: checks deferred (see ut_guide_checked)
};
struct impl_command : kc_node {
  nocasestring nocasestring_1 = nullptr;
};
struct impl_main_answer : kc_node {
  ut_channels ut_channels_1 = nullptr;
  ut_channel ut_channel_1 = nullptr;
  answer_status answer_status_1 = nullptr;
  ut_events ut_events_1 = nullptr;
  answer_yes_no answer_yes_no_1 = nullptr;
};
struct impl_answer_status : kc_node {
  ut_event ut_event_1 = nullptr;
};
struct impl_answer_yes_no : kc_node {};
struct impl_global_detect_delta : kc_node {
  ut_channel ut_channel_1 = nullptr;
  bool detect_delta = false;  // quiescence on this channel is observable
};
struct impl_lotos_states : kc_node {
  voidptr voidptr_1 = nullptr;
  lotos_states lotos_states_1 = nullptr;
};
struct impl_global_add_delta : kc_node {
  ut_channel ut_channel_1 = nullptr;
  bool add_delta = false;  // scratch of one state's expansion
};
struct impl_global_previous_was_delta : kc_node {
  ut_channel ut_channel_1 = nullptr;
  bool was_delta = false;  // quiescence was observed since the last ordinary step
};
struct impl_superid : kc_node {
  casestring casestring_1 = nullptr;
  int nr = -1;  // superstate number; -1 until one is given
};

// ---- Type tables ----------------------------------------------------------

struct KC_OPERATOR_INFO {
  const char* name;
  int no_sons;
  enum_phyla subphylum[2];
  kc_storage_class storage;
  enum_phyla phylum;
};
struct KC_PHYLUM_INFO {
  const char* name;
  enum_operators first_operator;
  enum_operators last_operator;
  kc_storage_class storage;
};
extern const KC_OPERATOR_INFO operator_info[kc_last_operator];
extern const KC_PHYLUM_INFO phylum_info[kc_last_phylum];

/// The operator's name, or a new text "Internal Error: unknown operator number: %d".
const char* kc_operatorname_or_error(int op);
/// The phylum's name, or a new text "Internal Error: unknown phylum number: %d".
const char* kc_phylumname_or_error(int ph);

// ---- Constructors -----------------------------------------------------------
// One per operator, named after it. Sons are checked: none may be null and each
// must be of its phylum (internal error report otherwise).

#define PHYLUM(name)
#define STR(op, ph)
#define OP0(op, ph, st) ph op();
#define OP1(op, ph, st, p1, f1) ph op(p1 f1);
#define OP2(op, ph, st, p1, f1, p2, f2) ph op(p1 f1, p2 f2);
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2

/// The casestring node for exactly this text (copied on first creation).
casestring mkcasestring(const char* text);
/// The nocasestring node for this text ignoring ASCII letter case; the first
/// call's spelling is kept.
nocasestring mknocasestring(const char* text);
/// 0 when equal ignoring ASCII case; else the first difference (a - b), or 1 if
/// only b ended, -1 if only a ended.
int kc_ci_strcmp(const char* a, const char* b);

// ---- Equality ---------------------------------------------------------------
// Same node: equal. Different operators, or two distinct shared nodes: unequal.
// Fresh nodes of one operator: equal when their sons are. Attributes are ignored.

#define PHYLUM(name) bool eq_##name(name a, name b);
#define STR(op, ph)
#define OP0(op, ph, st)
#define OP1(op, ph, st, p1, f1)
#define OP2(op, ph, st, p1, f1, p2, f2)
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2
bool eq_voidptr(voidptr a, voidptr b);

// ---- Node support -------------------------------------------------------------

/// Storage class of a node's operator.
kc_storage_class kc_storage_of(const kc_node* node);
/// Releases one node if its operator is fresh (its sons are left alone); shared
/// and singleton nodes are never released. Null is ignored.
void kc_free_fresh_node(kc_node* node);

// ---- Allocation -----------------------------------------------------------------

/// Memory ran short for what the input made big. Thrown up to the program's
/// main, which reports what() and ends the program; what() names the place.
class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;  // a literal
};

/// Never returns null: throws OutOfMemory("out of memory in emalloc").
void* emalloc(size_t size);
/// As emalloc, for realloc; what() names erealloc.
void* erealloc(void* block, size_t size);

// ---- List operations --------------------------------------------------------------

int length_ut_channels(ut_channels list);
int length_ut_events(ut_events list);
int length_ut_experiments(ut_experiments list);
int length_ut_gates(ut_gates list);
int length_lotos_states(lotos_states list);
int length_ut_terms(ut_terms list);
int length_ut_strategies(ut_strategies list);
/// Release the fresh cells of a list, not its elements.
void freelist_ut_events(ut_events list);
void freelist_lotos_states(lotos_states list);
void freelist_ut_channels(ut_channels list);
void freelist_ut_gates(ut_gates list);

// ---- Internal error reports -----------------------------------------------------
// Each flushes stdout, writes one "Internal Error: ..." line on stderr and aborts.

[[noreturn]] void kc_no_default_in_with(const char* func, int line, const char* file);
[[noreturn]] void kc_assertionFailed(const char* file, int line);
[[noreturn]] void kc_assertionNonNullFailed(const char* expr, const char* file, int line);
[[noreturn]] void kc_assertionOperatorInPhylumFailed(int op, const char* expr, const char* field,
                                                     const char* phylum, const char* file,
                                                     int line);
[[noreturn]] void kc_invalid_operator(const char* prefix, enum_phyla phylum, int line,
                                      const char* file, int op);

/// Checks that a node is present and of the given phylum.
void kc_assert_phylum(const void* node, enum_phyla phylum, const char* expr, const char* file,
                      int line);

#define KC_ASSERT(cond) ((cond) ? (void)0 : kc_assertionFailed(__FILE__, __LINE__))
#define KC_ASSERT_NONNULL(ptr) \
  ((ptr) != nullptr ? (void)0 : kc_assertionNonNullFailed(#ptr, __FILE__, __LINE__))
#define KC_NO_DEFAULT(func) kc_no_default_in_with(func, __LINE__, __FILE__)
