// The engine's start: seeding, the model, the state history table, the
// channel lists and the first superstate.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "caesar/caesar_graph.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/sink.h"
#include "model/transition_table.h"

namespace {

// The kit calls back with untyped items; the model works on its state type.
void print_state(CAESAR_TYPE_FILE file, CAESAR_TYPE_POINTER state) {
  CAESAR_PRINT_STATE(file, static_cast<CAESAR_TYPE_STATE>(state));
}

}  // namespace

CAESAR_TYPE_TABLE_1 create_state_table() {
  CAESAR_TYPE_TABLE_1 table = nullptr;
  // Item limit and hash size 0: the kit's defaults (16777215 items, 131071
  // entries); prime flag 1; no overflow procedure of our own. No comparison
  // and no hash function: model states are equal exactly when their bytes
  // are, which the kit tests itself, and its own hash of the bytes agrees
  // with that equality without a call per search (for states of up to four
  // bytes it keeps the bytes in its index and compares nothing else).
  CAESAR_CREATE_TABLE_1(&table, CAESAR_HINT_SIZE_STATE, 0, 0, 0, 1, nullptr, nullptr, print_state,
                        nullptr);
  // A table-driven model's states are its state numbers: the table finds
  // them by number, without hashing or probing.
  const TableModel* model =
      CAESAR_HINT_SIZE_STATE == sizeof(uint32_t) ? model_transition_table() : nullptr;
  if (table != nullptr && model != nullptr) caesar_table_find_by_key(table, model->state_count);
  return table;
}

void ut_lotos_init(int seed, ut_gates inputs, ut_gates outputs, ut_channels channels) {
  EngineCore& core = engine_state().core;
  if (seed == 0) {
    seed = static_cast<int>(time(nullptr));
    engine_sink().seed_chosen(seed);
  }
  seed_random(seed);

  core.Stats.max_nr_states = 0;
  core.Stats.nr_statematches_initial = 0;

  CAESAR_INIT_GRAPH();
  CAESAR_FORMAT_LABEL(1);

  core.caesar_all_states = create_state_table();
  if (core.caesar_all_states == nullptr)
    throw OutOfMemory("not enough memory for state history table");
  clear_superstate();
  CAESAR_START_STATE(
      static_cast<CAESAR_TYPE_STATE>(CAESAR_PUT_BASE_TABLE_1(core.caesar_all_states)));
  join_superstate_from_put_slot();

  core.caesar_input_gates = inputs;
  core.caesar_output_gates = outputs;
  core.the_channels = channels;
  core.the_input_channels = Nilut_channels();
  core.the_output_channels = Nilut_channels();
  for (ut_channels cell = channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1) {
    ut_channel channel = cell->ut_channel_1;
    KC_ASSERT_NONNULL(channel->iokind);
    if (channel->iokind->prod_sel == sel_UT_EnumInput) {
      core.the_input_channels = Consut_channels(channel, core.the_input_channels);
    } else {
      core.the_output_channels = Consut_channels(channel, core.the_output_channels);
    }
  }

  core.caesar_events = Nilut_events();
  coverage_open(inputs, outputs);
  prepare_expansion();
  caesar_compute_menu();
}
