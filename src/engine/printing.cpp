// What the driver sees of the superstate: its states, its identifier with the
// history numbers of its states as range texts, and the exploration counters.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "caesar/caesar_graph.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace {

// The identifiers handed out and the range-text buffer (PrintingState,
// engine/engine_state.h).
inline PrintingState& printing() {
  return engine_state().printing;
}

constexpr int kRoomPerWrite = 15;  // "-" or ",", an int of up to 11 chars, NUL
constexpr int kGrowth = 10;

/// Appends one formatted number, first making room for it.
void append_number(int* used, const char* format, int32_t number) {
  // This may move the buffer, so the write below reads the pointer again. With the room ensured
  // nothing is cut off, and the count from snprintf is exactly what was added.
  bufmkroom(&printing().buf, &printing().buflen, *used, kRoomPerWrite, kGrowth);
  *used += snprintf(printing().buf + *used, static_cast<size_t>(printing().buflen - *used), format,
                    number);
}

}  // namespace

// Accepts a null buffer, which is allocated afresh. The trace is written first and so shows the
// old address and capacity.
void bufrealloc(char** buffer, int* capacity, int wanted) {
  fprintf(stderr, "bufrealloc(%" PRIxPTR ", %d, %d)\n", reinterpret_cast<uintptr_t>(*buffer),
          *capacity, wanted);
  size_t bytes = static_cast<size_t>(wanted);
  *buffer = static_cast<char*>(*buffer == nullptr ? emalloc(bytes) : erealloc(*buffer, bytes));
  *capacity = wanted;
}

// Capacities grow from 0 to (0 + 10) * 4 = 40, then to (40 + 10) * 4 = 200. The increment is what
// gets an empty buffer off zero.
void bufmkroom(char** buffer, int* capacity, int used, int minimum, int increment) {
  while (*capacity - used < minimum) bufrealloc(buffer, capacity, (*capacity + increment) * 4);
}

// Writes runs of consecutive numbers as ranges: 1, 2, 3, 5 becomes "1-3,5". The text lives in one
// shared buffer and is lost at the next call, so use or copy it first.
const char* ut_superstate_array_tostr(ut_superstate_t array) {
  bufmkroom(&printing().buf, &printing().buflen, 0, kRoomPerWrite, kGrowth);
  printing().buf[0] = '\0';
  if (array.count <= 0) return printing().buf;

  int used = 0;
  append_number(&used, "%d", array.array[0]);
  bool run_open = false;
  for (int32_t i = 1; i < array.count; i++) {
    int32_t previous = array.array[i - 1];
    int32_t number = array.array[i];
    if (number == previous + 1) {
      run_open = true;
      continue;
    }
    // The run's first number is already written, so only its end is missing: on reaching 5 after
    // 1, 2, 3 this adds "-3", then ",5" follows.
    if (run_open) append_number(&used, "-%d", previous);
    run_open = false;
    append_number(&used, ",%d", number);
  }
  // A run that reaches the last element has no later number to close it: 1, 2 would otherwise read
  // "1".
  if (run_open) append_number(&used, "-%d", array.array[array.count - 1]);
  return printing().buf;
}

// The number is kept in the superid itself, where a negative nr means none was given yet. New ones
// count up from 0.
int mksuperint(const char* text) {
  superid id = SuperId(mkcasestring(text));
  if (id->nr < 0) {
    id->nr = printing().next_superid++;
    printing().numbered_superids.push_back(id);
  }
  return id->nr;
}

// Marks and counter are reset together; otherwise an old identifier could share its number with a
// new one.
void forget_superstate_ids() {
  PrintingState& state = printing();
  for (superid id : state.numbered_superids) id->nr = -1;
  state.numbered_superids.clear();
  state.next_superid = 0;
}

PrintingState::~PrintingState() {
  // The numbers sit in the superids, not in this object, so they are wiped here lest a later
  // numbering from 0 meet old ones.
  for (superid id : numbered_superids) id->nr = -1;
  free(buf);
}

void ut_print_state(FILE* stream) {
  CAESAR_PRINT_STATE_HEADER(stream);
  uint32_t count = superstate_size();
  for (uint32_t i = 0; i < count; i++) {
    CAESAR_PRINT_STATE(stream, superstate_state(i));
    fputs("\n", stream);
  }
}

void ut_print_statistics(FILE* stream) {
  const ut_stats_t& stats = engine_core().Stats;
  fprintf(stream, " #statesini %d", stats.ini_nr_states);
  fprintf(stream, " #statesall %d", stats.all_nr_states);
  fprintf(stream, " #statesexp %d", stats.exp_nr_states);
  fprintf(stream, " #statesmaxrun %d", stats.max_nr_states);
  fprintf(stream, " #statesmatchini %d", stats.nr_statematches_initial);
  fprintf(stream, " #statesmatchexp %d", stats.nr_statematches_expanding);
  fprintf(stream, " #statesmatchall %d",
          stats.nr_statematches_initial + stats.nr_statematches_expanding);
  fprintf(stream, " #sinkstates %d", stats.nr_sink_states);
  fprintf(stream, " #events %d", stats.nr_events);
  fprintf(stream, " #eventsmax %d", stats.max_nr_events);
  fprintf(stream, " #eventsexp %d", stats.exp_nr_events);
}

void ut_print_superstate(FILE* stream) {
  // mksuperint keeps its own copy of the text, so the buffer may be reused.
  fprintf(stream, "super=%d", mksuperint(ut_superstate_array_tostr(engine_core().allstates)));
  // Both texts use the same buffer, so each needs its own fprintf; in a single call the second
  // would overwrite the first.
  fprintf(stream, "\tinit=%s", ut_superstate_array_tostr(engine_core().initstates));
  fprintf(stream, "\ttrans=%s", ut_superstate_array_tostr(engine_core().transstates));
}
