// tester: runs an on-line test of an implementation against primer and prints
// the verdict. Exit status 0 pass, 1 fail, 2 error of the test set-up, 128 + N
// when signal N (SIGINT, SIGTERM, SIGHUP) ended the test.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "process/process.h"
#include "tester/app/jobs.h"
#include "tester/app/options.h"
#include "tester/link/primer_client.h"
#include "tester/link/process_link.h"
#include "tester/link/symbol_link.h"
#include "tester/log/fingerprint.h"
#include "tester/log/model_record.h"
#include "tester/log/run_log.h"
#include "tester/reporting/report.h"
#include "tester/reporting/report_command.h"
#include "tester/reporting/test_records.h"
#include "tester/run/campaign.h"
#include "tester/run/shrink_run.h"
#include "tester/run/test_loop.h"
#include "tester/scale/merge.h"
#include "tester/scale/shard.h"
#include "tester/shrink/shrink.h"

namespace tester {
namespace {

constexpr int kExitPass = 0;
constexpr int kExitFail = 1;
constexpr int kExitError = 2;

// "1 replay", "2 replays".
std::string counted(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// How long primer and the implementation may take to end once their input has
// ended, before they are stopped.
constexpr int kPrimerGraceMs = 5000;
constexpr int kImplementationGraceMs = 1000;

// What a termination signal's handler needs: the log to end, and the step
// reached. Only these, set as the run goes, are read there.
std::atomic<int> g_log_fd{-1};
// A progress line may be on standard error: the last words wipe it first.
std::atomic<bool> g_progress_drawn{false};
std::atomic<std::int64_t> g_steps_done{0};

// Appends the decimal digits of the number; async-signal-safe.
void append_number(char*& out, std::int64_t number) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && count < 24);
  while (count > 0) *out++ = digits[--count];
}

void append_text(char*& out, const char* text) {
  while (*text) *out++ = *text++;
}

// Runs in the handler of a termination signal once primer and the
// implementation have been stopped: ends the log and says what happened.
void last_words(int signal_number) {
  const char* name = signal_number == SIGINT    ? "SIGINT"
                     : signal_number == SIGTERM ? "SIGTERM"
                                                : "SIGHUP";
  char line[256];
  char* out = line;
  append_text(out, "{\"record\":\"end\",\"verdict\":\"interrupted\",\"cause\":\"interrupted by ");
  append_text(out, name);
  append_text(out, "\",\"steps\":");
  append_number(out, g_steps_done.load());
  append_text(out, ",\"message\":\"the tester was interrupted by ");
  append_text(out, name);
  append_text(out, "\"}\n");
  const int log = g_log_fd.load();
  if (log >= 0) {
    [[maybe_unused]] const ssize_t ignored = write(log, line, static_cast<std::size_t>(out - line));
  }
  out = line;
  if (g_progress_drawn.load()) append_text(out, "\r\033[K");
  append_text(out, "tester: interrupted by ");
  append_text(out, name);
  append_text(out, "; the implementation and primer were stopped\n");
  [[maybe_unused]] const ssize_t ignored =
      write(STDERR_FILENO, line, static_cast<std::size_t>(out - line));
}

std::string short_digest(const std::string& sha256) {
  return sha256.empty() ? "unreadable" : "sha256 " + sha256.substr(0, 16);
}

// Seeds from the clock are never 0: primer would take 0 as "choose one
// yourself" and the run could not be repeated.
std::int32_t seed_from_clock() {
  const auto mixed =
      static_cast<std::uint32_t>(time(nullptr)) ^ (static_cast<std::uint32_t>(getpid()) << 16);
  const auto seed = static_cast<std::int32_t>(mixed & 0x7FFFFFFF);
  return seed == 0 ? 1 : seed;
}

// primer beside the tester (as in a build tree), else primer on PATH.
std::string default_primer(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = program.substr(0, slash + 1) + "primer";
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "primer";
}

std::string join(const std::vector<std::string>& words, const std::string& separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// The model's symbols, read as primer reads the model.
ModelSymbols load_symbols(const RunSettings& settings) {
  ModelFileOptions options;
  std::optional<std::string> bad;
  if (settings.hide) bad = apply_model_file_option(options, "hide", *settings.hide);
  if (!bad && settings.quiet_outputs)
    bad = apply_model_file_option(options, "quiet-outputs", *settings.quiet_outputs);
  for (const std::string& separator : settings.output_separators) {
    if (!bad) bad = apply_model_file_option(options, "output-separator", separator);
  }
  if (bad) throw SetupError("--io symbols cannot read the model: " + *bad);
  std::variant<ModelSymbols, std::string> symbols = load_model_symbols(*settings.model, options);
  if (const std::string* error = std::get_if<std::string>(&symbols))
    throw SetupError("--io symbols cannot read the model: " + *error);
  return std::get<ModelSymbols>(std::move(symbols));
}

RunSettings make_settings(const std::string& program, const TesterOptions& options,
                          std::optional<RunLog>& replayed) {
  RunSettings settings;
  if (options.replay) {
    const std::vector<std::string> fixed = options_fixed_by_log(options);
    if (!fixed.empty()) {
      throw SetupError("a replay takes its settings from the log; leave out " + join(fixed, ", "));
    }
    std::ifstream in(*options.replay);
    if (!in)
      throw SetupError("cannot read the log " + *options.replay + ": " + std::strerror(errno));
    replayed = read_run_log(in, *options.replay);
    settings = replayed->settings;
    // A log names the programs it ran, but a replay never starts a program
    // because a log says so: the user names them.
    if (options.implementation.empty()) {
      throw SetupError("give the implementation's command after --replay " + *options.replay +
                       "; the logged run tested: " + shell_command(settings.implementation));
    }
  } else {
    if (!options.inputs || !options.outputs) {
      throw SetupError("give the input gates with -i and the output gates with -o");
    }
    if (options.implementation.empty()) throw SetupError("give the implementation's command");
    settings.inputs = *options.inputs;
    settings.outputs = *options.outputs;
    if (options.suspension) settings.suspension = *options.suspension;
    if (options.strategy) settings.strategy = *options.strategy;
    if (options.steps) settings.steps = *options.steps;
    settings.seed = options.seed ? *options.seed : seed_from_clock();
    settings.stop_at_eot = options.stop_at_eot;
    settings.guidance = options.guidance.value_or(kDefaultGuidance);
    settings.run_length = options.run_length.value_or(0);
    settings.reset_line = options.reset_line;
    settings.time_s = options.time_s;
    settings.coverage_goal = options.coverage_goal;
    settings.model = options.model;
    settings.hide = options.hide;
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
  }
  if (options.name) settings.name = *options.name;
  if (options.shard) {
    // Every shard derives its own seed and share from the test's, so the test
    // must have one seed that all shards are given.
    if (!options.seed) {
      throw SetupError("--shard " + shard_name(*options.shard) +
                       " needs the test's seed: give every shard the same --seed");
    }
    if (const std::optional<std::string> message =
            check_shard_budget(settings.steps, options.shard->count))
      throw SetupError(*message);
    settings.seed = shard_seed(*options.seed, *options.shard);
    settings.steps = shard_steps(settings.steps, *options.shard);
  }
  if (options.timeout_ms) settings.timeout_ms = *options.timeout_ms;
  if (options.hang_timeout_ms) settings.hang_timeout_ms = *options.hang_timeout_ms;
  if (options.mode) settings.mode = *options.mode;
  settings.primer = options.primer ? *options.primer : default_primer(program);
  settings.implementation = options.implementation;
  return settings;
}

// An unlinked temporary file for primer's standard error, shown when primer
// fails.
int make_error_file() {
  const char* dir = getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tester-primer-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0)
    throw SetupError("cannot create a temporary file in " + path + ": " + std::strerror(errno));
  unlink(path.c_str());
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

std::vector<std::string> last_lines(int fd, std::size_t count) {
  std::string text;
  char chunk[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() > count)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

// The program a command runs: its path, searched on PATH as execvp would.
std::string program_path(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

// The files a test writes are apart from each other and from what it reads:
// refused before anything is written.
void check_own_files(const TesterOptions& options, const std::vector<std::string>& implementation,
                     const std::string& primer) {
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

class Session {
 public:
  Session(std::string program, const TesterOptions& options)
      : program_(std::move(program)), options_(options) {}
  ~Session() {
    g_log_fd = -1;
    if (error_fd_ >= 0) close(error_fd_);
  }

  int run() {
    int status;
    try {
      status = test();
    } catch (const SetupError& error) {
      status = report_error(error.what());
    }
    // The page and the JUnit file, once there is a test to tell of.
    try {
      if (records_) records_->write_reports();
    } catch (const SetupError& error) {
      note_write_error(error);
    }
    // A file that could not be written is an error of the set-up, but a
    // failure found stays the test's answer.
    if (write_failed_ && status == kExitPass) return kExitError;
    return status;
  }

 private:
  // A file asked for that could not be written once the test had its verdict:
  // said on standard error, the verdict kept.
  void note_write_error(const SetupError& error) {
    std::cout.flush();
    std::cerr << "tester: error: " << error.what() << "\n";
    write_failed_ = true;
  }

  // Creates the summary's file before the test, so that a path it cannot be
  // written to is refused before any step, as the log's and the reports' are.
  void check_summary_path() {
    if (!options_.summary) return;
    const int fd = open(options_.summary->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      summary_unwritable_ = true;
      throw SetupError("cannot write the summary " + *options_.summary + ": " +
                       std::strerror(errno));
    }
    close(fd);
  }

  void note_step(const StepRecord& step) {
    steps_done_ = step.step;
    if (records_->wanted()) records_->write(step_to_json(step));
    g_steps_done = step.step;
    if (options_.verbose) {
      records_->clear_progress();
      std::cout << format_step(step) << std::endl;
    }
  }

  void note_run(const RunMark& mark) {
    if (records_->wanted()) records_->write(run_to_json(mark));
    if (options_.verbose) {
      records_->clear_progress();
      std::cout << "        run " << mark.run << (mark.fresh ? " (fresh)" : " (reset)")
                << std::endl;
    }
  }

  void note_run_end(std::int64_t run, const std::string& how) {
    if (records_->wanted()) records_->write(run_end_to_json(run, how));
    if (options_.verbose) {
      records_->clear_progress();
      std::cout << "        run " << run << " ended: " << how << std::endl;
    }
  }

  void note_coverage(std::int64_t step, const CoverageCount& coverage) {
    if (records_->wanted()) records_->write(coverage_to_json(step, coverage));
  }

  // Ends the running implementation, if any, and starts it afresh.
  LineLink& start_implementation() {
    if (implementation_) implementation_->stop(kImplementationGraceMs);
    implementation_.reset();
    implementation_ =
        std::make_unique<ProcessLink>(settings_.implementation, "the implementation", true, -1);
    return *implementation_;
  }

  void note_primer_line(const std::string& line) {
    if (records_->wanted()) records_->write(primer_line_to_json(line));
    if (options_.verbose) {
      records_->clear_progress();
      std::cout << "        primer: " << line << std::endl;
    }
  }

  // On a replay: whether this run's primer is not the one that made the log,
  // and if so a sentence saying so.
  std::string other_primer_note(const std::optional<RunLog>& replayed) const {
    if (!replayed || !replayed->primer || replayed->primer->sha256 == primer_identity_.sha256)
      return "";
    return "the log was made with another primer or model: " + replayed->primer->path + " (" +
           short_digest(replayed->primer->sha256) + "), this replay runs " + primer_identity_.path +
           " (" + short_digest(primer_identity_.sha256) + ")";
  }

  // What every shard of the test shares, as a digest.
  std::string test_identity() const {
    TestIdentity identity;
    identity.inputs = settings_.inputs;
    identity.outputs = settings_.outputs;
    identity.suspension = settings_.suspension;
    identity.strategy = settings_.strategy;
    identity.guidance = std::string(guidance_name(settings_.guidance));
    identity.primer_sha256 = primer_identity_.sha256;
    if (settings_.model) identity.model_sha256 = sha256_of_file(*settings_.model).value_or("");
    identity.seed = *options_.seed;
    identity.steps = options_.steps.value_or(RunSettings().steps);
    identity.shards = options_.shard->count;
    const auto number = [](double value) {
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", value);
      return std::string(text);
    };
    identity.more = {{"quiescence", std::string(mode_name(settings_.mode))},
                     {"run_length", std::to_string(settings_.run_length)},
                     {"stop_at_eot", settings_.stop_at_eot ? "true" : "false"},
                     {"reset", settings_.reset_line.value_or("")},
                     {"time", settings_.time_s ? number(*settings_.time_s) : ""},
                     {"coverage", settings_.coverage_goal ? number(*settings_.coverage_goal) : ""},
                     {"hide", settings_.hide.value_or("")},
                     // Shards of the same settings that cut the model otherwise
                     // are different tests: summaries made before a shard's part
                     // was a stretch of one walk merge only with each other.
                     {"split", "walk"}};
    // Settings added later count only when given, so that the identity of a
    // test without them stays what it was.
    if (settings_.quiet_outputs)
      identity.more.push_back({"quiet_outputs", *settings_.quiet_outputs});
    if (!settings_.output_separators.empty()) {
      std::string separators;
      for (const std::string& separator : settings_.output_separators)
        separators += separator + "\n";
      identity.more.push_back({"output_separators", separators});
    }
    if (settings_.symbols) identity.more.push_back({"io", "symbols"});
    return test_identity_digest(identity);
  }

  // The fields a shard's summary adds to the test's, for `tester merge`.
  void add_shard_fields(Json& summary, bool finished) const {
    summary["test"] = test_id_;
    summary["test_seed"] = *options_.seed;
    summary["shard"] = Json::array({options_.shard->index, options_.shard->count});
    summary["finished"] = finished;
  }

  // The command that repeats this shard: the test's seed and budget, and the shard.
  std::vector<std::string> shard_repeat_command() const {
    RunSettings test = settings_;
    test.seed = *options_.seed;
    test.steps = options_.steps.value_or(RunSettings().steps);
    std::vector<std::string> words = repeat_command(program_, test);
    words.insert(words.begin() + 1, {"--shard", shard_name(*options_.shard)});
    return words;
  }

  std::vector<std::string> repeat_words() const {
    return options_.shard ? shard_repeat_command() : repeat_command(program_, settings_);
  }

  int test() {
    std::optional<RunLog> replayed;
    settings_ = make_settings(program_, options_, replayed);
    check_own_files(options_, settings_.implementation, settings_.primer);
    own_files_apart_ = true;
    primer_identity_ = identify_primer(settings_.primer);
    check_summary_path();
    std::cout << "tester: seed " << settings_.seed << std::endl;
    if (options_.shard) {
      test_id_ = test_identity();
      std::cout << "tester: shard " << shard_name(*options_.shard) << " of the test with seed "
                << *options_.seed << " and " << options_.steps.value_or(RunSettings().steps)
                << " steps: " << settings_.steps << " steps of them" << std::endl;
      // Until the shard ends, its summary says it did not finish: a shard
      // killed on the way is then named by the merge, not taken for a pass.
      if (options_.summary) {
        Json summary = empty_shard_summary("interrupted");
        summary["message"] = "the shard did not end";
        write_first_summary(summary);
      }
    } else if (options_.summary) {
      // Likewise a test's: an earlier test's summary is not left to be read
      // as this one's.
      Json summary = Json::object();
      summary["verdict"] = "interrupted";
      summary["seed"] = settings_.seed;
      summary["steps"] = 0;
      summary["message"] = "the test did not end";
      write_first_summary(summary);
    }
    if (replayed) {
      std::cout << "tester: replaying " << replayed->steps.size() << " steps of "
                << *options_.replay << std::endl;
      other_primer_ = other_primer_note(replayed);
      if (!other_primer_.empty()) std::cout << "tester: note: " << other_primer_ << std::endl;
    }
    if (options_.verbose) {
      std::cout << "tester: primer: " << shell_command(settings_.primer_command()) << "\n"
                << "tester: implementation: " << shell_command(settings_.implementation)
                << std::endl;
    }
    records_ = std::make_unique<TestRecords>(
        program_,
        RecordOutputs{options_.log,
                      {options_.report.value_or(""), options_.junit.value_or("")},
                      !options_.no_progress},
        settings_.steps);
    if (records_->wanted()) {
      Json start = settings_to_json(settings_, primer_identity_);
      if (options_.shard) {
        start["shard"] = Json::array({options_.shard->index, options_.shard->count});
        start["test_seed"] = *options_.seed;
        start["test_steps"] = options_.steps.value_or(RunSettings().steps);
        Json command = Json::array();
        for (const std::string& word : shard_repeat_command())
          command.push_back(text_to_json(word));
        start["command"] = command;
      }
      records_->write(start);
    }
    g_log_fd = records_->log_fd();
    g_progress_drawn = records_->draws_progress();

    error_fd_ = make_error_file();
    primer_ = std::make_unique<ProcessLink>(settings_.primer_command(), "primer", false, error_fd_);
    const int answer_timeout_ms =
        options_.primer_timeout_s
            ? (*options_.primer_timeout_s == 0 ? -1 : *options_.primer_timeout_s * 1000)
            : PrimerClient::kDefaultAnswerTimeoutMs;
    LineLink* primer_link = primer_.get();
    if (settings_.symbols) {
      symbol_link_ = std::make_unique<SymbolLink>(*primer_, load_symbols(settings_),
                                                  settings_.inputs, settings_.outputs);
      primer_link = symbol_link_.get();
    }
    PrimerClient client(
        *primer_link, [this](const std::string& line) { note_primer_line(line); },
        answer_timeout_ms);
    // A test of one shard asks as a test without shards does.
    if (options_.shard && options_.shard->count > 1)
      client.set_guide_share(guide_share(*options_.shard),
                             options_.steps.value_or(RunSettings().steps));
    client.set_coverage_checks(settings_.guidance == Guidance::Identify ? 3
                               : settings_.guidance == Guidance::Check  ? 1
                                                                        : 0);
    Campaign::Hooks hooks;
    hooks.on_step = [this](const StepRecord& step) { note_step(step); };
    hooks.on_run = [this](const RunMark& mark) { note_run(mark); };
    hooks.on_run_end = [this](std::int64_t run, const std::string& how) { note_run_end(run, how); };
    hooks.on_coverage = [this](std::int64_t step, const CoverageCount& coverage) {
      note_coverage(step, coverage);
    };
    Campaign campaign(
        settings_, client, [this]() -> LineLink& { return start_implementation(); }, hooks);
    CoverageRecorder model_record;
    if (records_->want_coverage()) model_record.at_start(client);
    CampaignOutcome outcome;
    try {
      outcome = replayed ? campaign.replay(*replayed) : campaign.run();
    } catch (const SetupError& error) {
      // A logged input that this primer does not allow: most likely not the
      // same primer, or not the same model.
      if (other_primer_.empty()) throw;
      throw SetupError(std::string(error.what()) + "; " + other_primer_);
    }

    // The model record and a shard's covered ids tell the test's coverage:
    // taken before shrinking replays anything; the model record is written
    // after the shrunk run.
    std::optional<Json> model;
    if (records_->want_coverage()) model = model_record.at_end(client);
    CoverageDetail covered;
    if (options_.shard && options_.summary) covered = client.coverage_detail();
    if (!replayed && !options_.no_shrink && !outcome.last.passed) shrink(campaign, client, outcome);
    if (!replayed && options_.confirm && !outcome.last.passed)
      confirm(campaign, outcome, *options_.confirm);
    if (model) records_->write(*model);
    if (implementation_) implementation_->stop(kImplementationGraceMs);
    try {
      client.quit();
    } catch (const SetupError&) {
      // primer may have ended while shrinking, which said so and kept the failure.
      if (!outcome.shrink || outcome.shrink->stopped.empty()) throw;
    }
    primer_->stop(kPrimerGraceMs);

    records_->end_progress();
    g_progress_drawn = false;
    const bool passed = outcome.last.passed;
    print_outcome(std::cout, outcome, settings_);
    if (replayed) {
      if (outcome.divergences.empty() &&
          outcome.steps == static_cast<std::int64_t>(replayed->steps.size())) {
        std::cout << "The run followed the log step by step.\n";
      } else {
        std::cout << "The run differs from the log:\n";
        for (const std::string& note : outcome.divergences) std::cout << "  " << note << "\n";
        if (outcome.divergences.empty()) {
          std::cout << "  it ended after " << outcome.steps << " of the " << replayed->steps.size()
                    << " logged steps\n";
        }
        if (!other_primer_.empty()) std::cout << "  " << other_primer_ << "\n";
      }
    }
    // A shrunk run, found now or replayed from a log, is no test the seed repeats.
    const bool shrunk =
        (outcome.shrink && outcome.shrink->shorter) || (replayed && replayed->shrunk);
    if (!passed && shrunk) {
      std::cout << "The shrunk run cannot be repeated from the seed, which repeats the test as "
                   "found: "
                << shell_command(repeat_words()) << "\n";
      if (replayed && !options_.log) {
        std::cout << "To replay the shrunk run again: "
                  << shell_command(replay_command(program_, settings_, *options_.replay)) << "\n";
      } else if (options_.log) {
        std::cout << "To replay the shrunk run from its log: "
                  << shell_command(replay_command(program_, settings_, *options_.log)) << "\n";
      } else {
        std::cout << "To keep the shrunk run for a replay, run the test again with --log FILE.\n";
      }
    } else if (!passed) {
      std::cout << "To repeat this run: " << shell_command(repeat_words()) << "\n";
      if (options_.log) {
        std::cout << "To replay its log:  "
                  << shell_command(replay_command(program_, settings_, *options_.log)) << "\n";
      }
    }
    std::cout.flush();
    print_speed(std::cerr, outcome);
    const std::string verdict = passed ? "pass" : "fail";
    if (records_->wanted()) {
      RunEnd end;
      end.verdict = verdict;
      end.cause = outcome.last.cause;
      end.steps = steps_done_;
      end.message = passed ? "" : outcome.last.failure;
      end.allowed = outcome.last.allowed;
      end.runs = outcome.runs;
      end.coverage = outcome.coverage;
      Json record = end_to_json(end);
      record["time_ms"] = records_->elapsed_ms();
      try {
        records_->write(record);
      } catch (const SetupError& error) {
        // The reports have taken the record before the log failed.
        note_write_error(error);
      }
      g_log_fd = -1;
    }
    if (options_.summary) {
      Json summary = summary_to_json(verdict, settings_, outcome);
      if (options_.shard) {
        add_shard_fields(summary, true);
        summary["covered"] = covered_ids(covered);
        if (!passed) {
          Json allowed = Json::array();
          for (const AllowedOutput& output : outcome.last.allowed) {
            allowed.push_back({{"kind", output.suspension ? "quiescence" : "output"},
                               {"event", text_to_json(output.event)}});
          }
          summary["allowed"] = allowed;
          summary["message"] = text_to_json(outcome.last.failure);
          Json command = Json::array();
          for (const std::string& word : shard_repeat_command())
            command.push_back(text_to_json(word));
          summary["command"] = command;
        }
        summary["seconds"] = outcome.seconds;
      }
      try {
        write_summary(summary);
      } catch (const SetupError& error) {
        note_write_error(error);
      }
    }
    return passed ? kExitPass : kExitFail;
  }

  // Looks for a shorter run that fails too; the log gets the shrink record and
  // the shrunk run, numbered on from the test's steps as one more run.
  // Replays the reported failing run's inputs, each time from a fresh start,
  // and counts how often it fails again.
  void confirm(Campaign& campaign, CampaignOutcome& outcome, unsigned times) {
    std::vector<std::string> inputs;
    for (const StepRecord& step : outcome.last.trace)
      if (step.kind == StepKind::Input) inputs.push_back(step.event);
    ConfirmNote note;
    note.replays = times;
    for (unsigned i = 0; i < times; ++i) {
      try {
        const InputsOutcome done = campaign.run_inputs(inputs);
        if (done.applicable && !done.outcome.passed) ++note.fails;
      } catch (const SetupError& error) {
        note.stopped = error.what();
        break;
      }
      ++note.done;
      if (options_.verbose) {
        records_->clear_progress();
        std::cout << "        confirm replay " << note.done << ": " << note.fails << " of "
                  << note.done << " failed" << std::endl;
      }
    }
    if (records_->wanted()) {
      Json record = confirm_to_json(note);
      record["record"] = "confirm";
      records_->write(record);
    }
    outcome.confirm = note;
  }

  void shrink(Campaign& campaign, PrimerClient& client, CampaignOutcome& outcome) {
    ShrinkOptions shrink_options;
    shrink_options.time =
        options_.shrink_time_s
            ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(*options_.shrink_time_s))
            : std::chrono::steady_clock::duration(default_shrink_time(
                  std::chrono::milliseconds(static_cast<std::int64_t>(outcome.seconds * 1000))));
    shrink_options.tries = options_.shrink_tries.value_or(1);
    // A failure to be confirmed is shrunk to one that fails reproducibly.
    if (options_.confirm && *options_.confirm > 1) shrink_options.confirm = 2;
    shrink_options.quiescence_checked = settings_.strategy != "traces";
    if (options_.verbose) {
      shrink_options.on_replay = [this](const ShrinkReplayNote& replay) {
        records_->clear_progress();
        std::cout << "        shrink replay " << replay.number << ": "
                  << counted(replay.inputs, "input") << ", ";
        switch (replay.outcome) {
          case ReplayOutcome::fails:
            std::cout << "fails after " << replay.given;
            break;
          case ReplayOutcome::passes:
            std::cout << "passes";
            break;
          case ReplayOutcome::not_applicable:
            std::cout << "input " << replay.given + 1 << " not allowed there";
            break;
        }
        std::cout << std::endl;
      };
    }
    ShrunkFailure shrunk = shrink_failure(campaign, client, outcome.last, shrink_options);
    outcome.shrink = shrunk.note;
    if (options_.verbose) {
      records_->clear_progress();
      std::cout << "        shrinking took "
                << counted(static_cast<std::size_t>(shrunk.note.replays), "replay") << " ("
                << shrunk.shortcut_replays << " on other inputs) and "
                << counted(shrunk.model_queries, "question")
                << " to primer about the inputs after a prefix ("
                << counted(shrunk.model_walks, "reset") << ", "
                << counted(shrunk.model_steps, "step") << ")" << std::endl;
    }
    if (records_->wanted()) {
      Json record = Json::object();
      record["record"] = "shrink";
      record["original_inputs"] = shrunk.note.original_inputs;
      record["inputs"] = shrunk.note.inputs;
      record["replays"] = shrunk.note.replays;
      record["shortcut_replays"] = shrunk.shortcut_replays;
      record["model_queries"] = shrunk.model_queries;
      record["model_walks"] = shrunk.model_walks;
      record["model_steps"] = shrunk.model_steps;
      record["seconds"] = shrunk.seconds;
      record["test_seconds"] = outcome.seconds;
      if (!shrunk.note.stopped.empty()) record["stopped"] = text_to_json(shrunk.note.stopped);
      if (shrunk.note.out_of_time_s) record["out_of_time_s"] = *shrunk.note.out_of_time_s;
      records_->write(record);
    }
    if (!shrunk.note.shorter) return;
    const std::int64_t run = outcome.runs + 1;
    for (StepRecord& step : shrunk.run.trace) {
      step.step += steps_done_;
      step.run = run;
    }
    if (records_->wanted()) {
      Json mark = run_to_json({run, true});
      mark["shrunk"] = true;
      records_->write(mark);
      for (const StepRecord& step : shrunk.run.trace) records_->write(step_to_json(step));
    }
    // The report numbers the shrunk run's steps from 1, as a run of its own.
    for (StepRecord& step : shrunk.run.trace) {
      step.step -= steps_done_;
      step.run = 0;
    }
    outcome.last = std::move(shrunk.run);
  }

  // The ids of the states and transitions the test has been in or taken.
  static Json covered_ids(const CoverageDetail& detail) {
    Json states = Json::array();
    for (const CoveredState& state : detail.states)
      if (state.count > 0) states.push_back(state.id);
    Json transitions = Json::array();
    for (const CoveredTransition& transition : detail.transitions)
      if (transition.count > 0) transitions.push_back(transition.id);
    return {{"states", states}, {"transitions", transitions}};
  }

  // A shard's summary before it has a verdict: nothing counted, not finished.
  Json empty_shard_summary(const std::string& verdict) const {
    Json summary = Json::object();
    summary["verdict"] = verdict;
    summary["seed"] = settings_.seed;
    summary["runs"] = 0;
    summary["steps"] = steps_done_;
    summary["inputs"] = 0;
    summary["coverage"] = {{"states", Json::array({0, nullptr})},
                           {"transitions", Json::array({0, nullptr})}};
    summary["covered"] = {{"states", Json::array()}, {"transitions", Json::array()}};
    add_shard_fields(summary, false);
    summary["command"] = Json::array();
    for (const std::string& word : shard_repeat_command())
      summary["command"].push_back(text_to_json(word));
    return summary;
  }

  // The summary written before the test's first step: one that cannot be
  // written ends the test there, said once, and is not tried again.
  void write_first_summary(const Json& summary) {
    try {
      write_summary(summary);
    } catch (const SetupError&) {
      summary_unwritable_ = true;
      throw;
    }
  }

  void write_summary(const Json& summary) {
    if (const std::optional<std::string> error =
            files::write_whole_file(*options_.summary, summary.dump() + "\n"))
      throw SetupError("cannot write the summary " + *options_.summary + ": " + *error);
  }

  // Whether the files to write are apart from the inputs and each other, as
  // far as the options tell.
  bool files_apart() const {
    if (own_files_apart_) return true;
    try {
      check_own_files(options_, options_.implementation,
                      options_.primer ? *options_.primer : default_primer(program_));
      return true;
    } catch (const SetupError&) {
      return false;
    }
  }

  int report_error(const std::string& message) {
    if (records_) records_->end_progress();
    g_progress_drawn = false;
    std::cout.flush();
    std::cerr << "tester: error: " << message << "\n";
    // Both programs get the end of their input and a moment to end on their own.
    if (implementation_) implementation_->stop(kImplementationGraceMs);
    if (primer_) {
      const int status = primer_->stop(kPrimerGraceMs);
      if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && error_fd_ >= 0) {
        const std::vector<std::string> lines = last_lines(error_fd_, 5);
        if (!lines.empty()) {
          std::cerr << "tester: primer " << process::describe_wait_status(status)
                    << "; its last error lines:\n";
          for (const std::string& line : lines) std::cerr << "  " << line << "\n";
        }
      }
    }
    if (records_ && records_->wanted()) {
      try {
        RunEnd end;
        end.verdict = "error";
        end.steps = steps_done_;
        end.message = message;
        Json record = end_to_json(end);
        record["time_ms"] = records_->elapsed_ms();
        records_->write(record);
      } catch (const SetupError&) {
        // The log is what failed; the message above says so already.
      }
      g_log_fd = -1;
    }
    // Files that would land on an input or on each other are not written at all.
    if (options_.summary && !summary_unwritable_ && files_apart()) {
      try {
        Json summary = Json::object();
        if (!test_id_.empty()) {
          // A shard that knows its test: the merge names it as not finished.
          summary = empty_shard_summary("error");
        } else {
          summary["verdict"] = "error";
          summary["seed"] = settings_.seed;
          summary["steps"] = steps_done_;
        }
        summary["message"] = text_to_json(message);
        write_summary(summary);
      } catch (const SetupError& error) {
        std::cerr << "tester: error: " << error.what() << "\n";
      }
    }
    return kExitError;
  }

  std::string program_;
  const TesterOptions& options_;
  RunSettings settings_;
  PrimerIdentity primer_identity_;
  std::string other_primer_;              // on a replay with another primer: a sentence saying so
  std::unique_ptr<TestRecords> records_;  // the log, the report and the progress line
  int error_fd_ = -1;
  // The implementation is declared after primer so that it is stopped first.
  std::unique_ptr<ProcessLink> primer_;
  std::unique_ptr<SymbolLink> symbol_link_;  // with --io symbols, between client and primer
  std::unique_ptr<ProcessLink> implementation_;
  std::int64_t steps_done_ = 0;
  bool summary_unwritable_ = false;  // refused before the test: not tried again
  bool write_failed_ = false;        // an output asked for was not written at the end
  std::string test_id_;              // with --shard: the test's identity, once known
  bool own_files_apart_ = false;     // once the files to write are known to be apart
};

}  // namespace
}  // namespace tester

int main(int argc, char** argv) {
  // A child that stops reading must not end the tester: writes then fail with
  // EPIPE, and the tester reports it.
  signal(SIGPIPE, SIG_IGN);
  // Ctrl-C, a CI's timeout or a closed terminal end the test and everything it
  // started: the implementation runs in a process group of its own, which no
  // terminal signal reaches.
  process::stop_children_on_termination(tester::last_words);
  const std::string program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "tester";
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args[0] == "merge")
    return tester::run_merge(program, {args.begin() + 1, args.end()}, std::cout, std::cerr);

