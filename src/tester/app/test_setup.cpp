/*
 * Turns the parsed options into one RunSettings and prepares what surrounds the run.
 * settings_from_options takes a base from the replayed log or from the options, lets a shard
 * replace the seed and steps, and then lays timeouts, mode and programs over it.
 * shard_test_identity goes back to the options for the whole test's seed and steps, because the
 * settings hold only the shard's by then. make_error_file and last_lines are two ends of one
 * descriptor: the first creates the file, the second reads its tail back.
 */
#include "tester/app/test_setup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/files.h"
#include "base/text.h"
#include "tester/link/line_link.h"
#include "tester/scale/shard.h"

namespace tester {
namespace {

// The separator is added once the text is no longer empty, so two words "-s" and "-n" with ", "
// give "-s, -n", and empty words at the front leave no separator behind.
std::string join(const std::vector<std::string>& words, const std::string& separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// The program a command runs: its path, searched on PATH as execvp would.
std::string program_path(const std::string& name) {
  // A name with a slash is already a path and is not searched for, as with execvp.
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The comparison includes the end so that an empty last entry counts. With "/bin:" the second
  // round starts at 5, the size of the text, and yields ".", since an empty PATH entry means the
  // current folder.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // Finding nothing is no error here: the bare name goes back to the caller.
  return name;
}

// The model a replay serves. A log is a file from anywhere: the model it
// names is opened only when the user names it too (--model), never because
// the log says so.
std::optional<std::string> replay_model(const RunLog& log, const TesterOptions& options) {
  if (log.settings.model && !options.model) {
    throw SetupError("the logged run served the model " + quote(*log.settings.model) +
                     ": give it with --model FILE after --replay " + *options.replay +
                     " (a replay opens no file because a log names it)");
  }
  if (!log.settings.model && options.model) {
    throw SetupError("the logged run served the model built into primer: leave out --model " +
                     *options.model);
  }
  // Here either both name a model or neither does. The user's path is the one used, so the file
  // may have moved since the run was logged.
  return options.model;
}

// A replay's settings: the log's, with the model and the programs the user
// names.
RunSettings logged_settings(const TesterOptions& options, std::optional<RunLog>& replayed) {
  // Options that the log decides are refused, not silently ignored, and all of them are named in
  // one message.
  const std::vector<std::string> fixed = options_fixed_by_log(options);
  if (!fixed.empty()) {
    throw SetupError("a replay takes its settings from the log; leave out " + join(fixed, ", "));
  }
  std::ifstream in(*options.replay);
  if (!in) throw SetupError("cannot read the log " + *options.replay + ": " + std::strerror(errno));
  replayed = read_run_log(in, *options.replay);
  check_replayable(*replayed, *options.replay);
  // Works on a copy, so `replayed` keeps the model and programs of the logged run while the
  // caller's settings get the user's.
  RunSettings settings = replayed->settings;
  settings.model = replay_model(*replayed, options);
  // A log names the programs it ran, but a replay never starts a program
  // because a log says so: the user names them.
  if (options.implementation.empty()) {
    throw SetupError(
        "give the implementation's command after --replay " + *options.replay +
        "; the logged run tested: " + shell_command(replayed->settings.implementation));
  }
  return settings;
}

// A new test's settings: the options', refused where they contradict each other.
RunSettings given_settings(const TesterOptions& options) {
  // Starts from the defaults of RunSettings; suspension, strategy, steps and name keep theirs when
  // the option is absent.
  RunSettings settings;
  if (!options.inputs || !options.outputs) {
    throw SetupError("give the input gates with -i and the output gates with -o");
  }
  if (options.implementation.empty()) throw SetupError("give the implementation's command");
  settings.inputs = *options.inputs;
  settings.outputs = *options.outputs;
  if (options.suspension) settings.suspension = *options.suspension;
  if (options.strategy) settings.strategy = *options.strategy;
  if (options.steps) settings.steps = *options.steps;
  // A seed is settled even when none was given, so that the settings hold the number the run uses.
  settings.seed = options.seed ? *options.seed : seed_from_clock();
  settings.stop_at_eot = options.stop_at_eot;
  settings.guidance = options.guidance.value_or(kDefaultGuidance);
  settings.run_length = options.run_length.value_or(0);
  settings.reset_line = options.reset_line;
  settings.time_s = options.time_s;
  settings.coverage_goal = options.coverage_goal;
  settings.model = options.model;
  settings.hide = options.hide;
  // This check and the two like it below read settings.model, so they must come after it has been
  // set. Each covers options that mean nothing without a model file.
  if (settings.hide && !settings.model)
    throw SetupError("--hide names gates of a model given with --model; give the model too");
  settings.quiet_outputs = options.quiet_outputs;
  settings.output_separators = options.output_separators;
  if ((settings.quiet_outputs || !settings.output_separators.empty()) && !settings.model) {
    throw SetupError(
        "--quiet-outputs and --output-separator say how to read a model given with --model; "
        "give the model too");
  }
  settings.symbols = options.symbols.value_or(false);
  if (settings.symbols && !settings.model) {
    throw SetupError(
        "--io symbols translates with the model's labels: give the model with --model");
  }
  if (options.name) settings.name = *options.name;
  return settings;
}

// A shard's own seed and share of the steps, derived from the test's.
void take_shard(const TesterOptions& options, RunSettings& settings) {
  // Every shard derives its own seed and share from the test's, so the test
  // must have one seed that all shards are given.
  if (!options.seed) {
    throw SetupError("--shard " + shard_name(*options.shard) +
                     " needs the test's seed: give every shard the same --seed");
  }
  // Checks the whole test's steps against the number of shards, so it must run before the steps
  // are cut to this shard's share.
  if (const std::optional<std::string> message =
          check_shard_budget(settings.steps, options.shard->count))
    throw SetupError(*message);
  settings.seed = shard_seed(*options.seed, *options.shard);
  // Overwrites the total with the share. A second call would take a share of a share, and later
  // code that needs the total must read it from the options.
  settings.steps = shard_steps(settings.steps, *options.shard);
}

}  // namespace

std::int32_t seed_from_clock() {
  // The process id goes into the upper half, so that testers started in the same second generally
  // differ. With time 5 and process id 3 the result is 196608 ^ 5 = 196613.
  const auto mixed =
      static_cast<std::uint32_t>(time(nullptr)) ^ (static_cast<std::uint32_t>(getpid()) << 16);
  // Clears the top bit, so the seed fits a signed 32-bit number and is not negative.
  const auto seed = static_cast<std::int32_t>(mixed & 0x7FFFFFFF);
  return seed == 0 ? 1 : seed;
}

// For "/opt/bin/tester" this tries "/opt/bin/primer". A program name without a slash gives no
// folder to look in, so the bare name is left to the PATH search.
std::string default_primer(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = program.substr(0, slash + 1) + "primer";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "primer";
}

RunSettings settings_from_options(const std::string& program, const TesterOptions& options,
                                  std::optional<RunLog>& replayed) {
  RunSettings settings =
      options.replay ? logged_settings(options, replayed) : given_settings(options);
  // Must follow the choice of base settings, because the shard's share is computed from the steps
  // found there.
  if (options.shard) take_shard(options, settings);
  // A timeout or mode that was not given leaves the value from the log or the default in place.
  if (options.timeout_ms) settings.timeout_ms = *options.timeout_ms;
  if (options.hang_timeout_ms) settings.hang_timeout_ms = *options.hang_timeout_ms;
  if (options.mode) settings.mode = *options.mode;
  // Both programs are set from the options whatever the base was, which replaces the ones a log
  // names.
  settings.primer = options.primer ? *options.primer : default_primer(program);
  settings.implementation = options.implementation;
  return settings;
}

void check_own_files(const TesterOptions& options, const std::vector<std::string>& implementation,
                     const std::string& primer) {
  // Programs are resolved through PATH first, so that a bare "primer" is compared as the file that
  // would be started. Options not given become empty paths.
  std::vector<files::FileRole> inputs = {
      {options.model.value_or(""), "the model (-m)"},
      {options.replay.value_or(""), "the log to replay (--replay)"},
      {implementation.empty() ? "" : program_path(implementation.front()), "the implementation"},
      {program_path(primer), "primer"}};
  const std::vector<files::FileRole> outputs = {
      {options.log.value_or(""), "the log (-l)"},
      {options.report.value_or(""), "the report (--report)"},
      {options.junit.value_or(""), "the JUnit file (--junit)"},
      {options.summary.value_or(""), "the summary (--summary)"}};
  if (const std::optional<std::string> clash = files::overwritten_file(inputs, outputs))
    throw SetupError(*clash);
}

std::string shard_test_identity(const RunSettings& settings, const TesterOptions& options,
                                const PrimerIdentity& primer) {
  TestIdentity identity;
  identity.inputs = settings.inputs;
  identity.outputs = settings.outputs;
  identity.suspension = settings.suspension;
  identity.strategy = settings.strategy;
  identity.guidance = std::string(guidance_name(settings.guidance));
  identity.primer_sha256 = primer.sha256;
  // The model counts by its content, so shards may read it from different paths. A file that
  // cannot be hashed counts as an empty digest.
  if (settings.model) identity.model_sha256 = sha256_of_file(*settings.model).value_or("");
  // Taken from the options because settings.seed is already the shard's own; with that, each shard
  // would look like another test. Both options.seed and options.shard must be set here, as
  // take_shard ensures for the seed.
  identity.seed = *options.seed;
  identity.steps = options.steps.value_or(RunSettings().steps);
  identity.shards = options.shard->count;
  // Seventeen significant digits tell any two different doubles apart: 0.1 becomes
  // 0.10000000000000001. Rounded text could give two tests one identity.
  const auto number = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return std::string(text);
  };
  identity.more = {{"quiescence", std::string(mode_name(settings.mode))},
                   {"run_length", std::to_string(settings.run_length)},
                   {"stop_at_eot", settings.stop_at_eot ? "true" : "false"},
                   {"reset", settings.reset_line.value_or("")},
                   {"time", settings.time_s ? number(*settings.time_s) : ""},
                   {"coverage", settings.coverage_goal ? number(*settings.coverage_goal) : ""},
                   {"hide", settings.hide.value_or("")},
                   // Shards of the same settings that cut the model otherwise
                   // are different tests: summaries made before a shard's part
                   // was a stretch of one walk merge only with each other.
                   {"split", "walk"}};
  // Settings added later count only when given, so that the identity of a
  // test without them stays what it was.
  if (settings.quiet_outputs) identity.more.push_back({"quiet_outputs", *settings.quiet_outputs});
  if (!settings.output_separators.empty()) {
    // The newline after each separator keeps the list unambiguous: "ab", "c" and "a", "bc" would
    // both run together as "abc" without it.
    std::string separators;
    for (const std::string& separator : settings.output_separators) separators += separator + "\n";
    identity.more.push_back({"output_separators", separators});
  }
  if (settings.symbols) identity.more.push_back({"io", "symbols"});
  return test_identity_digest(identity);
}

int make_error_file() {
  // An empty TMPDIR counts as unset.
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tester-primer-XXXXXX";
  // mkstemp puts the real name into `path`, which is why it needs writable data and why unlink
  // below finds the right file.
  const int fd = mkstemp(path.data());
  if (fd < 0)
    throw SetupError("cannot create a temporary file in " + path + ": " + std::strerror(errno));
  // The file lives on through its descriptor and vanishes when the last one closes, so nothing is
  // left behind even if the tester is killed.
  unlink(path.c_str());
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

std::vector<std::string> last_lines(int fd, std::size_t count) {
  std::string text;
  char chunk[4096];
  // The position is shared with duplicates of the descriptor, so this moves it for a process
  // writing through one too, until the loop has read to the end again.
  lseek(fd, 0, SEEK_SET);
  // Ends at the end of the file or at a read error; in both cases the text read so far is used.
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are dropped before counting, so "a", an empty line and "b" with a count of 2
    // give both "a" and "b".
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // With 5 lines and a count of 3 the first 2 go. The guard is needed because with fewer lines
  // than `count` the end of the range would lie before the first line.
  if (lines.size() > count)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

}  // namespace tester
