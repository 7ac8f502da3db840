#include "tester/app/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace tester {
namespace {

std::optional<std::int64_t> parse_integer(std::string_view text, std::int64_t low,
                                          std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A plain decimal number such as 12, 99.5 or .5, within the bounds.
std::optional<double> parse_decimal(std::string_view text, double low, double high) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(value >= low && value <= high)) return std::nullopt;
  return value;
}

using Apply = bool (*)(TesterOptions&, std::string_view value, std::string* error);
using Given = bool (*)(const TesterOptions&);

struct OptionSpec {
  char short_name;
  std::string_view long_name;
  std::string_view value_name;  // empty for an option without value
  std::string_view help;
  Apply apply;
  Given fixed_by_log;  // set for settings that a replay takes from its log
};

// The single list of options: parsing, the usage text and the replay check all
// come from it.
const std::array<OptionSpec, 36> kOptions =
    {
        {
            {'p', "primer", "PROGRAM",
             "the primer program (default: primer beside the tester, else on PATH)",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.primer = std::string(v);
               return true;
             },
             nullptr},
            {'i', "inputs", "GATES",
             "comma-separated input gates, passed to primer as -i (required)",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.inputs = std::string(v);
               return true;
             },
             [](const TesterOptions& o) { return o.inputs.has_value(); }},
            {'o', "outputs", "GATES",
             "comma-separated output gates, passed to primer as -o (required)",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.outputs = std::string(v);
               return true;
             },
             [](const TesterOptions& o) { return o.outputs.has_value(); }},
            {'d', "suspension", "EVENT",
             "the suspension event (default Delta); a line holding exactly this text from the "
             "implementation announces quiescence",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               if (v.empty()) {
                 *error = "the suspension event may not be empty";
                 return false;
               }
               o.suspension = std::string(v);
               return true;
             },
             [](const TesterOptions& o) { return o.suspension.has_value(); }},
            {'S', "strategy", "NAME", "ioco (default) or traces (quiescence is then not checked)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               if (v == "sim") {
                 // Under sim primer proposes no inputs: it simulates, it does not test.
                 *error = "the strategy sim cannot drive a test: use ioco or traces";
                 return false;
               }
               if (v != "ioco" && v != "traces") {
                 *error = "unknown strategy '" + std::string(v) + "': use ioco or traces";
                 return false;
               }
               o.strategy = std::string(v);
               return true;
             },
             [](const TesterOptions& o) { return o.strategy.has_value(); }},
            {'n', "steps", "N", "number of steps (default 100)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               o.steps = parse_integer(v, 1, std::numeric_limits<std::int64_t>::max());
               if (!o.steps)
                 *error =
                     "the number of steps must be a positive integer, not '" + std::string(v) + "'";
               return o.steps.has_value();
             },
             [](const TesterOptions& o) { return o.steps.has_value(); }},
            {'s', "seed", "N",
             "primer's seed, a non-zero 32-bit integer (default: chosen from the clock and "
             "printed)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const auto seed = parse_integer(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max());
               if (!seed || *seed == 0) {
                 *error =
                     "the seed must be a non-zero 32-bit integer, not '" + std::string(v) + "'";
                 return false;
               }
               o.seed = static_cast<std::int32_t>(*seed);
               return true;
             },
             [](const TesterOptions& o) { return o.seed.has_value(); }},
            {'t', "timeout", "MS",
             "quiescence timeout: milliseconds to wait for an output (default 1000)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const auto timeout = parse_integer(v, 1, 24 * 3600 * 1000);
               if (!timeout) {
                 *error = "the timeout must be a number of milliseconds from 1 to 86400000, not '" +
                          std::string(v) + "'";
                 return false;
               }
               o.timeout_ms = static_cast<int>(*timeout);
               return true;
             },
             nullptr},
            {'H', "hang-timeout", "MS",
             "how long the implementation may take to read an input, or to write its next line "
             "where silence is no quiescence, before it fails as hung (default 60000)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const auto timeout = parse_integer(v, 1, 24 * 3600 * 1000);
               if (!timeout) {
                 *error =
                     "the hang timeout must be a number of milliseconds from 1 to 86400000, not '" +
                     std::string(v) + "'";
                 return false;
               }
               o.hang_timeout_ms = static_cast<int>(*timeout);
               return true;
             },
             nullptr},
            {'q', "quiescence", "MODE",
             "announce (default): give an input only once the implementation is known to be "
             "quiescent, by its announcement or, until it first announces, by the timeout; "
             "announce-only: only announcements count; timeout: give inputs at once, see "
             "quiescence "
             "by the timeout only",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               o.mode = mode_from_name(v);
               if (!o.mode) {
                 *error = "unknown quiescence mode '" + std::string(v) +
                          "': use announce, announce-only or timeout";
               }
               return o.mode.has_value();
             },
             nullptr},
            {'W', "primer-timeout", "S",
             "seconds to wait for each answer of primer; 0 waits without limit (default 600)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const auto timeout = parse_integer(v, 0, 24 * 3600);
               if (!timeout) {
                 *error = "the primer timeout must be a number of seconds from 0 to 86400, not '" +
                          std::string(v) + "'";
                 return false;
               }
               o.primer_timeout_s = static_cast<int>(*timeout);
               return true;
             },
             nullptr},
            {'m', "model", "FILE",
             "the model primer serves, passed to primer as --model (an .aut LTS or a DOT Mealy "
             "machine)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               if (v.empty()) {
                 *error = "the model file name may not be empty";
                 return false;
               }
               o.model = std::string(v);
               return true;
             },
             nullptr},  // a replay takes the model from the user, not the log
            {'\0', "hide", "GATES",
             "gates of the model to hide, passed to primer as --hide (with --model)",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.hide = std::string(v);
               return true;
             },
             [](const TesterOptions& o) { return o.hide.has_value(); }},
            {'\0', "quiet-outputs", "LIST",
             "outputs of a DOT model that mean no response, passed to primer as --quiet-outputs "
             "(with --model)",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.quiet_outputs = std::string(v);
               return true;
             },
             [](const TesterOptions& o) { return o.quiet_outputs.has_value(); }},
            {'\0', "output-separator", "TEXT",
             "joins several outputs of one step of a DOT model, passed to primer as "
             "--output-separator (with --model; may be repeated)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               if (v.empty()) {
                 *error = "the output separator may not be empty";
                 return false;
               }
               o.output_separators.emplace_back(v);
               return true;
             },
             [](const TesterOptions& o) { return !o.output_separators.empty(); }},
            {'\0', "io", "MODE",
             "what the implementation reads and writes: events (default: event texts) or symbols "
             "(the model's own input and output symbols; needs --model)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               if (v != "events" && v != "symbols") {
                 *error = "unknown io mode '" + std::string(v) + "': use events or symbols";
                 return false;
               }
               o.symbols = v == "symbols";
               return true;
             },
             [](const TesterOptions& o) { return o.symbols.has_value(); }},
            {'g', "guidance", "HOW",
             "how each step is chosen: coverage (default: towards the nearest uncovered "
             "transition), check (coverage, and inputs that check the state each transition "
             "reaches), identify (coverage and those checks planned together: every "
             "transition's best check before any second one) or random",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               o.guidance = guidance_from_name(v);
               if (!o.guidance)
                 *error = "unknown guidance '" + std::string(v) +
                          "': use coverage, check, identify or random";
               return o.guidance.has_value();
             },
             [](const TesterOptions& o) { return o.guidance.has_value(); }},
            {'\0', "run-length", "N",
             "steps of one run at most (default: from the model's depth; see the README)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               o.run_length = parse_integer(v, 1, std::numeric_limits<std::int64_t>::max());
               if (!o.run_length)
                 *error = "the run length must be a positive integer, not '" + std::string(v) + "'";
               return o.run_length.has_value();
             },
             [](const TesterOptions& o) { return o.run_length.has_value(); }},
            {'\0', "reset", "LINE",
             "start each run after the first by writing LINE to the running implementation instead "
             "of starting it afresh",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               if (v.empty() || v.find_first_of("\n\r") != std::string_view::npos) {
                 *error = "the reset line must be a non-empty line of text";
                 return false;
               }
               o.reset_line = std::string(v);
               return true;
             },
             [](const TesterOptions& o) { return o.reset_line.has_value(); }},
            {'\0', "time", "S", "stop and pass after S seconds",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const std::optional<double> seconds = parse_decimal(v, 0.001, 1e7);
               if (!seconds) {
                 *error = "the time must be a number of seconds from 0.001 to 10000000, not '" +
                          std::string(v) + "'";
                 return false;
               }
               o.time_s = seconds;
               return true;
             },
             [](const TesterOptions& o) { return o.time_s.has_value(); }},
            {'\0', "no-shrink", "",
             "report a failing run as found, without looking for a shorter one that still fails",
             [](TesterOptions& o, std::string_view, std::string*) {
               o.no_shrink = true;
               return true;
             },
             [](const TesterOptions& o) { return o.no_shrink; }},
            {'\0', "shrink-time", "S",
             "look for a shorter failing run for at most S seconds (default: as long as the test "
             "took to find the failure, and at least a second)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const std::optional<double> seconds = parse_decimal(v, 0.001, 1e7);
               if (!seconds) {
                 *error =
                     "the shrink time must be a number of seconds from 0.001 to 10000000, "
                     "not '" +
                     std::string(v) + "'";
                 return false;
               }
               o.shrink_time_s = seconds;
               return true;
             },
             [](const TesterOptions& o) { return o.shrink_time_s.has_value(); }},
            {'\0', "shrink-tries", "N",
             "replays of each shorter candidate before it counts as passing, for implementations "
             "that do not always fail alike (default 1)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const auto tries = parse_integer(v, 1, 1000);
               if (!tries) {
                 *error = "the shrink tries must be an integer from 1 to 1000, not '" +
                          std::string(v) + "'";
                 return false;
               }
               o.shrink_tries = static_cast<unsigned>(*tries);
               return true;
             },
             [](const TesterOptions& o) { return o.shrink_tries.has_value(); }},
            {'\0', "confirm", "K",
             "replay a failure's shortest run K times, each from a fresh start, and say whether "
             "it fails every time; shrinking keeps only candidates that fail twice",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const auto times = parse_integer(v, 1, 1000);
               if (!times) {
                 *error = "the confirmations must be an integer from 1 to 1000, not '" +
                          std::string(v) + "'";
                 return false;
               }
               o.confirm = static_cast<unsigned>(*times);
               return true;
             },
             nullptr},
            {'\0', "coverage", "P",
             "stop and pass once P percent of the model's transitions are covered",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const std::optional<double> percent = parse_decimal(v, 0, 100);
               if (!percent) {
                 *error = "the coverage goal must be a percentage from 0 to 100, not '" +
                          std::string(v) + "'";
                 return false;
               }
               o.coverage_goal = percent;
               return true;
             },
             [](const TesterOptions& o) { return o.coverage_goal.has_value(); }},
            {'\0', "shard", "K/N",
             "run share K of N of the test (1 <= K <= N; with --seed, the test's seed); auto "
             "reads K and N from Slurm, a Kubernetes Indexed Job or GNU parallel; 'tester merge' "
             "joins the shards' summaries",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               o.shard = parse_shard(v, process_environment(), error);
               return o.shard.has_value();
             },
             [](const TesterOptions& o) { return o.shard.has_value(); }},
            {'j', "jobs", "J",
             "run the test as J shards at once on this machine, each with an implementation of "
             "its own, and merge their results (files named FILE.shard-K-of-J.EXT)",
             [](TesterOptions& o, std::string_view v, std::string* error) {
               const auto jobs = parse_integer(v, 1, 1024);
               if (!jobs) {
                 *error = "the number of jobs must be from 1 to 1024, not '" + std::string(v) + "'";
                 return false;
               }
               o.jobs = static_cast<std::uint32_t>(*jobs);
               return true;
             },
             [](const TesterOptions& o) { return o.jobs.has_value(); }},
            {'\0', "summary", "FILE",
             "write the outcome as one JSON object to FILE (verdict, seed, runs, steps, inputs, "
             "coverage, the failing run's trace)",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.summary = std::string(v);
               return true;
             },
             nullptr},
            {'e', "stop-at-eot", "", "pass as soon as primer says the test may end",
             [](TesterOptions& o, std::string_view, std::string*) {
               o.stop_at_eot = true;
               return true;
             },
             [](const TesterOptions& o) { return o.stop_at_eot; }},
            {'l', "log", "FILE", "write the run as JSON lines to FILE",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.log = std::string(v);
               return true;
             },
             nullptr},
            {'r', "replay", "LOG",
             "give the inputs of the logged run in the same order and check again",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.replay = std::string(v);
               return true;
             },
             nullptr},
            {'\0', "report", "FILE", "write the test's report, an HTML page, to FILE at its end",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.report = std::string(v);
               return true;
             },
             nullptr},
            {'\0', "junit", "FILE", "write the test's result as JUnit XML to FILE at its end",
             [](TesterOptions& o, std::string_view v, std::string*) {
               o.junit = std::string(v);
               return true;
             },
             nullptr},
            {'\0', "no-progress", "", "show no progress line on a terminal",
             [](TesterOptions& o, std::string_view, std::string*) {
               o.no_progress = true;
               return true;
             },
             nullptr},
            {'v', "verbose", "", "print every step as it is done",
             [](TesterOptions& o, std::string_view, std::string*) {
               o.verbose = true;
               return true;
             },
             nullptr},
            {'h', "help", "", "print this help",
             [](TesterOptions& o, std::string_view, std::string*) {
               o.help = true;
               return true;
             },
             nullptr},
        }};

