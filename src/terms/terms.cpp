// Term construction, sharing, equality, type tables and list operations.
#include "terms/terms.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- Type tables ------------------------------------------------------------

constexpr KC_OPERATOR_INFO operator_info[kc_last_operator] = {
    {"kc_no_operator", 0, {phylum_none, phylum_none}, kc_fresh, phylum_none},
#define PHYLUM(name)
#define STR(op, ph) {#op, 0, {phylum_none, phylum_none}, kc_shared, phylum_##ph},
#define OP0(op, ph, st) {#op, 0, {phylum_none, phylum_none}, kc_##st, phylum_##ph},
#define OP1(op, ph, st, p1, f1) {#op, 1, {phylum_##p1, phylum_none}, kc_##st, phylum_##ph},
#define OP2(op, ph, st, p1, f1, p2, f2) {#op, 2, {phylum_##p1, phylum_##p2}, kc_##st, phylum_##ph},
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2
};

namespace {

// Runs at compile time over operator_info, whose order is that of phyla.def. A phylum without
// operators yields sel_none. Together with last_operator_of this gives the range that
// kc_assert_phylum tests, so the operators of one phylum must stand next to each other in
// phyla.def.
constexpr enum_operators first_operator_of(enum_phyla ph) {
  for (int op = 1; op < kc_last_operator; ++op)
    if (operator_info[op].phylum == ph) return static_cast<enum_operators>(op);
  return sel_none;
}

constexpr enum_operators last_operator_of(enum_phyla ph) {
  enum_operators last = sel_none;
  for (int op = 1; op < kc_last_operator; ++op)
    if (operator_info[op].phylum == ph) last = static_cast<enum_operators>(op);
  return last;
}

// A phylum is shared when any of its operators is; singleton when all are.
constexpr kc_storage_class storage_of_phylum(enum_phyla ph) {
  // One shared operator settles the answer at once. A mix of singleton and fresh operators gives
  // kc_fresh, and a phylum with no operators keeps the initial true and counts as singleton.
  bool all_singleton = true;
  for (int op = 1; op < kc_last_operator; ++op) {
    if (operator_info[op].phylum != ph) continue;
    if (operator_info[op].storage == kc_shared) return kc_shared;
    if (operator_info[op].storage != kc_singleton) all_singleton = false;
  }
  return all_singleton ? kc_singleton : kc_fresh;
}

}  // namespace

