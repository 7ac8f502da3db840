// Expansion of a superstate: the breadth-first closure of the current-states
// table under internal steps, the menu of distinct visible events with their
// successor states, quiescence per channel, and the history numbers of the
// superstate's states.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "caesar/caesar_graph.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace {

// The flag holders of every channel, looked up once per run rather than per
// transition.
struct ChannelFlags {
  ut_channel channel;
  global_detect_delta detect;
  global_add_delta add;
};
std::vector<ChannelFlags> channel_flags;

// Target and label blocks handed to the model's iterator, reused for every
// expanded state.
void* target_block = nullptr;
void* label_block = nullptr;

// Scratch of the expansion of one state, shared with the model's callback.
ut_events global_new_events = nullptr;  // the menu being built
bool global_sink_state = false;         // no transition seen yet
int global_state_nr_events = 0;         // transitions seen

void clear_add_delta_everywhere() {
  for (ChannelFlags& flags : channel_flags) flags.add->add_delta = false;
}

void clear_add_delta(ut_channel channel) {
  for (ChannelFlags& flags : channel_flags) {
    if (flags.channel == channel) {
      flags.add->add_delta = false;
      return;
    }
  }
  Global_add_delta(channel)->add_delta = false;  // a channel outside the_channels
}

/// Puts a new copy of the state in front of the event's successor list; an
/// event met for the first time in this expansion enters the menu at the front.
void add_successor(ut_event event, const void* state, const char* no_memory) {
  if (event->dest == nullptr) {
    global_new_events = Consut_events(event, global_new_events);
    event->dest = Nillotos_states();
    if (event->dest == nullptr) ut_fatal(no_memory);
  }
  event->dest = Conslotos_states(copy_state(state), event->dest);
}

}  // namespace

ut_events caesar_menu() {
  return caesar_events == nullptr ? Nilut_events() : caesar_events;
}

void prepare_expansion() {
  channel_flags.clear();
  for (ut_channels cell = the_channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1) {
    ut_channel channel = cell->ut_channel_1;
    channel_flags.push_back({channel, Global_detect_delta(channel), Global_add_delta(channel)});
  }
  if (target_block == nullptr) target_block = emalloc(CAESAR_HINT_SIZE_STATE);
  if (label_block == nullptr) label_block = emalloc(CAESAR_HINT_SIZE_LABEL);
}

int intcmp(const void* a, const void* b) {
  int32_t x;
  int32_t y;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  return x > y ? 1 : (x < y ? -1 : 0);
}

void alloc_superstate_array(ut_superstate_t* array, int n) {
  if (array->size >= n) return;
  size_t bytes = static_cast<size_t>(n) * sizeof(int32_t);
  array->array = static_cast<int32_t*>(array->array == nullptr ? emalloc(bytes)
                                                               : erealloc(array->array, bytes));
  array->size = n;
}

void update_superstate_table(int ini, int all) {
  alloc_superstate_array(&initstates, ini);
  initstates.count = ini;
  alloc_superstate_array(&transstates, all - ini);
  transstates.count = all - ini;
  alloc_superstate_array(&allstates, all);
  allstates.count = all;

  for (int i = 0; i < all; i++) {
    CAESAR_TYPE_POINTER state = nullptr;
    CAESAR_RETRIEVE_I_B_TABLE_1(caesar_states, static_cast<CAESAR_TYPE_INDEX_TABLE_1>(i), &state);
    copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(caesar_all_states), state);
    CAESAR_TYPE_INDEX_TABLE_1 history = 0;
    CAESAR_TYPE_POINTER stored = nullptr;
    CAESAR_SEARCH_AND_PUT_TABLE_1(caesar_all_states, &history, &stored);
    if (i < ini) {
      initstates.array[i] = static_cast<int32_t>(history);
    } else {
      transstates.array[i - ini] = static_cast<int32_t>(history);
    }
    allstates.array[i] = static_cast<int32_t>(history);
  }

  // History numbers are handed out in table order, so the arrays are mostly
  // sorted already; a check costs one pass where a sort through a comparison
  // callback costs many. Integers sort to the same result by any method.
  for (ut_superstate_t* array : {&initstates, &transstates, &allstates}) {
    int32_t* begin = array->array;
    int32_t* end = begin + array->count;
    if (!std::is_sorted(begin, end)) std::sort(begin, end);
  }
}

