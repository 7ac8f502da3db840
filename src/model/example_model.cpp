/*
 * Implements the graph interface for a small net with one unit, four places and eight transitions.
 * A state is one byte whose top three bits hold the marked place plus one, and a label stands for
 * a transition number that indexes the constant tables. CAESAR_ITERATE_STATE records the source
 * state, marks the transitions enabled there and calls the caller's loop function once for each.
 * Its scratch pages are globals that every call resets, so the loop function must not start
 * another iteration.
 */
#include "model/example_model.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "model/graph_common.h"
#include "model/transition_table.h"

// One byte per state; the state array in PositionRecord and the target_state bytes of the rules
// depend on this size.
const CAESAR_TYPE_NATURAL CAESAR_HINT_SIZE_STATE = 1;
const CAESAR_TYPE_NATURAL CAESAR_HINT_HASH_SIZE_STATE = 1;
const CAESAR_TYPE_NATURAL CAESAR_HINT_ALIGNMENT_STATE = 1;
const CAESAR_TYPE_NATURAL CAESAR_HINT_SIZE_LABEL = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_HASH_SIZE_LABEL = 4;
const CAESAR_TYPE_NATURAL CAESAR_HINT_ALIGNMENT_LABEL = 4;

namespace {

char compiler_name[] = "CAESAR";
char gate_shil[] = "SHIL";
char gate_liq[] = "LIQ";
char gate_choc[] = "CHOC";

// Equals no source_place, so a state without a marked place enables no transition.
constexpr CAESAR_TYPE_NATURAL kNoPlace = 0xFFFF;

// The firing rules, indexed by transition (= label) number.
struct Transition {
  CAESAR_TYPE_NATURAL source_place;
  // Coded as in the state byte, (place + 1) << 5: 0x20 is place 0, 0x40 place 1, 0x60 place 2 and
  // 0x80 place 3. Transition 3, {0, 0x60}, thus leads from place 0 to place 2.
  CAESAR_TYPE_BYTE target_state;
};
constexpr Transition kTransitions[EXAMPLE_LABEL_COUNT] = {
    {0, 0x80}, {3, 0x80}, {3, 0x20}, {0, 0x60}, {2, 0x40}, {1, 0x40}, {1, 0x20}, {1, 0x20},
};

}  // namespace

const CAESAR_TYPE_BOOLEAN CAESAR_VISIBLE[EXAMPLE_LABEL_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1};
const CAESAR_TYPE_STRING CAESAR_GATE[EXAMPLE_LABEL_COUNT] = {
    gate_shil, gate_shil, gate_liq, gate_shil, gate_shil, gate_shil, gate_choc, gate_liq,
};
// The number of the first transition with the same gate: 0 for SHIL, 2 for LIQ, 6 for CHOC.
// Comparison and hashing rely on equal gates having equal numbers here.
const CAESAR_TYPE_NATURAL CAESAR_UNIQUE_GATE[EXAMPLE_LABEL_COUNT] = {0, 0, 2, 0, 0, 0, 6, 2};
const CAESAR_TYPE_STRING CAESAR_HIDDEN_GATE[EXAMPLE_LABEL_COUNT] = {};
// All zero, so the profile never separates two labels and the gate alone decides.
const CAESAR_TYPE_NATURAL CAESAR_UNIQUE_PROFILE[EXAMPLE_LABEL_COUNT] = {};
const CAESAR_TYPE_NATURAL CAESAR_CARDINAL[EXAMPLE_LABEL_COUNT] = {};
const CAESAR_TYPE_NATURAL CAESAR_RANK[EXAMPLE_LABEL_COUNT] = {3, 3, 2, 3, 3, 3, 1, 2};

// The net computes its transitions: the engine explores it through the graph
// interface.
const TableModel* model_transition_table() {
  return nullptr;
}

// ---- Identification and life cycle ----

CAESAR_TYPE_STRING CAESAR_GRAPH_COMPILER(void) {
  return compiler_name;
}