  // "report" cannot begin a test: a test's options come before its
  // implementation's command.
  if (!args.empty() && args[0] == "report") {
    return tester::report_command(program, {args.begin() + 1, args.end()});
  }
  std::string error;
  const std::optional<tester::TesterOptions> options = tester::parse_options(args, &error);
  if (!options) {
    std::cerr << "tester: " << error << "\nTry '" << program << " --help'.\n";
    return tester::kExitError;
  }
  if (options->help) {
    std::cout << tester::usage_text(program);
    return tester::kExitPass;
  }
  if (options->jobs) {
    if (options->shard) {
      std::cerr << "tester: -j runs the shards itself: leave out --shard\n";
      return tester::kExitError;
    }
    if (options->replay) {
      std::cerr << "tester: -j cannot replay a log: leave out -j\n";
      return tester::kExitError;
    }
    try {
      tester::check_own_files(*options, options->implementation,
                              options->primer ? *options->primer : tester::default_primer(program));
    } catch (const tester::SetupError& error) {
      std::cerr << "tester: error: " << error.what() << "\n";
      return tester::kExitError;
    }
    return tester::run_jobs(program, args, *options,
                            options->seed ? *options->seed : tester::seed_from_clock(), std::cout,
                            std::cerr);
  }
  return tester::Session(program, *options).run();
}