void caesar_add_transition(CAESAR_TYPE_STATE /*source*/, CAESAR_TYPE_LABEL label,
                           CAESAR_TYPE_STATE target) {
  global_state_nr_events++;
  global_sink_state = false;

  if (!CAESAR_VISIBLE_LABEL(label)) {
    // The target joins the superstate; a new one is expanded later in the same
    // closure loop. An internal step means the source can still move on its
    // own, so it is quiescent on no channel.
    copy_state_bytes(CAESAR_PUT_BASE_TABLE_1(caesar_states), target);
    CAESAR_TYPE_INDEX_TABLE_1 index = 0;
    CAESAR_TYPE_POINTER stored = nullptr;
    if (CAESAR_SEARCH_AND_PUT_TABLE_1(caesar_states, &index, &stored)) {
      Stats.nr_statematches_expanding++;
    }
    clear_add_delta_everywhere();
    coverage_internal_step(global_state_nr_events - 1);  // coverage hook
    return;
  }

  ut_event event = label2event(label);
  add_successor(event, target, "not enough memory for table of new event");
  coverage_visible_step(event, global_state_nr_events - 1);  // coverage hook
  if (event->kind != nullptr && event->kind->prod_sel == sel_UT_EnumOutput &&
      event->chan != nullptr) {
    clear_add_delta(event->chan);
  }
}

void caesar_expand_state(CAESAR_TYPE_STATE state, ut_events* menu) {
  for (ChannelFlags& flags : channel_flags) flags.add->add_delta = flags.detect->detect_delta;

  global_new_events = *menu;
  global_sink_state = true;
  global_state_nr_events = 0;
  coverage_enter_state(state);  // coverage hook

  CAESAR_ITERATE_STATE(state, static_cast<CAESAR_TYPE_LABEL>(label_block),
                       static_cast<CAESAR_TYPE_STATE>(target_block), caesar_add_transition);

  if (global_state_nr_events > Stats.max_nr_events) Stats.max_nr_events = global_state_nr_events;
  Stats.exp_nr_events += global_state_nr_events;
  if (global_sink_state) Stats.nr_sink_states++;

  // Observing quiescence leaves the model where it is: the suspension event
  // leads back to the state itself.
  for (ChannelFlags& flags : channel_flags) {
    if (!flags.add->add_delta) continue;
    ut_event delta = ut_delta_event_cur(flags.channel);
    // A channel that detects quiescence without a suspension event has just
    // been reported by ut_delta_event_cur; there is nothing to offer for it.
    if (delta == nullptr) continue;
    add_successor(delta, state, "not enough memory for table of delta event");
    coverage_suspension_step(delta);  // coverage hook
  }

  *menu = global_new_events;
}

void caesar_compute_menu() {
  ut_events menu = Nilut_events();
  int stored = static_cast<int>(CAESAR_PUT_INDEX_TABLE_1(caesar_states));
  Stats.all_nr_states = stored;
  Stats.ini_nr_states = stored;
  Stats.nr_sink_states = 0;
  Stats.nr_statematches_expanding = 0;
  Stats.max_nr_events = 0;
  Stats.exp_nr_events = 0;
  Stats.nr_events = 0;
  Stats.exp_nr_states = 0;
  coverage_begin_superstate();  // coverage hook

  // States appended by internal steps are taken later in this same loop: a
  // breadth-first closure in which every state is expanded exactly once.
  while (!CAESAR_EXPLORED_TABLE_1(caesar_states)) {
    CAESAR_TYPE_STATE state =
        static_cast<CAESAR_TYPE_STATE>(CAESAR_GET_BASE_TABLE_1(caesar_states));
    CAESAR_GET_TABLE_1(caesar_states);
    caesar_expand_state(state, &menu);
    Stats.exp_nr_states++;
  }

  Stats.all_nr_states = static_cast<int>(CAESAR_PUT_INDEX_TABLE_1(caesar_states));
  caesar_events = menu;
  Stats.nr_events = length_ut_events(menu);
  if (Stats.all_nr_states > Stats.max_nr_states) Stats.max_nr_states = Stats.all_nr_states;

  if (Stats.nr_sink_states > 0) {
    printf("A_WARNING <expansion encountered %d sink states>\n", Stats.nr_sink_states);
  }

  update_superstate_table(Stats.ini_nr_states, Stats.all_nr_states);
}