CAESAR_TYPE_VERSION CAESAR_GRAPH_VERSION(void) {
  return 6.0;
}

void CAESAR_INIT_GRAPH(void) {
  model_init_graph();
}

// ---- States ----

void CAESAR_START_STATE(CAESAR_TYPE_STATE s) {
  std::memset(s, 0, CAESAR_HINT_SIZE_STATE);
  // Place 0, as (0 + 1) << 5.
  reinterpret_cast<CAESAR_TYPE_BYTE*>(s)[0] = 0x20;
}

CAESAR_TYPE_NATURAL CAESAR_PLACE(CAESAR_TYPE_STATE s, CAESAR_TYPE_NATURAL unit) {
  // The net has unit 0 only; any other unit occupies no place.
  if (unit != 0) return kNoPlace;
  // Zero in the top bits means that no place is marked. 0x60 >> 5 is 3, which gives place 2.
  CAESAR_TYPE_NATURAL marked = reinterpret_cast<CAESAR_TYPE_BYTE*>(s)[0] >> 5;
  return marked == 0 ? kNoPlace : marked - 1;
}

namespace {

void print_place(CAESAR_TYPE_FILE f, CAESAR_TYPE_NATURAL place) {
  if (place == kNoPlace) {
    std::fputs("-", f);
  } else {
    std::fprintf(f, "%d", static_cast<int>(place));
  }
}

}  // namespace

void CAESAR_PRINT_STATE_HEADER(CAESAR_TYPE_FILE f) {
  std::fputs("\t marquage = {", f);
  std::fputs("unite 0}\n", f);
}

void CAESAR_PRINT_MARKING(CAESAR_TYPE_FILE f, CAESAR_TYPE_STATE s) {
  std::fputs("{", f);
  print_place(f, CAESAR_PLACE(s, 0));
  std::fputs("} ", f);
}

// Prints only a change: from place 0 to 2 it writes {0 -> 2}, while transition 1, which stays in
// place 3, leaves the braces empty.
void CAESAR_DELTA_STATE(CAESAR_TYPE_FILE f, CAESAR_TYPE_STATE s1, CAESAR_TYPE_STATE s2) {
  std::fputs("{", f);
  CAESAR_TYPE_NATURAL before = CAESAR_PLACE(s1, 0);
  CAESAR_TYPE_NATURAL after = CAESAR_PLACE(s2, 0);
  if (before != after) {
    print_place(f, before);
    std::fputs(" -> ", f);
    print_place(f, after);
  }
  std::fputs("} ", f);
}

// ---- Labels ----

CAESAR_TYPE_BOOLEAN CAESAR_VISIBLE_LABEL(CAESAR_TYPE_LABEL l) {
  return CAESAR_VISIBLE[model_label_number(l)];
}

CAESAR_TYPE_STRING CAESAR_GATE_LABEL(CAESAR_TYPE_LABEL l) {
  return CAESAR_GATE[model_label_number(l)];
}

CAESAR_TYPE_NATURAL CAESAR_CARDINAL_LABEL(CAESAR_TYPE_LABEL l) {
  return CAESAR_CARDINAL[model_label_number(l)];
}

CAESAR_TYPE_NATURAL CAESAR_RANK_LABEL(CAESAR_TYPE_LABEL l) {
  return CAESAR_RANK[model_label_number(l)];
}

// Labels are equal when their gates are, even for different transitions: 0 and 3 are both SHIL.
CAESAR_TYPE_BOOLEAN CAESAR_COMPARE_LABEL(CAESAR_TYPE_LABEL l1, CAESAR_TYPE_LABEL l2) {
  CAESAR_TYPE_NATURAL n1 = model_label_number(l1);
  CAESAR_TYPE_NATURAL n2 = model_label_number(l2);
  return CAESAR_UNIQUE_GATE[n1] == CAESAR_UNIQUE_GATE[n2] &&
         CAESAR_UNIQUE_PROFILE[n1] == CAESAR_UNIQUE_PROFILE[n2];
}

