// Fuzz target: the command reader and the key/value fields.
//
// The engine is started once on the built-in example model, as primer starts
// it. Each input is the driver's standard input, all of it (NUL bytes, bytes
// above 0x7F, long lines, runs of tabs), except its first byte, which picks the
// strategy the reader checks commands against. Every command read must be a
// proper command term and must be releasable. The same bytes then go through
// the field splitter directly, whose results must stay inside the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "fuzz/fuzz_support.h"
#include "primer/channels.h"
#include "primer/fields.h"
#include "primer/options.h"
#include "primer/reader.h"

namespace {

const char* const kStrategies[] = {"ioco", "traces", "sim"};

void start_engine() {
  setup_channels();
  if (!ut_set_strategy("ioco") || !ut_set_delta_event(chan_out(), "Delta"))
    fuzz::property_failed("reader_fuzz", "cannot set up the channels");
  Global_detect_delta(chan_out())->detect_delta = true;
  ut_lotos_init(1, parse_gate_list("SHIL"), parse_gate_list("LIQ,CHOC"), all_channels());
}

bool is_reader_result(main_command command) {
  switch (command->prod_sel) {
    case sel_C_Error:
      return command->casestring_1 != nullptr && command->casestring_2 != nullptr;
    case sel_C_Eot:
    case sel_C_Stats:
    case sel_C_StateId:
    case sel_C_State:
    case sel_C_Quit:
    case sel_C_Eof:
    case sel_C_Reset:
    case sel_C_Coverage:
    case sel_C_CoverageDetail:
      return true;
    case sel_C_Guide:
      return command->share_part < command->share_count;
    case sel_C_Inputs:
    case sel_C_Outputs:
      return command->ut_channel_option_1 != nullptr;
    case sel_C_WhichIO:
    case sel_C_Channels:
      return command->ut_channel_option_1 != nullptr && command->ut_sug_in_out_put_t_1 != nullptr;
    case sel_C_CheckInput:
    case sel_C_CheckOutput:
      return command->ut_event_1 != nullptr;
    case sel_C_GetInput:
    case sel_C_Output:
      return command->ut_event_option_1 != nullptr && command->ut_channel_option_1 != nullptr;
    default:
      return false;
  }
}

void read_all_commands(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteStream input(data, size);
  set_command_input(input.get());
  // Each command consumes at least one line, and a line at least one byte.
  std::size_t limit = size + 2;
  for (std::size_t n = 0;; ++n) {
    if (n > limit) fuzz::property_failed("reader_fuzz", "more commands than input lines");
    main_command command = get_command();
    if (command == nullptr || !is_reader_result(command))
      fuzz::property_failed("reader_fuzz", "the reader returned no proper command");
    bool end = command->prod_sel == sel_C_Eof;
    release_command(command);
    if (end) break;
  }
  set_command_input(nullptr);
}

bool inside(const char* p, const std::string& text) {
  return p >= text.data() && p <= text.data() + text.size();
}

// getfields and get_pairs on the bytes as one text, in every mode.
void split_fields(const std::uint8_t* data, std::size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  for (int maxargs = 0; maxargs <= 11; ++maxargs) {
    for (int multiflag = 0; multiflag <= 1; ++multiflag) {
      std::string text = original;
      std::vector<char*> args(static_cast<std::size_t>(maxargs) + 1, nullptr);
      int n = getfields(text.data(), args.data(), maxargs, multiflag, "\t=");
      if (n < 0 || n > (maxargs > 0 ? maxargs : 0))
        fuzz::property_failed("reader_fuzz", "getfields returned too many fields");
      for (int i = 0; i < n; ++i)
        if (!inside(args[static_cast<std::size_t>(i)], text))
          fuzz::property_failed("reader_fuzz", "a field points outside the text");
    }
  }
  std::string text = original;
  char* channel = nullptr;
  char* event = nullptr;
  char* suspension = nullptr;
  Pair_t keys[] = {{"channel", &channel}, {"event", &event}, {"suspension", &suspension}};
  get_pairs(text.data(), keys, 3);
  for (char* value : {channel, event, suspension}) {
    if (value == nullptr) continue;
    if (!inside(value, text) || *value == '\0')
      fuzz::property_failed("reader_fuzz", "a value is empty or outside the text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started = [] {
    fuzz::silence_stdout();  // answers' warnings; the fuzzer reports on standard error
    fuzz::set_up_for_the_process(start_engine);
    return true;
  }();
  (void)started;
  if (size == 0) return 0;
  if (!ut_set_strategy(kStrategies[data[0] % 3]))
    fuzz::property_failed("reader_fuzz", "cannot set the strategy");
  read_all_commands(data + 1, size - 1);
  split_fields(data + 1, size - 1);
  return 0;
}
