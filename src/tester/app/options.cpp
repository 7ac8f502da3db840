/*
 * Turns the tester's command line into TesterOptions, and derives shortened argument lists, the
 * help text and the replay check from the same table. Each row of kOptions joins an option's names
 * and help to a handler that checks a value and stores it. add_options registers the rows with
 * CLI11; parse_options then lets the handlers fill in the options, while args_without uses the
 * registration only to find which words belong to which option. A handler refuses a value by
 * returning false with a message in `error`, which add_options throws as command_line::BadValue.
 */
#include "tester/app/options.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include "base/command_line.h"

namespace tester {
namespace {

using Apply = bool (*)(TesterOptions&, std::string_view value, std::string* error);
using Given = bool (*)(const TesterOptions&);

// One row of the table. `apply` must be set, as add_options calls it unchecked. `fixed_by_log` may
// be null, and options_fixed_by_log then never names the option, so a new setting that a replay
// takes from its log needs this function to be noticed beside --replay.
struct OptionSpec {
  // '\0' marks an option that has a long name only; add_options then registers no short form.
  char short_name;
  std::string_view long_name;
  std::string_view value_name;  // empty for an option without value
  std::string_view help;
  Apply apply;
  Given fixed_by_log;  // set for settings that a replay takes from its log
};

// What a number must be, and the bounds that says.
template <typename Number>
struct Rule {
  // The bounds are repeated in words in `must`, and nothing checks that the two agree: change them
  // together.
  Number low;
  Number high;
  // Worded so that `number` can append the refused value: `--confirm 0` gives "the confirmations
  // must be an integer from 1 to 1000, not '0'".
  std::string_view must;  // "the timeout must be ..."
};

using Whole = Rule<std::int64_t>;
using Decimal = Rule<double>;
// For counts without a limit of their own, the largest value their 64-bit fields can hold.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr Whole kSteps{1, kMost, "the number of steps must be a positive integer"};
// The upper bound is one day, 24 * 3600 * 1000 = 86400000 ms. It also keeps the value within the
// int field that `number` casts to, so a bound above 2147483647 would need a wider field.
constexpr Whole kTimeout{1, 24 * 3600 * 1000,
                         "the timeout must be a number of milliseconds from 1 to 86400000"};
constexpr Whole kHangTimeout{
    1, 24 * 3600 * 1000, "the hang timeout must be a number of milliseconds from 1 to 86400000"};
// Starts at 0, unlike the two timeouts above, because 0 stands for waiting without limit. The
// upper bound is again one day, 24 * 3600 = 86400 s.
constexpr Whole kPrimerTimeout{0, 24 * 3600,
                               "the primer timeout must be a number of seconds from 0 to 86400"};
constexpr Whole kRunLength{1, kMost, "the run length must be a positive integer"};
// This rule and the next two fill unsigned fields. Their lower bound of 1 keeps out negative
// numbers, which the cast in `number` would turn into huge counts.
constexpr Whole kShrinkTries{1, 1000, "the shrink tries must be an integer from 1 to 1000"};
constexpr Whole kConfirm{1, 1000, "the confirmations must be an integer from 1 to 1000"};
constexpr Whole kJobs{1, 1024, "the number of jobs must be from 1 to 1024"};
// The smallest time is a millisecond and not zero, so a limit that leaves no time at all is
// refused.
constexpr Decimal kTime{0.001, 1e7, "the time must be a number of seconds from 0.001 to 10000000"};
constexpr Decimal kShrinkTime{0.001, 1e7,
                              "the shrink time must be a number of seconds from 0.001 to 10000000"};
constexpr Decimal kCoverage{0, 100, "the coverage goal must be a percentage from 0 to 100"};
// These messages are named constants because non_empty_text takes its refusal as a template
// argument by reference. That needs an object with static storage; a string literal cannot be
// passed there.
constexpr std::string_view kNoSuspension = "the suspension event may not be empty";
constexpr std::string_view kNoModel = "the model file name may not be empty";
constexpr std::string_view kNoName = "the test's name may not be empty";

// Member points to a field of TesterOptions, so each use in the table becomes a plain function
// that fits Apply, with no state to carry. Empty text is accepted here, and in an optional field
// it still counts as given.
template <auto Member>
bool text(TesterOptions& options, std::string_view value, std::string*) {
  options.*Member = std::string(value);
  return true;
}

// For text that must not be empty. A refused value leaves the field as it was.
template <auto Member, const std::string_view& Refusal>
bool non_empty_text(TesterOptions& options, std::string_view value, std::string* error) {
  if (value.empty()) *error = Refusal;
  if (!value.empty()) options.*Member = std::string(value);
  return !value.empty();
}

// The value is ignored: for an option that takes none, add_options passes an empty one.
template <auto Member>
bool flag(TesterOptions& options, std::string_view, std::string*) {
  options.*Member = true;
  return true;
}

// Reads a number into an optional field, whose value type picks the parser: decimal for floating
// point, otherwise a 64-bit integer that is then cast to the field's type. The cast keeps the
// value only while Bounds lie within that type's range, which every rule used here has to respect.
// A refused value empties the field.
template <auto Member, const auto& Bounds>
bool number(TesterOptions& options, std::string_view value, std::string* error) {
  using Field = typename std::remove_reference_t<decltype(options.*Member)>::value_type;
  std::optional<Field> read;
  if constexpr (std::is_floating_point_v<Field>) {
    read = command_line::decimal(value, Bounds.low, Bounds.high);
  } else if (const auto whole = command_line::integer(value, Bounds.low, Bounds.high)) {
    read = static_cast<Field>(*whole);
  }
  if (!read) *error = std::string(Bounds.must) + ", not '" + std::string(value) + "'";
  options.*Member = read;
  return read.has_value();
}

// Whether the option was given.
template <auto Member>
bool given(const TesterOptions& options) {
  const auto& field = options.*Member;
  // The field's type decides what counts as given: a plain bool must be true, an optional must
  // hold something, and a list must not be empty. An optional bool takes the second branch, so a
  // stored false counts as given too. The branches are `if constexpr` because each compiles only
  // for its own kind of field.
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, bool>) {
    return field;
  } else if constexpr (requires { field.has_value(); }) {
    return field.has_value();
  } else {
    return !field.empty();
  }
}

bool seed(TesterOptions& options, std::string_view value, std::string* error) {
  // Reading within the 32-bit limits makes the cast below exact. Zero lies inside those limits and
  // so needs a test of its own: 2147483648 and 0 are both refused, with the same message.
  const auto seed = command_line::integer(value, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max());
  if (!seed || *seed == 0) {
    *error = "the seed must be a non-zero 32-bit integer, not '" + std::string(value) + "'";
    return false;
  }
  options.seed = static_cast<std::int32_t>(*seed);
  return true;
}

bool strategy(TesterOptions& options, std::string_view value, std::string* error) {
  if (value == "sim") {
    // Under sim primer proposes no inputs: it simulates, it does not test.
    *error = "the strategy sim cannot drive a test: use ioco or traces";
  } else if (value != "ioco" && value != "traces") {
    *error = "unknown strategy '" + std::string(value) + "': use ioco or traces";
  } else {
    options.strategy = std::string(value);
  }
  return options.strategy.has_value();
}

bool quiescence(TesterOptions& options, std::string_view value, std::string* error) {
  // An unknown name yields an empty optional, which is stored as it is. The field therefore shows
  // whether the value was accepted, and a refused name also clears an earlier one. `guidance`
  // below works the same way.
  options.mode = mode_from_name(value);
  if (!options.mode)
    *error = "unknown quiescence mode '" + std::string(value) +
             "': use announce, announce-only or timeout";
  return options.mode.has_value();
}

bool guidance(TesterOptions& options, std::string_view value, std::string* error) {
  options.guidance = guidance_from_name(value);
  if (!options.guidance)
    *error =
        "unknown guidance '" + std::string(value) + "': use coverage, check, identify or random";
  return options.guidance.has_value();
}

bool io(TesterOptions& options, std::string_view value, std::string* error) {
  if (value != "events" && value != "symbols") {
    *error = "unknown io mode '" + std::string(value) + "': use events or symbols";
    return false;
  }
  // Both names store a value. With `events` the field holds false and is not empty, so the replay
  // check can tell `--io events` from no --io at all.
  options.symbols = value == "symbols";
  return true;
}

bool output_separator(TesterOptions& options, std::string_view value, std::string* error) {
  if (value.empty()) *error = "the output separator may not be empty";
  // Adds to the list where other options replace their value, so giving + and then / in two uses
  // of the option leaves both, in that order.
  if (!value.empty()) options.output_separators.emplace_back(value);
  return !value.empty();
}

bool reset(TesterOptions& options, std::string_view value, std::string* error) {
  // The text is to be written to the implementation as one line. A line break inside it would
  // split it into several.
  if (value.empty() || value.find_first_of("\n\r") != std::string_view::npos) {
    *error = "the reset line must be a non-empty line of text";
    return false;
  }
  options.reset_line = std::string(value);
  return true;
}

bool shard(TesterOptions& options, std::string_view value, std::string* error) {
  // parse_shard stores the message for a bad value itself. It is handed the environment because
  // `auto` takes K and N from there.
  options.shard = parse_shard(value, process_environment(), error);
  return options.shard.has_value();
}

using O = TesterOptions;

// The single list of options: parsing, the usage text and the replay check all
// come from it.
const std::array<OptionSpec, 37> kOptions = {{
    {'p', "primer", "PROGRAM",
     "the primer program (default: primer beside the tester, else on PATH)", text<&O::primer>,
     nullptr},
    {'i', "inputs", "GATES", "comma-separated input gates, passed to primer as -i (required)",
     text<&O::inputs>, given<&O::inputs>},
    {'o', "outputs", "GATES", "comma-separated output gates, passed to primer as -o (required)",
     text<&O::outputs>, given<&O::outputs>},
    {'d', "suspension", "EVENT",
     "the suspension event (default Delta); a line holding exactly this text from the "
     "implementation announces quiescence",
     non_empty_text<&O::suspension, kNoSuspension>, given<&O::suspension>},
    {'S', "strategy", "NAME", "ioco (default) or traces (quiescence is then not checked)", strategy,
     given<&O::strategy>},
    {'n', "steps", "N", "number of steps (default 100)", number<&O::steps, kSteps>,
     given<&O::steps>},
    {'s', "seed", "N",
     "primer's seed, a non-zero 32-bit integer (default: chosen from the clock and printed)", seed,
     given<&O::seed>},
    {'t', "timeout", "MS", "quiescence timeout: milliseconds to wait for an output (default 1000)",
     number<&O::timeout_ms, kTimeout>, nullptr},
    {'H', "hang-timeout", "MS",
     "how long the implementation may take to read an input, or to write its next line where "
     "silence is no quiescence, before it fails as hung (default 60000)",
     number<&O::hang_timeout_ms, kHangTimeout>, nullptr},
    {'q', "quiescence", "MODE",
     "announce (default): give an input only once the implementation is known to be quiescent, by "
     "its announcement or, until it first announces, by the timeout; announce-only: only "
     "announcements count; timeout: give inputs at once, see quiescence by the timeout only",
     quiescence, nullptr},
    {'W', "primer-timeout", "S",
     "seconds to wait for each answer of primer; 0 waits without limit (default 600)",
     number<&O::primer_timeout_s, kPrimerTimeout>, nullptr},
    {'m', "model", "FILE",
     "the model primer serves, passed to primer as --model (an .aut LTS or a DOT Mealy machine)",
     non_empty_text<&O::model, kNoModel>,
     nullptr},  // a replay takes the model from the user, not the log
    {'\0', "hide", "GATES", "gates of the model to hide, passed to primer as --hide (with --model)",
     text<&O::hide>, given<&O::hide>},
    {'\0', "quiet-outputs", "LIST",
     "outputs of a DOT model that mean no response, passed to primer as --quiet-outputs (with "
     "--model)",
     text<&O::quiet_outputs>, given<&O::quiet_outputs>},
    {'\0', "output-separator", "TEXT",
     "joins several outputs of one step of a DOT model, passed to primer as --output-separator "
     "(with --model; may be repeated)",
     output_separator, given<&O::output_separators>},
    {'\0', "io", "MODE",
     "what the implementation reads and writes: events (default: event texts) or symbols (the "
     "model's own input and output symbols; needs --model)",
     io, given<&O::symbols>},
    {'g', "guidance", "HOW",
     "how each step is chosen: coverage (towards the nearest uncovered transition), check "
     "(default: coverage, and inputs that check the state each transition reaches, which finds the "
     "most faults), identify (coverage and those checks planned together: every transition's best "
     "check before any second one) or random",
     guidance, given<&O::guidance>},
    {'\0', "run-length", "N",
     "steps of one run at most (default: from the model's depth; see the README)",
     number<&O::run_length, kRunLength>, given<&O::run_length>},
    {'\0', "reset", "LINE",
     "start each run after the first by writing LINE to the running implementation instead of "
     "starting it afresh",
     reset, given<&O::reset_line>},
    {'\0', "time", "S", "stop and pass after S seconds", number<&O::time_s, kTime>,
     given<&O::time_s>},
    {'\0', "no-shrink", "",
     "report a failing run as found, without looking for a shorter one that still fails",
     flag<&O::no_shrink>, given<&O::no_shrink>},
    {'\0', "shrink-time", "S",
     "look for a shorter failing run for at most S seconds (default: as long as the test took to "
     "find the failure, and at least a second)",
     number<&O::shrink_time_s, kShrinkTime>, given<&O::shrink_time_s>},
    {'\0', "shrink-tries", "N",
     "replays of each shorter candidate before it counts as passing, for implementations that do "
     "not always fail alike (default 1)",
     number<&O::shrink_tries, kShrinkTries>, given<&O::shrink_tries>},
    {'\0', "confirm", "K",
     "replay a failure's shortest run K times, each from a fresh start, and say whether it fails "
     "every time; shrinking keeps only candidates that fail twice",
     number<&O::confirm, kConfirm>, nullptr},
    {'\0', "coverage", "P", "stop and pass once P percent of the model's transitions are covered",
     number<&O::coverage_goal, kCoverage>, given<&O::coverage_goal>},
    {'\0', "shard", "K/N",
     "run share K of N of the test (1 <= K <= N; with --seed, the test's seed); auto reads K and "
     "N from Slurm, a Kubernetes Indexed Job or GNU parallel; 'tester merge' joins the shards' "
     "summaries",
     shard, given<&O::shard>},
    {'j', "jobs", "J",
     "run the test as J shards at once on this machine, each with an implementation of its own, "
     "and merge their results (files named FILE.shard-K-of-J.EXT)",
     number<&O::jobs, kJobs>, given<&O::jobs>},
    {'\0', "summary", "FILE",
     "write the outcome as one JSON object to FILE (verdict, seed, runs, steps, inputs, coverage, "
     "the failing run's trace)",
     text<&O::summary>, nullptr},
    {'e', "stop-at-eot", "", "pass as soon as primer says the test may end", flag<&O::stop_at_eot>,
     given<&O::stop_at_eot>},
    {'l', "log", "FILE", "write the run as JSON lines to FILE", text<&O::log>, nullptr},
    {'r', "replay", "LOG", "give the inputs of the logged run in the same order and check again",
     text<&O::replay>, nullptr},
    {'\0', "report", "FILE", "write the test's report, an HTML page, to FILE at its end",
     text<&O::report>, nullptr},
    {'\0', "junit", "FILE", "write the test's result as JUnit XML to FILE at its end",
     text<&O::junit>, nullptr},
    {'\0', "name", "NAME",
     "the test's name in its report and JUnit file, and so on a CI server (default: the model's "
     "file name and the implementation's command, such as 'drinks.aut vs drinks-machine')",
     non_empty_text<&O::name, kNoName>, nullptr},
    {'\0', "no-progress", "", "show no progress line on a terminal", flag<&O::no_progress>,
     nullptr},
    {'v', "verbose", "", "print every step as it is done", flag<&O::verbose>, nullptr},
    {'h', "help", "", "print this help", flag<&O::help>, nullptr},
}};

// The options of kOptions in a CLI11 app: each value is read into `options`
// in the order of the command line.
void add_options(CLI::App& app, TesterOptions& options) {
  app.set_help_flag();  // -h is the tester's own, in kOptions
  for (const OptionSpec& spec : kOptions) {
    // CLI11 takes all names of an option in one string, separated by commas: 'p' and "primer"
    // become "-p,--primer".
    std::string names = "--" + std::string(spec.long_name);
    if (spec.short_name != '\0') names = std::string("-") + spec.short_name + "," + names;
    // Holds references, so `options` must live as long as `app` is used for parsing. `spec` refers
    // to an element of the static table and stays valid after the loop.
    const auto apply = [&options, &spec](const std::string& value) {
      std::string error;
      // The callbacks that CLI11 calls return nothing, so a refusal can only leave them as an
      // exception that carries the handler's message.
      if (!spec.apply(options, value, &error)) throw command_line::BadValue(error);
    };
    // An empty value_name alone makes an option a flag. Registered the other way, it would take
    // the next word of the command line as its value.
    CLI::Option* option = spec.value_name.empty()
                              ? app.add_flag_callback(names, [apply] { apply(""); })
                              : app.add_option_function<std::string>(names, apply)
                                    ->type_name(std::string(spec.value_name));
    // Runs the handler as soon as its option has been read, once for each occurrence, and not once
    // after the whole line. Repeating --output-separator depends on this.
    option->trigger_on_parse();
  }
}

}  // namespace

