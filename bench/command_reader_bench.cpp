// The command reader on the lines a test driver typically writes: reading the
// line, splitting the fields, parsing the event and checking the fields against
// each other. The lines come from a temporary file read from its start again
// whenever it ends.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/engine.h"
#include "primer/channels.h"
#include "primer/reader.h"
#include "terms/terms.h"

namespace {

constexpr const char* kLines[] = {
    "C_INPUTS",
    "C_GETINPUT",
    "C_INPUT\tevent=SHIL",
    "C_OUTPUTS",
    "C_OUTPUT\tevent=LIQ",
    "C_OUTPUT\tchannel=out\tsuspension=1",
    "C_STATEID",
    "C_STATS",
    "C_EOT",
    "C_INPUT\tevent=G !f(x, y) ?z\tchannel=in",
};
constexpr int kRepeats = 1000;

void BM_GetCommand(benchmark::State& state) {
  setup_channels();
  if (!ut_set_strategy("ioco") || !ut_set_delta_event(chan_out(), "Delta")) {
    state.SkipWithError("cannot set up the strategy and the suspension event");
    return;
  }
  FILE* input = std::tmpfile();
  if (input == nullptr) {
    state.SkipWithError("no temporary file");
    return;
  }
  for (int r = 0; r < kRepeats; ++r) {
    for (const char* line : kLines) std::fprintf(input, "%s\n", line);
  }
  std::rewind(input);
  set_command_input(input);

  for (auto _ : state) {
    main_command command = get_command();
    if (command->prod_sel == sel_C_Eof) {
      state.PauseTiming();
      std::rewind(input);
      state.ResumeTiming();
    } else if (command->prod_sel == sel_C_Error) {
      state.SkipWithError(command->casestring_2->name);
      release_command(command);
      break;
    }
    release_command(command);
  }
  set_command_input(nullptr);
  std::fclose(input);
}
BENCHMARK(BM_GetCommand);

}  // namespace
