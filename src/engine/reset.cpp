// Starting the engine afresh within one process, for tests and benchmarks.
#include <cstring>
#include <initializer_list>

#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"

void engine_reset_for_tests() {
  // This comes before the menu is freed, because the cleanup reaches the successor lists through
  // the menu's events.
  caesar_cleanup(nullptr, nullptr);
  if (caesar_events != nullptr) freelist_ut_events(caesar_events);
  caesar_events = nullptr;
  if (caesar_all_states != nullptr) CAESAR_DELETE_TABLE_1(&caesar_all_states);

  // The flags hang on the channel terms rather than on the list, so they are cleared while the
  // list can still be walked.
  if (the_channels != nullptr) {
    for (ut_channels cell = the_channels; cell->prod_sel == sel_Consut_channels;
         cell = cell->ut_channels_1) {
      Global_previous_was_delta(cell->ut_channel_1)->was_delta = false;
    }
  }
  // Only these two lists were built by the engine; the_channels came from the caller and is merely
  // dropped below.
  for (ut_channels* list : {&the_input_channels, &the_output_channels}) {
    if (*list != nullptr) freelist_ut_channels(*list);
    *list = nullptr;
  }
  the_channels = nullptr;
  caesar_input_gates = nullptr;
  caesar_output_gates = nullptr;

  forget_label_events();
  forget_superstate_ids();
  coverage_close();
  memset(&Stats, 0, sizeof Stats);
  initstates = {};
  transstates = {};
  allstates = {};
}