constexpr KC_PHYLUM_INFO phylum_info[kc_last_phylum] = {
    {"kc_no_phylum", sel_none, sel_none, kc_fresh},
#define PHYLUM(name)                                                         \
  {#name, first_operator_of(phylum_##name), last_operator_of(phylum_##name), \
   storage_of_phylum(phylum_##name)},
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
    {"voidptr", sel_none, sel_none, kc_fresh},
    {"int", sel_none, sel_none, kc_fresh},
};

// These two checks pin the ends of two computed ranges, so a reordering of phyla.def that moves
// either operator from its place stops the build.
static_assert(phylum_info[phylum_ut_event].first_operator == sel_UT_Event);
static_assert(phylum_info[phylum_main_command].last_operator == sel_C_CoverageChecked);

namespace {

// Both sel_none and kc_last_operator are refused: the first is the table's placeholder row, the
// second lies one past its end.
bool valid_operator(int op) {
  return op > sel_none && op < kc_last_operator;
}
bool valid_phylum(int ph) {
  return ph > phylum_none && ph < kc_last_phylum;
}

// The text is a new block from emalloc, unlike the table literals returned for valid numbers. 64
// bytes are enough for both callers: the longer message takes 41 characters, a negative int at
// most 11, and the terminator one.
char* format_number(const char* format, int n) {
  char* text = static_cast<char*>(emalloc(64));
  snprintf(text, 64, format, n);
  return text;
}

}  // namespace

const char* kc_operatorname_or_error(int op) {
  if (valid_operator(op)) return operator_info[op].name;
  return format_number("Internal Error: unknown operator number: %d", op);
}

const char* kc_phylumname_or_error(int ph) {
  if (valid_phylum(ph)) return phylum_info[ph].name;
  return format_number("Internal Error: unknown phylum number: %d", ph);
}

// ---- Allocation -------------------------------------------------------------

void* emalloc(size_t size) {
  // malloc(0) may return null without a shortage, so an empty request asks for one byte and null
  // keeps its single meaning of failure.
  void* block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw OutOfMemory("out of memory in emalloc");
  return block;
}

void* erealloc(void* block, size_t size) {
  // A size of zero is raised to one because realloc to zero may release the block. When realloc
  // fails the old block is untouched, so the caller still owns it after the exception.
  void* moved = realloc(block, size == 0 ? 1 : size);
  if (moved == nullptr) throw OutOfMemory("out of memory in erealloc");
  return moved;
}

// ---- Internal error reports ---------------------------------------------------
// Broken invariants of the program itself, never the input's fault: the
// report names the place, and the program aborts.

[[noreturn]] static void report_and_abort() {
  // abort need not flush open streams, so the report is pushed out first.
  fflush(stderr);
  abort();
}

// stdout is flushed before the report is written, here and in the other report functions, so that
// ordinary output printed earlier appears ahead of the error when both streams go to the same
// place.
void kc_no_default_in_with(const char* func, int line, const char* file) {
  fflush(stdout);
  fprintf(stderr, "Internal Error: no default action defined in function %s at %s:%d\n", func, file,
          line);
  report_and_abort();
}

void kc_assertionFailed(const char* file, int line) {
  fflush(stdout);
  fprintf(stderr, "Internal Error: Assertion failed at %s:%d\n", file, line);
  report_and_abort();
}

void kc_assertionNonNullFailed(const char* expr, const char* file, int line) {
  fflush(stdout);
  fprintf(stderr, "Internal Error: Assertion failed at %s:%d: pointer %s is NULL\n", file, line,
          expr);
  report_and_abort();
}

void kc_assertionOperatorInPhylumFailed(int op, const char* expr, const char* field,
                                        const char* phylum, const char* file, int line) {
  fflush(stdout);
  // Only a valid number may index operator_info, and through it phylum_info, to tell which phylum
  // the node really belongs to. Any other value is printed as a bare number.
  if (valid_operator(op)) {
    fprintf(stderr,
            "Internal Error: Assertion failed at %s:%d: illegal value for (%s) %s%s: %s (%d) is a "
            "value of %s\n",
            file, line, phylum, expr, field, operator_info[op].name, op,
            phylum_info[operator_info[op].phylum].name);
  } else {
    fprintf(stderr,
            "Internal Error: Assertion failed at %s:%d: illegal value for (%s) %s%s: %d not a "
            "valid operator\n",
            file, line, phylum, expr, field, op);
  }
  report_and_abort();
}

void kc_invalid_operator(const char* prefix, enum_phyla phylum, int line, const char* file,
                         int op) {
  fflush(stdout);
  fprintf(stderr, "Internal Error: invalid operator code in %s%s at %s:%d: %s\n", prefix,
          kc_phylumname_or_error(phylum), file, line, kc_operatorname_or_error(op));
  report_and_abort();
}

// Null is ruled out before prod_sel is read. The phylum test is then a simple range check: with
// operators 5 to 7 in a phylum, a node with 6 passes and one with 8 is reported. Neither report
// function returns, so a normal return means the node fits.
void kc_assert_phylum(const void* node, enum_phyla phylum, const char* expr, const char* file,
                      int line) {
  if (node == nullptr) kc_assertionNonNullFailed(expr, file, line);
  int op = static_cast<const kc_node*>(node)->prod_sel;
  const KC_PHYLUM_INFO& info = phylum_info[phylum];
  if (op < info.first_operator || op > info.last_operator)
    kc_assertionOperatorInPhylumFailed(op, expr, "->prod_sel", info.name, file, line);
}

// ---- Memory for shared nodes --------------------------------------------------
// Shared nodes and their texts are never released, so they are carved from large
// blocks instead of being allocated one by one.

namespace {

constexpr size_t kArenaBlock = 64 * 1024;
char* arena_next = nullptr;
size_t arena_left = 0;

// Sizes are rounded up to the strictest standard alignment, which keeps arena_next aligned for the
// next caller: with an alignment of 16, a request for 20 bytes takes 32. Nothing handed out here
// may be passed to free, since it usually lies inside a larger block.
void* arena_alloc(size_t size) {
  size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  if (size > arena_left) {
    // A request above 16 KiB that does not fit gets a block of exactly its size; others start a
    // new 64 KiB block. In both cases the rest of the previous block is given up, because only one
    // block is current at a time.
    size_t block = size > kArenaBlock / 4 ? size : kArenaBlock;
    arena_next = static_cast<char*>(emalloc(block));
    arena_left = block;
  }
  void* result = arena_next;
  arena_next += size;
  arena_left -= size;
  return result;
}

// ---- The sharing table --------------------------------------------------------
// One open-addressing table for every shared operator and both string phyla.
// A node entry is keyed by its operator and the identities of its sons.

struct Entry {
  // A null node marks an empty slot. String entries leave both sons null and are matched by their
  // text instead. The stored hash lets the table grow without rehashing and rejects most
  // mismatches before the full comparison.
  kc_node* node;
  const void* son1;
  const void* son2;
  uint32_t hash;
};

Entry* table = nullptr;
size_t table_size = 0;  // a power of two
// Entries are never removed, so this only rises, and a probe may stop at the first empty slot
// without missing a later match.
size_t table_used = 0;

// For "ab" the result is 97 * 75 + 98 = 7373, and with ignore_case "AB" gives the same. The
// folding must agree with kc_ci_strcmp, or two spellings of one name could start at different
// slots and get two nodes. The cast through signed char makes bytes above 127 hash alike whether
// plain char is signed or not.
uint32_t string_hash(const char* text, bool ignore_case) {
  uint32_t hash = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (ignore_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = hash * 75u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return hash;
}

// The table picks a slot from the low bits of the hash, while the low bits of aligned addresses
// hardly vary. The shifts and multiplications carry the differences in the high bits down to where
// they count.
uint32_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

// Sons enter by address, not by content, one after the other, so swapping them normally changes
// the hash. Addresses differ between runs, so neither the hash nor the table order may be relied
// on as stable output.
uint32_t node_hash(enum_operators op, const void* son1, const void* son2) {
  uint64_t h = static_cast<uint64_t>(op) * 0x9E3779B97F4A7C15ULL;
  h ^= reinterpret_cast<uintptr_t>(son1) + 0x7F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= reinterpret_cast<uintptr_t>(son2) + 0x9E3779B9ULL + (h << 6) + (h >> 2);
  return mix(h);
}

// The size starts at 1024 and doubles, staying a power of two as the index mask requires. Slot
// pointers obtained before a call are dangling after it, because the old array is freed.
void grow_table() {
  size_t new_size = table_size == 0 ? 1024 : table_size * 2;
  Entry* fresh = static_cast<Entry*>(emalloc(new_size * sizeof(Entry)));
  memset(fresh, 0, new_size * sizeof(Entry));
  for (size_t i = 0; i < table_size; ++i) {
    if (table[i].node == nullptr) continue;
    // Entries are already distinct, so each only needs the next empty slot. A hash of 1500 starts
    // at slot 476 in a table of 1024 and at slot 1500 once there are 2048.
    size_t j = table[i].hash & (new_size - 1);
    while (fresh[j].node != nullptr) j = (j + 1) & (new_size - 1);
    fresh[j] = table[i];
  }
  free(table);
  table = fresh;
  table_size = new_size;
}

// Finds the slot of a matching entry, or the empty slot where it belongs.
template <class Match>
Entry* find_slot(uint32_t hash, Match matches) {
  // Growth comes before probing, so the returned slot stays usable until the next find_slot. At
  // most half the slots are filled, which guarantees that the probe below meets an empty one. With
  // 1024 slots, a lookup made when 512 are used doubles the table, even if it then finds its
  // entry. The first call creates the table.
  if ((table_used + 1) * 2 > table_size) grow_table();
  size_t i = hash & (table_size - 1);
  while (table[i].node != nullptr) {
    if (table[i].hash == hash && matches(table[i])) return &table[i];
    i = (i + 1) & (table_size - 1);
  }
  return &table[i];
}

// The slot must be the empty one from the latest find_slot with this same hash; another lookup in
// between could have moved the table or taken the slot.
void fill_slot(Entry* slot, kc_node* node, const void* son1, const void* son2, uint32_t hash) {
  *slot = Entry{node, son1, son2, hash};
  ++table_used;
}

char* copy_text(const char* text) {
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(arena_alloc(n));
  memcpy(copy, text, n);
  return copy;
}

template <class Node>
Node* make_string(enum_operators op, const char* text, bool ignore_case) {
  // Mixing in the operator separates equal texts of the two string phyla. The match still tests
  // prod_sel first, since the table holds nodes of other types too and the cast to Node is valid
  // only for this operator.
  uint32_t hash = string_hash(text, ignore_case) ^ static_cast<uint32_t>(op);
  Entry* slot = find_slot(hash, [&](const Entry& e) {
    if (e.node->prod_sel != op) return false;
    const char* name = static_cast<Node*>(e.node)->name;
    return ignore_case ? kc_ci_strcmp(name, text) == 0 : strcmp(name, text) == 0;
  });
  if (slot->node != nullptr) return static_cast<Node*>(slot->node);
  // Neither the node nor its text copy touches the sharing table, so the slot found above is still
  // the right one to fill.
  Node* node = new (arena_alloc(sizeof(Node))) Node();
  node->prod_sel = op;
  node->name = copy_text(text);
  fill_slot(slot, node, nullptr, nullptr, hash);
  return node;
}

// Attributes whose initial value depends on the operator.
template <class Node>
void init_attributes(Node*) {}
// Overload resolution prefers this function to the empty template for strategy nodes. It reads
// prod_sel, so new_node must set the operator before calling it.
void init_attributes(impl_ut_strategy* node) {
  switch (node->prod_sel) {
    case sel_UT_StrategyIoco:
      node->representation = "ioco";
      break;
    case sel_UT_StrategyTraces:
      node->representation = "traces";
      break;
    case sel_UT_StrategyLCSim:
      node->representation = "sim";
      break;
    default:
      // A strategy operator added without a case here aborts when its first node is built.
      KC_NO_DEFAULT("init_attributes");
  }
}

// ---- Memory for fresh nodes ---------------------------------------------------
// Fresh nodes come and go by the million: every successor state of a superstate
// costs a list cell, released at the next step. Released nodes wait on a free
// list of their size for the next node of that size; new ones are carved from
// blocks, without the system allocator's per-node header and search. Pooled
// memory is reused, not given back to the system.
//
// Under AddressSanitizer every fresh node comes from malloc and goes back to
// free, so that a use of a released node is still reported.

#if defined(__SANITIZE_ADDRESS__)
#define PRIMER_POOL_FRESH_NODES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRIMER_POOL_FRESH_NODES 0
#endif
#endif
#ifndef PRIMER_POOL_FRESH_NODES
#define PRIMER_POOL_FRESH_NODES 1
#endif

// Indexed by operator, so fresh_release can find a node's size from the node alone. Each size must
// equal the sizeof(Node) that new_node passed to fresh_alloc, or the node would join the free list
// of another size.
constexpr size_t node_size[kc_last_operator] = {
    sizeof(kc_node),
#define PHYLUM(name)
#define STR(op, ph) sizeof(impl_##ph),
#define OP0(op, ph, st) sizeof(impl_##ph),
#define OP1(op, ph, st, p1, f1) sizeof(impl_##ph),
#define OP2(op, ph, st, p1, f1, p2, f2) sizeof(impl_##ph),
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2
};

// Nodes hold pointers and integers only, so pointer alignment is enough for them
// and a list cell takes 24 bytes, not the 32 of a malloc'ed chunk.
constexpr size_t kPoolGranule = alignof(void*);
constexpr size_t kPoolClasses = 16;  // nodes up to 16 granules; larger ones use malloc
constexpr size_t kPoolBlock = 64 * 1024;
void* pool_free[kPoolClasses + 1];  // by size in granules, linked through the first bytes

// Even the smallest class holds the free-list link.
size_t pool_class(size_t size) {
  // Rounds up to whole granules: with 8-byte pointers, 20 bytes give class 3, the same as a
  // 24-byte list cell.
  return (size + kPoolGranule - 1) / kPoolGranule;
}
static_assert(kPoolGranule >= sizeof(void*));

void* fresh_alloc(size_t size) {
  size_t c = pool_class(size);
  if (!PRIMER_POOL_FRESH_NODES || c > kPoolClasses) return emalloc(size);
  if (pool_free[c] == nullptr) {
    size_t bytes = c * kPoolGranule;
    char* block = static_cast<char*>(emalloc(kPoolBlock));
    // The block is cut from its end towards its start, so the free list hands out rising
    // addresses. For 24-byte nodes, 65536 / 24 * 24 is 65520: 2730 nodes fit, the first link goes
    // to offset 65496, the last to offset 0, and the final 16 bytes stay unused.
    for (size_t offset = kPoolBlock / bytes * bytes; offset > 0;) {
      offset -= bytes;
      memcpy(block + offset, &pool_free[c], sizeof(void*));
      pool_free[c] = block + offset;
    }
  }
  // Takes the head of the list and makes the link stored in its first bytes the new head. The node
  // still holds old contents, which new_node replaces by constructing in place.
  void* node = pool_free[c];
  memcpy(&pool_free[c], node, sizeof(void*));
  return node;
}

void fresh_release(kc_node* node) {
  // The operator has to be read before the link is written, because the link covers the bytes of
  // prod_sel.
  size_t c = pool_class(node_size[node->prod_sel]);
  if (!PRIMER_POOL_FRESH_NODES || c > kPoolClasses) {
    free(node);
    return;
  }
  // From here on the node no longer has a readable operator, and the next request of its class
  // receives this very memory. Any pointer to it still in use would see a different node.
  memcpy(static_cast<void*>(node), &pool_free[c], sizeof(void*));
  pool_free[c] = node;
}

template <class Node>
Node* new_node(enum_operators op, kc_storage_class storage) {
  static_assert(alignof(Node) <= kPoolGranule, "pooled nodes are aligned for pointers only");
  // Only fresh nodes are ever released, so only they come from the pool; shared and singleton
  // nodes live in the arena until the program ends.
  void* memory = storage == kc_fresh ? fresh_alloc(sizeof(Node)) : arena_alloc(sizeof(Node));
  Node* node = new (memory) Node();
  node->prod_sel = op;
  init_attributes(node);
  return node;
}

void check_son(const void* son, enum_phyla phylum, const char* name) {
  // A voidptr is not a node and has no operator to read, so it is accepted as it is, null
  // included.
  if (phylum == phylum_voidptr) return;
  kc_assert_phylum(son, phylum, name, __FILE__, __LINE__);
}

// On a hit the existing node is returned. On a miss the result is null and *slot is the empty
// place, which the constructor must fill before any other lookup. Sons match by address alone, in
// line with the identity rule for shared terms.
template <class Node>
Node* shared_lookup(enum_operators op, const void* son1, const void* son2, Entry** slot) {
  uint32_t hash = node_hash(op, son1, son2);
  *slot = find_slot(hash, [&](const Entry& e) {
    return e.node->prod_sel == op && e.son1 == son1 && e.son2 == son2;
  });
  if ((*slot)->node != nullptr) return static_cast<Node*>((*slot)->node);
  return nullptr;
}

}  // namespace

casestring mkcasestring(const char* text) {
  return make_string<impl_casestring>(sel__Str, text, false);
}

nocasestring mknocasestring(const char* text) {
  return make_string<impl_nocasestring>(sel_NoCaseStr, text, true);
}

// Folds ASCII letters only. "ab" against "AC" gives 98 - 99 = -1; "LIQ" against "liquid" runs out
// of the first text and gives -1; the reverse gives 1.
int kc_ci_strcmp(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    int ca = (*a >= 'A' && *a <= 'Z') ? *a - 'A' + 'a' : *a;
    int cb = (*b >= 'A' && *b <= 'Z') ? *b - 'A' + 'a' : *b;
    if (ca != cb) return ca - cb;
  }
  if (*a == '\0' && *b == '\0') return 0;
  return *b == '\0' ? 1 : -1;
}

// ---- Constructors -------------------------------------------------------------

#define PHYLUM(name)
// Empty because the string operators are built by mkcasestring and mknocasestring, which take a
// text instead of sons.
#define STR(op, ph)
// A singleton is made on the first call and kept in a static pointer of its constructor, so later
// calls return the same node.
#define OP0(op, ph, st)                                                         \
  ph op() {                                                                     \
    if (kc_##st != kc_singleton) return new_node<impl_##ph>(sel_##op, kc_##st); \
    static ph single = nullptr;                                                 \
    if (single == nullptr) single = new_node<impl_##ph>(sel_##op, kc_##st);     \
    return single;                                                              \
  }
// Sons are checked before the table is consulted, so a bad son never becomes a key. slot stays
// null unless the operator is shared, and that alone decides whether the node is entered in the
// table. new_node does no lookup, so the slot is still valid when it is filled, after the son has
// been stored.
#define OP1(op, ph, st, p1, f1)                                                                \
  ph op(p1 f1) {                                                                               \
    check_son(f1, phylum_##p1, #f1);                                                           \
    Entry* slot = nullptr;                                                                     \
    if (kc_##st == kc_shared) {                                                                \
      if (ph found = shared_lookup<impl_##ph>(sel_##op, f1, nullptr, &slot)) return found;     \
    }                                                                                          \
    ph node = new_node<impl_##ph>(sel_##op, kc_##st);                                          \
    node->f1 = f1;                                                                             \
    if (slot != nullptr) fill_slot(slot, node, f1, nullptr, node_hash(sel_##op, f1, nullptr)); \
    return node;                                                                               \
  }
// Works as OP1 does, with both sons checked and both part of the key, in order: op(x, y) and op(y,
// x) are different shared nodes when x and y differ.
#define OP2(op, ph, st, p1, f1, p2, f2)                                               \
  ph op(p1 f1, p2 f2) {                                                               \
    check_son(f1, phylum_##p1, #f1);                                                  \
    check_son(f2, phylum_##p2, #f2);                                                  \
    Entry* slot = nullptr;                                                            \
    if (kc_##st == kc_shared) {                                                       \
      if (ph found = shared_lookup<impl_##ph>(sel_##op, f1, f2, &slot)) return found; \
    }                                                                                 \
    ph node = new_node<impl_##ph>(sel_##op, kc_##st);                                 \
    node->f1 = f1;                                                                    \
    node->f2 = f2;                                                                    \
    if (slot != nullptr) fill_slot(slot, node, f1, f2, node_hash(sel_##op, f1, f2));  \
    return node;                                                                      \
  }
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2

// ---- Equality ---------------------------------------------------------------

kc_storage_class kc_storage_of(const kc_node* node) {
  return operator_info[node->prod_sel].storage;
}

namespace {

// The cheap answers come first. Identical pointers, including two nulls, are equal, and different
// operators are not. Only two fresh nodes of one operator reach the switch, where the sons are
// compared through the eq_ function of their phylum, which leads back here for node phyla.
bool eq_node(const kc_node* a, const kc_node* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (a->prod_sel != b->prod_sel) return false;
  // A shared or singleton operator has one node per value, so two different addresses already
  // prove inequality and the sons need no visit.
  if (kc_storage_of(a) != kc_fresh) return false;
  switch (a->prod_sel) {
#define PHYLUM(name)
#define STR(op, ph)
// Fresh nodes without sons have nothing left to differ in; their attributes do not count.
#define OP0(op, ph, st) \
  case sel_##op:        \
    return true;
#define OP1(op, ph, st, p1, f1) \
  case sel_##op:                \
    return eq_##p1(static_cast<const impl_##ph*>(a)->f1, static_cast<const impl_##ph*>(b)->f1);
// The second son is compared only if the first ones are equal, so two fresh lists differ at the
// first unequal element, and the tails after it are not walked.
#define OP2(op, ph, st, p1, f1, p2, f2)                                                           \
  case sel_##op:                                                                                  \
    return eq_##p1(static_cast<const impl_##ph*>(a)->f1, static_cast<const impl_##ph*>(b)->f1) && \
           eq_##p2(static_cast<const impl_##ph*>(a)->f2, static_cast<const impl_##ph*>(b)->f2);
#include "terms/phyla.def"
#undef PHYLUM
#undef STR
#undef OP0
#undef OP1
#undef OP2
    // String operators get no case because STR expands to nothing; being shared, they have been
    // answered before the switch.
    default:
      return false;
  }
}

}  // namespace

// These typed wrappers are what the generated cases of eq_node call by phylum name. The static
// type keeps terms of two phyla from being compared by mistake.
#define PHYLUM(name)               \
  bool eq_##name(name a, name b) { \
    return eq_node(a, b);          \
  }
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

// Compares addresses only; the memory behind them is not looked at.
bool eq_voidptr(voidptr a, voidptr b) {
  return a == b;
}

// The storage class is read through prod_sel, which a release overwrites or frees, so a node may
// be passed here only once.
void kc_free_fresh_node(kc_node* node) {
  if (node != nullptr && kc_storage_of(node) == kc_fresh) fresh_release(node);
}

// ---- List operations ----------------------------------------------------------

namespace {

// Walks a list phylum, checking every node, and calls visit on each cell.
template <class List, class Visit>
void walk_list(List list, enum_phyla phylum, enum_operators nil, enum_operators cons,
               const char* prefix, Visit visit) {
  // The name changes after the first cell, so a failed check tells whether the list itself or one
  // of its tails was bad.
  const char* expr = "foreach_list_expression";
  while (true) {
    kc_assert_phylum(list, phylum, expr, __FILE__, __LINE__);
    if (list->prod_sel == nil) return;
    // A node can belong to the phylum and still be neither end nor cell of a list; that also
    // aborts, with prefix naming the operation.
    if (list->prod_sel != cons)
      kc_invalid_operator(prefix, phylum, __LINE__, __FILE__, list->prod_sel);
    // visit returns the tail because it may release the cell, so the cell must not be read again
    // after this call.
    List tail = visit(list);
    list = tail;
    expr = "sublist_of_foreach_list_expression";
  }
}

}  // namespace

// The closing Nil node ends the walk without a visit, so Nil alone has length 0 and two cells give
// 2.
#define LIST_OPS(ph, tailfield)                                                       \
  int length_##ph(ph list) {                                                          \
    int n = 0;                                                                        \
    walk_list(list, phylum_##ph, sel_Nil##ph, sel_Cons##ph, "length_", [&](ph cell) { \
      ++n;                                                                            \
      return cell->tailfield;                                                         \
    });                                                                               \
    return n;                                                                         \
  }
// The tail is saved before the cell is released, since the cell's memory may be reused or freed at
// once. A shared cell is passed over and the walk goes on behind it. Elements remain valid for
// their other holders.
#define FREE_OPS(ph, tailfield)                                                        \
  void freelist_##ph(ph list) {                                                        \
    walk_list(list, phylum_##ph, sel_Nil##ph, sel_Cons##ph, "freelist_", [](ph cell) { \
      ph tail = cell->tailfield;                                                       \
      kc_free_fresh_node(cell);                                                        \
      return tail;                                                                     \
    });                                                                                \
  }

// The second argument names the field that links to the rest of the list. A further list phylum
// needs its line here and its declaration in terms.h.
LIST_OPS(ut_channels, ut_channels_1)
LIST_OPS(ut_events, ut_events_1)
LIST_OPS(ut_experiments, ut_experiments_1)
LIST_OPS(ut_gates, ut_gates_1)
LIST_OPS(lotos_states, lotos_states_1)
LIST_OPS(ut_terms, ut_terms_1)
LIST_OPS(ut_strategies, ut_strategies_1)
FREE_OPS(ut_events, ut_events_1)
FREE_OPS(lotos_states, lotos_states_1)
FREE_OPS(ut_channels, ut_channels_1)
FREE_OPS(ut_gates, ut_gates_1)