std::optional<TesterOptions> parse_options(const std::vector<std::string>& args,
                                           std::string* error) {
  TesterOptions options;
  CLI::App app;
  add_options(app, options);
  // The handlers fill in `options` during this call, and the implementation's words go straight
  // into their field. After a fault the half-filled options are dropped and only the message is
  // passed on.
  if (const auto fault = command_line::parse(app, args, true, options.implementation)) {
    *error = fault->message;
    return std::nullopt;
  }
  return options;
}

// Finds the words of each option through the same registration that parsing uses, then copies the
// words that are not dropped, in their order. Without "seed", the arguments `-n 50 -s 7 prog`
// become `-n 50 prog`.
std::vector<std::string> args_without(const std::vector<std::string>& args,
                                      const std::vector<std::string_view>& long_names) {
  TesterOptions unused;
  CLI::App app;
  add_options(app, unused);
  const command_line::Layout layout = command_line::layout(app, args, true);
  std::vector<std::string> kept;
  for (const command_line::Layout::Use& use : layout.uses) {
    // Matches the option's long name and not the word typed, so naming "seed" drops `-s 7` as well
    // as `--seed 7`. A use that belongs to no option is kept.
    const bool drop =
        use.option && std::any_of(long_names.begin(), long_names.end(), [&](std::string_view name) {
          return use.option->check_lname(std::string(name));
        });
    if (drop) continue;
    // An option and its value are kept or dropped together, whether they take two words, as in
    // `--steps 50`, or one, as in `--steps=50`.
    const auto first = args.begin() + static_cast<std::ptrdiff_t>(use.word);
    kept.insert(kept.end(), first, first + static_cast<std::ptrdiff_t>(use.words));
  }
  // The words from here on are copied without a look at them, so a `--seed` among the
  // implementation's own arguments survives.
  kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(layout.end), args.end());
  return kept;
}