// Uses the same two tables as CAESAR_COMPARE_LABEL, so equal labels hash alike. LIQ gives 13 * 2 =
// 26, or 6 for m = 10; m = 0 asks for the unreduced value and avoids a division by zero.
CAESAR_TYPE_NATURAL CAESAR_HASH_LABEL(CAESAR_TYPE_LABEL l, CAESAR_TYPE_NATURAL m) {
  CAESAR_TYPE_NATURAL n = model_label_number(l);
  CAESAR_TYPE_NATURAL hash = 13u * CAESAR_UNIQUE_GATE[n] + 71u * CAESAR_UNIQUE_PROFILE[n];
  return m == 0 ? hash : hash % m;
}

void CAESAR_PRINT_LABEL(CAESAR_TYPE_FILE f, CAESAR_TYPE_LABEL l) {
  // No label has offers, so the text is the gate name alone.
  std::fprintf(f, "%s", CAESAR_GATE[model_label_number(l)]);
}

CAESAR_TYPE_STRING CAESAR_INFORMATION_LABEL(CAESAR_TYPE_LABEL l) {
  CAESAR_TYPE_NATURAL n = model_label_number(l);
  return model_information_label(n, CAESAR_VISIBLE[n] ? nullptr : CAESAR_HIDDEN_GATE[n]);
}

// ---- Transitions ----
//
// The iterator works as the net compiler's general one: it records the
// positions reached in scratch pages, fires them and passes the enabled
// transitions. For this net the only position of a call is the source state.

namespace {

constexpr int kPageSize = 255;  // records (or successor entries) per page
constexpr CAESAR_TYPE_NATURAL kPositionBuckets = 101;

struct SuccessorEntry;

struct PositionRecord {
  // Must grow together with CAESAR_HINT_SIZE_STATE, which sets how many bytes are copied here.
  CAESAR_TYPE_BYTE state[1];  // CAESAR_HINT_SIZE_STATE bytes
  CAESAR_TYPE_BYTE fired;
  CAESAR_TYPE_BYTE enabled;  // transition 0 in the most significant bit
  SuccessorEntry* successors;
  PositionRecord* next_in_bucket;
};

struct PositionPage {
  PositionRecord records[kPageSize];
  PositionPage* next;
};

struct SuccessorEntry {
  PositionRecord* position;
  SuccessorEntry* next;
};

struct SuccessorPage {
  SuccessorEntry entries[kPageSize];
  SuccessorPage* next;
};

PositionPage* first_position_page = nullptr;
PositionPage* current_position_page = nullptr;
CAESAR_TYPE_NATURAL CAESAR_POSITION_COUNT = 0;   // free records left in the current page
CAESAR_TYPE_NATURAL CAESAR_POSITION_NUMBER = 0;  // records made in this call
PositionRecord* CAESAR_POSITION_HASH[kPositionBuckets];
SuccessorPage* first_successor_page = nullptr;
SuccessorPage* current_successor_page = nullptr;
CAESAR_TYPE_NATURAL CAESAR_SUCCESSOR_COUNT = 0;  // free successor entries left

// Only next is set; a record gets its contents from record_position() and fire().
PositionPage* new_position_page() {
  auto* page = static_cast<PositionPage*>(model_allocate(sizeof(PositionPage)));
  if (page == nullptr) model_fatal(MODEL_MESSAGE_190);
  page->next = nullptr;
  return page;
}

SuccessorPage* new_successor_page() {
  auto* page = static_cast<SuccessorPage*>(model_allocate(sizeof(SuccessorPage)));
  if (page == nullptr) model_fatal(MODEL_MESSAGE_191);
  page->next = nullptr;
  return page;
}

// Rewinds to the first pages, which must exist by now, and keeps the later ones for reuse. The
// buckets are cleared because they would otherwise chain records of the previous call.
void reset_scratch() {
  current_position_page = first_position_page;
  CAESAR_POSITION_COUNT = kPageSize;
  CAESAR_POSITION_NUMBER = 0;
  for (PositionRecord*& bucket : CAESAR_POSITION_HASH) bucket = nullptr;
  current_successor_page = first_successor_page;
  CAESAR_SUCCESSOR_COUNT = kPageSize;
}

PositionRecord* record_position(CAESAR_TYPE_STATE s) {
  if (CAESAR_POSITION_COUNT == 0) {
    // Allocates only at the end of the chain; pages left from earlier calls are filled again
    // first.
    if (current_position_page->next == nullptr) current_position_page->next = new_position_page();
    current_position_page = current_position_page->next;
    CAESAR_POSITION_COUNT = kPageSize;
  }
  // The count runs down while the index runs up: 255 free gives record 0, 1 free gives record 254.
  PositionRecord* record = &current_position_page->records[kPageSize - CAESAR_POSITION_COUNT];
  CAESAR_POSITION_COUNT -= 1;
  CAESAR_POSITION_NUMBER += 1;
  std::memcpy(record->state, s, CAESAR_HINT_SIZE_STATE);
  // Used directly as an index, so the hash must stay below kPositionBuckets.
  CAESAR_TYPE_NATURAL bucket = CAESAR_HASH_STATE(s, kPositionBuckets);
  record->next_in_bucket = CAESAR_POSITION_HASH[bucket];
  CAESAR_POSITION_HASH[bucket] = record;
  record->fired = 0;
  record->successors = nullptr;
  return record;
}

// Sets enabled, which record_position() leaves open, so it must run before the record is read.
// Place 0 enables transitions 0 and 3, giving 0x80 | 0x10 = 0x90. One byte has room for eight
// transitions; a ninth would be shifted out.
void fire(PositionRecord* record) {
  record->fired = 1;
  record->enabled = 0;
  CAESAR_TYPE_NATURAL place = CAESAR_PLACE(reinterpret_cast<CAESAR_TYPE_STATE>(record->state), 0);
  for (CAESAR_TYPE_NATURAL t = 0; t < EXAMPLE_LABEL_COUNT; ++t) {
    if (kTransitions[t].source_place == place) record->enabled |= 0x80 >> t;
  }
}

}  // namespace

