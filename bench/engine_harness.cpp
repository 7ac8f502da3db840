/*
 * Binds a table model to the process-wide engine and rewinds that engine between timed runs.
 * start_engine comes first, because restart_superstate works on the tables and lists already held
 * in engine_core(). A setup step that reports failure ends the process.
 */
#include "bench/engine_harness.h"

#include <cstdio>
#include <cstdlib>

#include "bench/table_models.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "terms/terms.h"

namespace {

[[noreturn]] void harness_failure(const char* what) {
  std::fprintf(stderr, "engine harness: %s\n", what);
  std::exit(1);
}

}  // namespace

void start_engine(const TableModel& model) {
  engine_start_afresh();
  ut_channel in = UT_Channel(mkcasestring("in"));
  ut_channel out = UT_Channel(mkcasestring("out"));
  in->iokind = UT_EnumInput();
  out->iokind = UT_EnumOutput();
  if (!ut_set_strategy("ioco")) harness_failure("strategy ioco unknown");
  if (!ut_set_delta_event(out, "Delta")) harness_failure("suspension event Delta refused");
  Global_detect_delta(in)->detect_delta = false;
  Global_detect_delta(out)->detect_delta = true;

  // The engine keeps the lists for the whole run.
  static ut_channels channels = Consut_channels(in, Consut_channels(out, Nilut_channels()));
  // Built on the first call only; later calls pass the same lists again.
  static ut_gates inputs =
      Consut_gates(UT_External(mknocasestring(generated_input_gates)), Nilut_gates());
  static ut_gates outputs =
      Consut_gates(UT_External(mknocasestring(generated_output_gates)), Nilut_gates());

  // Must precede ut_lotos_init, which computes the first superstate from the installed table.
  table_model_install(&model);
  ut_lotos_init(1, inputs, outputs, channels);
}

void restart_superstate(bool forget_history) {
  caesar_cleanup(nullptr, nullptr);
  if (forget_history) {
    CAESAR_DELETE_TABLE_1(&engine_core().caesar_all_states);
    engine_core().caesar_all_states = create_state_table();
    if (engine_core().caesar_all_states == nullptr)
      harness_failure("no memory for a history table");
  }
  freelist_ut_events(engine_core().caesar_events);
  // The old list was just freed, so the field must not keep pointing at it.
  engine_core().caesar_events = Nilut_events();
  // Writes the initial state straight into the table's put slot, where the join below picks it up;
  // nothing may use the slot in between.
  CAESAR_START_STATE(
      static_cast<CAESAR_TYPE_STATE>(CAESAR_PUT_BASE_TABLE_1(engine_core().caesar_all_states)));
  join_superstate_from_put_slot();
}
