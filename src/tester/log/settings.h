// What one on-line test run is made of: the programs, primer's options and the
// tester's own choices. It is written at the head of the run log, so a replay
// starts from the same settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tester {

/// When the tester may give an input, and what counts as quiescence.
enum class QuiescenceMode {
  // Inputs only once the implementation is known to be quiescent: it announced
  // it with a line holding the suspension event's text, or, as long as it has
  // never announced, nothing came within the timeout. Once it has announced,
  // only announcements count.
  Announce,
  // As Announce, but only announcements count from the start: silence is never
  // quiescence, and an implementation silent past the hang timeout fails. The
  // verdict then never depends on how fast the machine is.
  AnnounceOnly,
  // Whenever primer asks for one; outputs already waiting are checked first.
  // Quiescence is seen by the timeout only. For implementations that never
  // announce quiescence; an output that crosses an input may be seen late.
  Timeout,
};

/// How the tester chooses each step of a run.
enum class Guidance {
  Random,    // primer's plain random choice (C_IOKIND, C_GETINPUT)
  Coverage,  // primer's guided choice towards the nearest uncovered transition (C_GUIDE)
  Check,     // the same, also checking the state each transition reaches (C_GUIDE check=1)
  Identify,  // coverage and the same checks together, in rounds (C_GUIDE check=3)
};

/// With target checks: check or identify.
inline bool checks_targets(Guidance guidance) {
  return guidance == Guidance::Check || guidance == Guidance::Identify;
}

/// "random", "coverage", "check" or "identify".
std::string_view guidance_name(Guidance guidance);
/// The guidance of that name, or none.
std::optional<Guidance> guidance_from_name(std::string_view name);

/// "announce", "announce-only" or "timeout".
std::string_view mode_name(QuiescenceMode mode);
/// The mode of that name, or none.
std::optional<QuiescenceMode> mode_from_name(std::string_view name);

struct RunSettings {
  std::int32_t seed = 0;             // primer's seed, never 0 (primer reads 0 as "use the clock")
  std::int64_t steps = 100;          // the step budget of the whole test, all runs together
  std::string inputs;                // input gates, comma-separated, as primer's -i
  std::string outputs;               // output gates, as primer's -o
  std::string suspension = "Delta";  // the suspension event's text
  std::string strategy = "ioco";     // "ioco" or "traces"
  QuiescenceMode mode = QuiescenceMode::Announce;
  int timeout_ms = 1000;  // how long to wait for an output before taking it as quiescence
  // How long the implementation may take to read an input, or, where silence
  // is no quiescence, to write its next line, before it fails as hung.
  int hang_timeout_ms = 60000;
  bool stop_at_eot = false;  // pass as soon as primer says the test may end
  // Plain random selection is what a log without a guidance field was made with.
  Guidance guidance = Guidance::Random;
  std::int64_t run_length = 0;  // steps of one run at most; 0: chosen from the model's depth
  std::optional<std::string> reset_line;     // written to the implementation to start a run
  std::optional<double> time_s;              // stop after this many seconds
  std::optional<double> coverage_goal;       // stop once this percentage of transitions is covered
  std::optional<std::string> model;          // primer's --model file
  std::optional<std::string> hide;           // primer's --hide gates
  std::optional<std::string> quiet_outputs;  // primer's --quiet-outputs list
  std::vector<std::string> output_separators;  // primer's --output-separator texts
  // The implementation speaks the model's own symbols (--io symbols) rather
  // than event texts: the tester translates with the model's label table.
  bool symbols = false;
  std::string primer;                       // the primer program
  std::vector<std::string> implementation;  // the implementation's command, one word per argument
  // The test's name in its reports (--name); empty: made by test_name().
  std::string name;

  /// primer's command line for these settings.
  std::vector<std::string> primer_command() const;
};

/// The test's name in its reports, such as a JUnit test suite on a CI server:
/// the name given, else the model's file name and the implementation's command
/// with the folders left out ("drinks.aut vs model-play mutant-3.aut"), so that
/// tests of one model against several implementations, or of several models,
/// have names of their own.
std::string test_name(const RunSettings& settings);

}  // namespace tester