// Calls loop in ascending order of transition. From the start state it passes transition 0 with s2
// = 0x80, then transition 3 with s2 = 0x60. Both l and s2 are overwritten for the next transition,
// so loop must copy what it wants to keep.
void CAESAR_ITERATE_STATE(CAESAR_TYPE_STATE s1, CAESAR_TYPE_LABEL l, CAESAR_TYPE_STATE s2,
                          CAESAR_TYPE_LOOP loop) {
  // The pages are made on the first call and must be there before reset_scratch() points to them.
  if (first_position_page == nullptr) first_position_page = new_position_page();
  if (first_successor_page == nullptr) first_successor_page = new_successor_page();
  reset_scratch();
  fire(record_position(s1));

  PositionPage* page = first_position_page;
  for (CAESAR_TYPE_NATURAL made = 0; made < CAESAR_POSITION_NUMBER; ++made) {
    // Follows the pages in the order in which they were filled: record 255 is the first of the
    // second page.
    if (made > 0 && made % kPageSize == 0) page = page->next;
    const PositionRecord& record = page->records[made % kPageSize];
    for (CAESAR_TYPE_NATURAL t = 0; t < EXAMPLE_LABEL_COUNT; ++t) {
      if ((record.enabled & (0x80 >> t)) == 0) continue;
      // Starts from the recorded copy of the source, then replaces the byte that holds the place.
      std::memcpy(s2, record.state, CAESAR_HINT_SIZE_STATE);
      reinterpret_cast<CAESAR_TYPE_BYTE*>(s2)[0] = kTransitions[t].target_state;
      model_set_label(l, t);
      loop(s1, l, s2);
    }
  }
}
