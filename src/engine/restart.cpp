// A new run within one process: back to the initial superstate, with the
// coverage gathered so far kept, so that one engine serves a whole test of
// many short runs.
#include "caesar/caesar_graph.h"
#include "engine/checks.h"
#include "engine/coverage.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"

void ut_restart() {
  caesar_cleanup(nullptr, nullptr);
  if (engine_core().caesar_events != nullptr) freelist_ut_events(engine_core().caesar_events);
  engine_core().caesar_events = Nilut_events();

  // The cleanup emptied the superstate: the initial state joins it alone.
  CAESAR_START_STATE(
      static_cast<CAESAR_TYPE_STATE>(CAESAR_PUT_BASE_TABLE_1(engine_core().caesar_all_states)));
  join_superstate_from_put_slot();
  engine_core().Stats.nr_statematches_initial = 0;

  // A fresh run has observed no quiescence yet, so C_IOKIND draws again as at
  // start.
  for (ut_channels cell = engine_core().the_channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1) {
    Global_previous_was_delta(cell->ut_channel_1)->was_delta = false;
  }

  checks::restart();
  caesar_compute_menu();
}