const OptionSpec* find_short(char name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.short_name != '\0' && spec.short_name == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.long_name == name) return &spec;
  }
  return nullptr;
}

}  // namespace

std::optional<TesterOptions> parse_options(const std::vector<std::string>& args,
                                           std::string* error) {
  TesterOptions options;
  std::string message;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the implementation's command begins here

    const OptionSpec* spec;
    std::optional<std::string_view> inline_value;
    std::string shown;
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      const std::size_t equals = name.find('=');
      if (equals != std::string_view::npos) {
        inline_value = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
      spec = find_long(name);
      shown = "--" + std::string(name);
    } else {
      spec = arg.size() == 2 ? find_short(arg[1]) : nullptr;
      shown = arg;
    }
    if (!spec) {
      *error = "unknown option '" + arg + "'";
      return std::nullopt;
    }

    std::string_view value;
    if (spec->value_name.empty()) {
      if (inline_value) {
        *error = "the option " + shown + " takes no value";
        return std::nullopt;
      }
    } else if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = "the option " + shown + " needs a value (" + std::string(spec->value_name) + ")";
      return std::nullopt;
    }
    if (!spec->apply(options, value, &message)) {
      *error = message;
      return std::nullopt;
    }
  }
  options.implementation.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return options;
}

std::vector<std::string> args_without(const std::vector<std::string>& args,
                                      const std::vector<std::string_view>& long_names) {
  std::vector<std::string> kept;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--" || arg.size() < 2 || arg[0] != '-') break;
    const OptionSpec* spec = nullptr;
    bool inline_value = false;
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      const std::size_t equals = name.find('=');
      inline_value = equals != std::string_view::npos;
      spec = find_long(name.substr(0, equals));
    } else if (arg.size() == 2) {
      spec = find_short(arg[1]);
    }
    const bool takes_next = spec && !spec->value_name.empty() && !inline_value;
    const bool drop = spec && std::find(long_names.begin(), long_names.end(), spec->long_name) !=
                                  long_names.end();
    if (!drop) kept.push_back(arg);
    if (takes_next && i + 1 < args.size()) {
      ++i;
      if (!drop) kept.push_back(args[i]);
    }
  }
  kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return kept;
}

