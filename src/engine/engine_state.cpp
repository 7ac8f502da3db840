// The process's one engine, its release and a fresh start.
#include "engine/engine_state.h"

#include <initializer_list>
#include <memory>

#include "engine/engine.h"
#include "engine/engine_internal.h"

EngineStorage engine_storage;

// This body runs before the destructors of the parts, so the successor store still exists while
// the menu's lists are released. Clearing dest leaves the menu's events without a pointer to a
// released list.
EngineState::~EngineState() {
  if (core.caesar_events != nullptr) {
    for (ut_events cell = core.caesar_events; cell->prod_sel == sel_Consut_events;
         cell = cell->ut_events_1) {
      ut_event event = cell->ut_event_1;
      if (event->dest != nullptr) release_successors(event->dest);
      event->dest = nullptr;
    }
    freelist_ut_events(core.caesar_events);
  }
  if (core.caesar_all_states != nullptr) CAESAR_DELETE_TABLE_1(&core.caesar_all_states);

  if (core.the_channels != nullptr) {
    // The list itself is not released here, unlike the input and output lists below; just the flag
    // is taken back.
    for (ut_channels cell = core.the_channels; cell->prod_sel == sel_Consut_channels;
         cell = cell->ut_channels_1) {
      Global_previous_was_delta(cell->ut_channel_1)->was_delta = false;
    }
  }
  for (ut_channels list : {core.the_input_channels, core.the_output_channels}) {
    if (list != nullptr) freelist_ut_channels(list);
  }
}

void engine_start_afresh() {
  // Rebuilt in the same storage, so engine_state() keeps its address.
  std::destroy_at(&engine_storage.state);
  std::construct_at(&engine_storage.state);
}
