/*
 * Runs the program from start-up to exit code. primer_main puts a default strategy and delta event
 * in place, lets the command line override them, passes seed, gates and channels to ut_lotos_init,
 * then runs main_loop and finalize. The stop flag and the first output error are variables of this
 * unit, reached through finished, we_are_finished and note_output_error. The result is 1 after a
 * usage error or a failed write to standard output, otherwise 0.
 */
#include "primer/primer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "primer/channels.h"
#include "primer/loop.h"
#include "primer/options.h"

namespace {

constexpr const char* def_delta_event_str = "Delta";
constexpr const char* def_strategy_str = "ioco";

int we_stop = 0;
int output_error = 0;  // errno of the first failed write to standard output

void use_default_strategy() {
  if (!ut_set_strategy(def_strategy_str)) kc_assertionFailed(__FILE__, __LINE__);
}

void use_default_delta_event() {
  if (!ut_set_delta_event(chan_out(), def_delta_event_str)) kc_assertionFailed(__FILE__, __LINE__);
}

void set_detect_delta(ut_channels channels, bool detect) {
  for (ut_channels cell = channels; cell->prod_sel == sel_Consut_channels;
       cell = cell->ut_channels_1)
    Global_detect_delta(cell->ut_channel_1)->detect_delta = detect;
}

// Quiescence is observable on output channels under ioco and sim, nowhere
// under traces.
void set_quiescence_detection() {
  switch (ut_strategy_cur()->prod_sel) {
    case sel_UT_StrategyIoco:
    case sel_UT_StrategyLCSim:
      set_detect_delta(channels_out(), true);
      set_detect_delta(channels_in(), false);
      break;
    case sel_UT_StrategyTraces:
      set_detect_delta(all_channels(), false);
      break;
    default:
      KC_NO_DEFAULT("set_quiescence_detection");
  }
}

ut_gates gate_list(const std::optional<std::string>& text, const char* warning) {
  // An option that was not given arrives as a null pointer, an empty one as an empty string. If no
  // gates result, the warning is printed and the empty list is still returned, so start-up goes
  // on.
  ut_gates gates = parse_gate_list(text ? text->c_str() : nullptr);
  if (length_ut_gates(gates) == 0) {
    std::fputs(warning, stdout);
    std::fflush(stdout);
  }
  return gates;
}

}  // namespace

int finished() {
  return we_stop;
}

void we_are_finished() {
  we_stop = 1;
}

void note_output_error(int error) {
  // An error of 0 is stored as EIO, because 0 here means that no write has failed yet. After calls
  // with 0 and then ENOSPC the value stays EIO.
  if (output_error == 0) output_error = error != 0 ? error : EIO;
}

void finalize() {
  put_answer(A_Quit());
  if (std::ferror(stdout)) note_output_error(errno);
  caesar_cleanup(nullptr, nullptr);
}

int primer_main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "primer";

  setup_channels();
  use_default_strategy();
  use_default_delta_event();

  Options options = read_options(argc, argv, stdout);
  if (options.errflg != 0 || options.words_left) {
    std::printf(
        "A_ERROR usage: %s [-s seed] [-i inputgate1,gate2,..] [-o outputgate1,gate2,...] "
        "[-d delta-event] [-S strategy]\n",
        program);
    std::fflush(stdout);
    return 1;
  }

  ut_gates igates = gate_list(options.istr, "A_WARNING input gate list is empty\n");
  ut_gates ogates = gate_list(options.ostr, "A_WARNING output gate list is empty\n");

  // A refused event does not end the run: the default is set again and start-up continues. The
  // strategy below is handled the same way.
  if (options.dstr && !ut_set_delta_event(chan_out(), options.dstr->c_str())) {
    std::printf("A_ERROR %s: can not parse delta-event: %s\n", program, options.dstr->c_str());
    std::printf("A_ERROR %s: using default delta-event: %s\n", program, def_delta_event_str);
    use_default_delta_event();
  }

  if (options.Sstr && !ut_set_strategy(options.Sstr->c_str())) {
    std::printf("A_ERROR %s: unknown strategy: %s\n", program, options.Sstr->c_str());
    std::printf("A_ERROR %s: using default strategy: %s\n", program, def_strategy_str);
    std::printf("A_ERROR %s: known strategies: %s\n", program, ut_all_strategy_representations());
    use_default_strategy();
  }

  // Must come after the strategy is final, since the flags are chosen from ut_strategy_cur().
  // Called before -S is applied, it would set them for ioco whatever was asked for.
  set_quiescence_detection();
  ut_lotos_init(options.seed, igates, ogates, all_channels());

  we_stop = 0;
  if (std::ferror(stdout)) note_output_error(errno);  // the start-up lines
  main_loop();
  finalize();
  // The flush brings out failures of text still in the buffer, and ferror keeps those of earlier
  // writes. The message goes to stderr because stdout is the stream that failed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    note_output_error(errno);
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 std::strerror(output_error));
    return 1;
  }
  return 0;
}