std::string usage_text(std::string_view program) {
  std::string text = "usage: " + std::string(program) +
                     " [options] -i GATES -o GATES [--] IMPLEMENTATION [ARGUMENTS...]\n"
                     "       " +
                     std::string(program) +
                     " [options] --replay LOG [--] IMPLEMENTATION [ARGUMENTS...]\n"
                     "       " +
                     std::string(program) +
                     " report LOG [--html FILE] [--junit FILE]\n"
                     "       " +
                     std::string(program) +
                     " merge SUMMARY... [--summary FILE] [--report FILE] [--junit FILE]\n"
                     "\n"
                     "Tests the implementation on-line against primer's specification. The\n"
                     "implementation is started directly, without a shell, with the given\n"
                     "arguments; it reads one input event per line and writes one output event\n"
                     "per line. Exit status: 0 pass, 1 fail (whatever the implementation did:\n"
                     "an output or quiescence not allowed, a malformed line, a crash, an exit,\n"
                     "a hang), 2 error of the test set-up, 128 + N when ended by signal N.\n"
                     "'report' makes a logged test's HTML page and JUnit file afterwards.\n"
                     "'merge' joins the summaries of the shards of one test (--shard) into one\n"
                     "verdict and one coverage.\n"
                     "\n"
                     "options:\n";
  constexpr std::size_t kHelpColumn = 27;
  constexpr std::size_t kWidth = 80;
  for (const OptionSpec& spec : kOptions) {
    std::string line = spec.short_name != '\0' ? "  -" + std::string(1, spec.short_name) + ", --"
                                               : std::string("      --");
    line += std::string(spec.long_name);
    if (!spec.value_name.empty()) line += " " + std::string(spec.value_name);
    // The help text is wrapped at blanks to fit the width.
    std::string_view help = spec.help;
    while (!help.empty()) {
      line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
      std::size_t take = help.size();
      if (line.size() + take > kWidth) {
        take = help.rfind(' ', kWidth - line.size());
        if (take == std::string_view::npos) take = help.find(' ');
        if (take == std::string_view::npos) take = help.size();
      }
      text += line + std::string(help.substr(0, take)) + "\n";
      help.remove_prefix(take);
      if (!help.empty() && help.front() == ' ') help.remove_prefix(1);
      line.clear();
    }
  }
  return text;
}

std::vector<std::string> options_fixed_by_log(const TesterOptions& options) {
  std::vector<std::string> names;
  for (const OptionSpec& spec : kOptions) {
    if (spec.fixed_by_log && spec.fixed_by_log(options))
      names.push_back("--" + std::string(spec.long_name));
  }
  return names;
}

}  // namespace tester
