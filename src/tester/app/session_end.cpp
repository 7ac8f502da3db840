// The end of a test: the verdict and what follows it on the console, the end
// record of the log, the summary; or the error that ended the test, with what
// primer said; and the last words when a signal ends it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"
#include "process/process.h"
#include "tester/app/session.h"
#include "tester/app/test_session.h"
#include "tester/app/test_setup.h"
#include "tester/reporting/mealy_view.h"
#include "tester/reporting/report.h"
#include "tester/scale/shard.h"

namespace tester {

std::atomic<int> g_log_fd{-1};
std::atomic<bool> g_progress_drawn{false};
std::atomic<std::int64_t> g_steps_done{0};

namespace {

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

// The ids of the states and transitions the test has been in or taken.
Json covered_ids(const CoverageDetail& detail) {
  Json states = Json::array();
  for (const CoveredState& state : detail.states)
    if (state.count > 0) states.push_back(state.id);
  Json transitions = Json::array();
  for (const CoveredTransition& transition : detail.transitions)
    if (transition.count > 0) transitions.push_back(transition.id);
  return {{"states", states}, {"transitions", transitions}};
}

Json words_to_json(const std::vector<std::string>& words) {
  Json command = Json::array();
  for (const std::string& word : words) command.push_back(text_to_json(word));
  return command;
}

}  // namespace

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

int TestSession::end_test(const CampaignOutcome& outcome, const CoverageDetail& covered,
                          const std::optional<RunLog>& replayed) {
  records_->end_progress();
  g_progress_drawn = false;
  const bool passed = outcome.last.passed;
  print_outcome(std::cout, outcome, settings_);
  if (replayed) print_replay_result(outcome, *replayed);
  print_next_steps(outcome, replayed);
  std::cout.flush();
  print_speed(std::cerr, outcome);
  const std::string verdict = passed ? "pass" : "fail";
  if (records_->wanted()) write_end_record(outcome, verdict);
  if (options_.summary) write_final_summary(outcome, covered, verdict);
  return passed ? kExitPass : kExitFail;
}

void TestSession::print_replay_result(const CampaignOutcome& outcome,
                                      const RunLog& replayed) const {
  if (outcome.divergences.empty() &&
      outcome.steps == static_cast<std::int64_t>(replayed.steps.size())) {
    std::cout << "The run followed the log step by step.\n";
    return;
  }
  std::cout << "The run differs from the log:\n";
  for (const std::string& note : outcome.divergences) std::cout << "  " << note << "\n";
  if (outcome.divergences.empty()) {
    std::cout << "  it ended after " << outcome.steps << " of the " << replayed.steps.size()
              << " logged steps\n";
  }
  if (!other_primer_.empty()) std::cout << "  " << other_primer_ << "\n";
}

// After a failure: the commands that repeat the test or replay the run.
void TestSession::print_next_steps(const CampaignOutcome& outcome,
                                   const std::optional<RunLog>& replayed) const {
  if (outcome.last.passed) return;
  // A shrunk run, found now or replayed from a log, is no test the seed repeats.
  const bool shrunk = (outcome.shrink && outcome.shrink->shorter) || (replayed && replayed->shrunk);
  if (!shrunk) {
    std::cout << "To repeat this run: " << shell_command(repeat_words()) << "\n";
    if (options_.log) {
      std::cout << "To replay its log:  "
                << shell_command(replay_command(program_, settings_, *options_.log)) << "\n";
    }
    return;
  }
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
}

void TestSession::write_end_record(const CampaignOutcome& outcome, const std::string& verdict) {
  RunEnd end;
  end.verdict = verdict;
  end.cause = outcome.last.cause;
  end.steps = steps_done_;
  end.message = outcome.last.passed ? "" : outcome.last.failure;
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

void TestSession::write_final_summary(const CampaignOutcome& outcome, const CoverageDetail& covered,
                                      const std::string& verdict) {
  Json summary = summary_to_json(verdict, settings_, outcome);
  if (std::optional<Json> machine = machine_coverage_json(settings_, covered))
    summary["machine"] = *machine;
  if (options_.shard) {
    add_shard_fields(summary, true);
    summary["covered"] = covered_ids(covered);
    if (!outcome.last.passed) {
      Json allowed = Json::array();
      for (const AllowedOutput& output : outcome.last.allowed) {
        allowed.push_back({{"kind", output.suspension ? "quiescence" : "output"},
                           {"event", text_to_json(output.event)}});
      }
      summary["allowed"] = allowed;
      summary["message"] = text_to_json(outcome.last.failure);
      summary["command"] = words_to_json(shard_repeat_command());
    }
    summary["seconds"] = outcome.seconds;
  }
  try {
    write_summary(summary);
  } catch (const SetupError& error) {
    note_write_error(error);
  }
}

// The command that repeats this shard: the test's seed and budget, and the shard.
std::vector<std::string> TestSession::shard_repeat_command() const {
  RunSettings test = settings_;
  test.seed = *options_.seed;
  test.steps = options_.steps.value_or(RunSettings().steps);
  std::vector<std::string> words = repeat_command(program_, test);
  words.insert(words.begin() + 1, {"--shard", shard_name(*options_.shard)});
  return words;
}

std::vector<std::string> TestSession::repeat_words() const {
  return options_.shard ? shard_repeat_command() : repeat_command(program_, settings_);
}

// The fields a shard's summary adds to the test's, for `tester merge`.
void TestSession::add_shard_fields(Json& summary, bool finished) const {
  summary["test"] = test_id_;
  summary["test_seed"] = *options_.seed;
  summary["shard"] = Json::array({options_.shard->index, options_.shard->count});
  summary["finished"] = finished;
}

// A shard's summary before it has a verdict: nothing counted, not finished.
Json TestSession::empty_shard_summary(const std::string& verdict) const {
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
void TestSession::write_first_summary(const Json& summary) {
  try {
    write_summary(summary);
  } catch (const SetupError&) {
    summary_unwritable_ = true;
    throw;
  }
}

void TestSession::write_summary(const Json& summary) {
  if (const std::optional<std::string> error =
          files::write_whole_file(*options_.summary, summary.dump() + "\n"))
    throw SetupError("cannot write the summary " + *options_.summary + ": " + *error);
}

// A file asked for that could not be written once the test had its verdict:
// said on standard error, the verdict kept.
void TestSession::note_write_error(const SetupError& error) {
  std::cout.flush();
  std::cerr << "tester: error: " << error.what() << "\n";
  write_failed_ = true;
}

// Whether the files to write are apart from the inputs and each other, as
// far as the options tell.
bool TestSession::files_apart() const {
  if (own_files_apart_) return true;
  try {
    check_own_files(options_, options_.implementation,
                    options_.primer ? *options_.primer : default_primer(program_));
    return true;
  } catch (const SetupError&) {
    return false;
  }
}

int TestSession::report_error(const std::string& message) {
  if (records_) records_->end_progress();
  g_progress_drawn = false;
  std::cout.flush();
  std::cerr << "tester: error: " << message << "\n";
  stop_after_error();
  if (records_ && records_->wanted()) log_error(message);
  // Files that would land on an input or on each other are not written at all.
  if (options_.summary && !summary_unwritable_ && files_apart()) write_error_summary(message);
  return kExitError;
}

// Both programs get the end of their input and a moment to end on their own;
// a primer that failed has its last error lines shown.
void TestSession::stop_after_error() {
  if (implementation_) implementation_->stop(kImplementationGraceMs);
  if (!primer_) return;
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

void TestSession::log_error(const std::string& message) {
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

void TestSession::write_error_summary(const std::string& message) {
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

}  // namespace tester