std::string usage_text(std::string_view program) {
  std::string text =
      R"(usage: PROGRAM [options] -i GATES -o GATES [--] IMPLEMENTATION [ARGUMENTS...]
       PROGRAM [options] --replay LOG [--] IMPLEMENTATION [ARGUMENTS...]
       PROGRAM report LOG [--html FILE] [--junit FILE] [--name NAME]
       PROGRAM merge SUMMARY... [--summary FILE] [--report FILE] [--junit FILE] [--name NAME]

Tests the implementation on-line against primer's specification. The
implementation is started directly, without a shell, with the given
arguments; it reads one input event per line and writes one output event
per line. Exit status: 0 pass, 1 fail (whatever the implementation did:
an output or quiescence not allowed, a malformed line, a crash, an exit,
a hang), 2 error of the test set-up, 128 + N when ended by signal N.
'report' makes a logged test's HTML page and JUnit file afterwards.
'merge' joins the summaries of the shards of one test (--shard) into one
verdict and one coverage.

options:
)";
  // The search goes on behind the inserted name, so a program name that itself contains PROGRAM is
  // not replaced again and the loop ends. The 7 is the length of "PROGRAM".
  for (std::size_t at = text.find("PROGRAM"); at != std::string::npos;
       at = text.find("PROGRAM", at + program.size()))
    text.replace(at, 7, program);
  // Added after the replacement, because PROGRAM is also the value name shown for --primer and has
  // to stay as it is there.
  for (const OptionSpec& spec : kOptions)
    text += command_line::option_help(spec.short_name, spec.long_name, spec.value_name, spec.help);
  return text;
}

std::vector<std::string> options_fixed_by_log(const TesterOptions& options) {
  std::vector<std::string> names;
  for (const OptionSpec& spec : kOptions) {
    // A row without the function is passed over, so options such as --timeout or --log are not
    // reported even when given. The names come out in the table's order, not in that of the
    // command line.
    if (spec.fixed_by_log && spec.fixed_by_log(options))
      names.push_back("--" + std::string(spec.long_name));
  }
  return names;
}

}  // namespace tester
