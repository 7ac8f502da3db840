// The test itself: the campaign run or a log replayed, a failure shrunk and
// confirmed, the programs stopped. Its start is in session_start.cpp, its end
// in session_end.cpp.
#include "tester/app/session.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>

#include "tester/app/test_session.h"
#include "tester/log/model_record.h"
#include "tester/reporting/mealy_view.h"
#include "tester/reporting/report.h"

namespace tester {
namespace {

// Holds SIGINT, SIGTERM and SIGHUP back while it lives: their handler runs
// after it, not in the middle of what it guards.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld() {
    sigset_t termination;
    sigemptyset(&termination);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&termination, signal_number);
    sigprocmask(SIG_BLOCK, &termination, &saved_);
  }
  ~TerminationSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// "1 replay", "2 replays".
std::string counted(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// One replay of shrinking, as --verbose tells it.
void print_shrink_replay(const ShrinkReplayNote& replay) {
  std::cout << "        shrink replay " << replay.number << ": " << counted(replay.inputs, "input")
            << ", ";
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
}

}  // namespace

int run_test(const std::string& program, const TesterOptions& options) {
  return TestSession(program, options).run();
}

TestSession::~TestSession() {
  g_log_fd = -1;
  if (error_fd_ >= 0) close(error_fd_);
}

int TestSession::run() {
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

int TestSession::test() {
  std::optional<RunLog> replayed;
  set_up(replayed);
  announce(replayed);
  open_records();
  PrimerClient client(
      start_primer(), [this](const std::string& line) { note_primer_line(line); },
      answer_timeout_ms());
  aim(client);
  Campaign campaign(
      settings_, client, [this]() -> LineLink& { return start_implementation(); },
      campaign_hooks());
  CoverageRecorder model_record;
  if (records_->want_coverage()) model_record.at_start(client);
  CampaignOutcome outcome = run_campaign(campaign, replayed);

  // The model record and a shard's covered ids tell the test's coverage:
  // taken before shrinking replays anything; the model record is written
  // after the shrunk run.
  std::optional<Json> model;
  if (records_->want_coverage()) model = model_record.at_end(client);
  CoverageDetail covered;
  if ((options_.shard || dot_model(settings_)) && options_.summary)
    covered = client.coverage_detail();
  if (!replayed && !options_.no_shrink && !outcome.last.passed) shrink(campaign, client, outcome);
  if (!replayed && options_.confirm && !outcome.last.passed)
    confirm(campaign, outcome, *options_.confirm);
  if (model) records_->write(*model);
  stop_programs(client, outcome);
  return end_test(outcome, covered, replayed);
}

Campaign::Hooks TestSession::campaign_hooks() {
  Campaign::Hooks hooks;
  hooks.on_step = [this](const StepRecord& step) { note_step(step); };
  hooks.on_run = [this](const RunMark& mark) { note_run(mark); };
  hooks.on_run_end = [this](std::int64_t run, const std::string& how) { note_run_end(run, how); };
  hooks.on_coverage = [this](std::int64_t step, const CoverageCount& coverage) {
    note_coverage(step, coverage);
  };
  return hooks;
}

CampaignOutcome TestSession::run_campaign(Campaign& campaign,
                                          const std::optional<RunLog>& replayed) {
  try {
    return replayed ? campaign.replay(*replayed) : campaign.run();
  } catch (const SetupError& error) {
    // A logged input that this primer does not allow: most likely not the
    // same primer, or not the same model.
    if (other_primer_.empty()) throw;
    throw SetupError(std::string(error.what()) + "; " + other_primer_);
  }
}

void TestSession::stop_programs(PrimerClient& client, const CampaignOutcome& outcome) {
  if (implementation_) implementation_->stop(kImplementationGraceMs);
  try {
    client.quit();
  } catch (const SetupError&) {
    // primer may have ended while shrinking, which said so and kept the failure.
    if (!outcome.shrink || outcome.shrink->stopped.empty()) throw;
  }
  primer_->stop(kPrimerGraceMs);
}

void TestSession::note_step(const StepRecord& step) {
  steps_done_ = step.step;
  {
    // The step's record and the count a signal's end record gives go
    // together: a signal between them would end the log with one step less.
    const TerminationSignalsHeld held;
    if (records_->wanted()) records_->write(step_to_json(step));
    g_steps_done = step.step;
  }
  if (options_.verbose) {
    records_->clear_progress();
    std::cout << format_step(step) << std::endl;
  }
}

void TestSession::note_run(const RunMark& mark) {
  if (records_->wanted()) records_->write(run_to_json(mark));
  if (options_.verbose) {
    records_->clear_progress();
    std::cout << "        run " << mark.run << (mark.fresh ? " (fresh)" : " (reset)") << std::endl;
  }
}

void TestSession::note_run_end(std::int64_t run, const std::string& how) {
  if (records_->wanted()) records_->write(run_end_to_json(run, how));
  if (options_.verbose) {
    records_->clear_progress();
    std::cout << "        run " << run << " ended: " << how << std::endl;
  }
}

void TestSession::note_coverage(std::int64_t step, const CoverageCount& coverage) {
  if (records_->wanted()) records_->write(coverage_to_json(step, coverage));
}

void TestSession::note_primer_line(const std::string& line) {
  if (records_->wanted()) records_->write(primer_line_to_json(line));
  if (options_.verbose) {
    records_->clear_progress();
    std::cout << "        primer: " << line << std::endl;
  }
}

// Ends the running implementation, if any, and starts it afresh.
LineLink& TestSession::start_implementation() {
  if (implementation_) implementation_->stop(kImplementationGraceMs);
  implementation_.reset();
  implementation_ =
      std::make_unique<ProcessLink>(settings_.implementation, "the implementation", true, -1);
  return *implementation_;
}

// Replays the reported failing run's inputs, each time from a fresh start,
// and counts how often it fails again.
void TestSession::confirm(Campaign& campaign, CampaignOutcome& outcome, unsigned times) {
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

// Looks for a shorter run that fails too; the log gets the shrink record and
// the shrunk run, numbered on from the test's steps as one more run.
void TestSession::shrink(Campaign& campaign, PrimerClient& client, CampaignOutcome& outcome) {
  ShrunkFailure shrunk = shrink_failure(campaign, client, outcome.last, shrink_options(outcome));
  outcome.shrink = shrunk.note;
  if (options_.verbose) {
    records_->clear_progress();
    std::cout << "        shrinking took "
              << counted(static_cast<std::size_t>(shrunk.note.replays), "replay") << " ("
              << shrunk.shortcut_replays << " on other inputs) and "
              << counted(shrunk.model_queries, "question")
              << " to primer about the inputs after a prefix ("
              << counted(shrunk.model_walks, "reset") << ", " << counted(shrunk.model_steps, "step")
              << ")" << std::endl;
  }
  if (records_->wanted()) log_shrink(shrunk, outcome);
  if (shrunk.note.shorter) take_shrunk_run(shrunk, outcome);
}

ShrinkOptions TestSession::shrink_options(const CampaignOutcome& outcome) {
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
      print_shrink_replay(replay);
    };
  }
  return shrink_options;
}

void TestSession::log_shrink(const ShrunkFailure& shrunk, const CampaignOutcome& outcome) {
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

// The shrunk run becomes the one reported: logged as one more run, numbered
// on from the test's steps.
void TestSession::take_shrunk_run(ShrunkFailure& shrunk, CampaignOutcome& outcome) {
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

}  // namespace tester
