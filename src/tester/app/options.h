// The tester's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tester/log/settings.h"
#include "tester/scale/shard.h"

namespace tester {

/// The guidance of a test that names none: checking the state each transition
/// reaches finds the most faults for a few more inputs (bench/results/selection.md).
inline constexpr Guidance kDefaultGuidance = Guidance::Check;

/// The options as given; what is not given stays empty, so that a replay can
/// tell the log's settings from the user's.
struct TesterOptions {
  std::optional<std::string> primer;
  std::optional<std::string> inputs;
  std::optional<std::string> outputs;
  std::optional<std::string> suspension;
  std::optional<std::string> strategy;
  std::optional<std::int64_t> steps;
  std::optional<std::int32_t> seed;
  std::optional<int> timeout_ms;
  std::optional<int> hang_timeout_ms;
  std::optional<QuiescenceMode> mode;
  std::optional<int> primer_timeout_s;  // 0: no limit
  bool stop_at_eot = false;
  std::optional<Guidance> guidance;
  std::optional<std::int64_t> run_length;
  std::optional<std::string> reset_line;
  std::optional<double> time_s;
  std::optional<double> coverage_goal;
  std::optional<std::string> model;
  std::optional<std::string> hide;
  std::optional<std::string> quiet_outputs;
  std::vector<std::string> output_separators;
  std::optional<bool> symbols;           // --io: symbols (true) or events
  std::optional<unsigned> confirm;       // replays of the shrunk failure
  bool no_shrink = false;                // report a failure as found
  std::optional<double> shrink_time_s;   // how long shrinking may take
  std::optional<unsigned> shrink_tries;  // replays per shorter candidate
  std::optional<Shard> shard;            // this process runs one share of the test
  std::optional<std::uint32_t> jobs;     // run the test as this many shards at once
  std::optional<std::string> summary;
  std::optional<std::string> log;
  std::optional<std::string> replay;
  std::optional<std::string> report;  // the HTML page to write at the end
  std::optional<std::string> junit;   // the JUnit XML file to write at the end
  std::optional<std::string> name;    // the test's name in the report and JUnit file
  bool no_progress = false;
  bool verbose = false;
  bool help = false;
  /// The implementation's command: the first word that is no option, or every
  /// word after "--", and all words after it.
  std::vector<std::string> implementation;
};

/// Reads the arguments after the program name (with CLI11, see
/// base/command_line.h). Options take their value as the next argument or, for
/// long options, after "=". Returns nothing and stores a message in `error` on
/// an unknown option, a missing or bad value.
std::optional<TesterOptions> parse_options(const std::vector<std::string>& args,
                                           std::string* error);

/// The arguments with the options of these long names, and their values, left
/// out; the implementation's command stays as it is. For the arguments of the
/// shards that `--jobs` starts.
std::vector<std::string> args_without(const std::vector<std::string>& args,
                                      const std::vector<std::string_view>& long_names);

/// The usage text, with the program's name.
std::string usage_text(std::string_view program);

/// Option names that a replay takes from its log and that may therefore not be
/// given with --replay; empty when there is none.
std::vector<std::string> options_fixed_by_log(const TesterOptions& options);

}  // namespace tester
