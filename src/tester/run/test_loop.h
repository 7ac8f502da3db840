// The on-line test itself: primer chooses each step, the implementation takes the
// inputs and shows its outputs, primer judges every observation. One OnlineTest
// may run several times, each run against a fresh implementation process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tester/link/line_link.h"
#include "tester/link/primer_client.h"
#include "tester/log/settings.h"
#include "tester/log/step.h"

namespace tester {

struct RunOutcome {
  bool passed = true;
  std::vector<StepRecord> trace;  // every step, the rejected or malformed observation last
  // On a failure: its kind in fixed words ("output not allowed", "quiescence not
  // allowed", "malformed output", "crashed with SIGSEGV", "exited with status 3",
  // "closed its output", "closed its input", "did not take its input", "hung"),
  // what happened in a sentence, the step at which the test failed, and what
  // the specification allowed there.
  std::string cause;
  std::string failure;
  std::int64_t failed_step = 0;
  std::vector<AllowedOutput> allowed;
  bool stopped_at_eot = false;           // passed early: primer said the test may end
  bool ended_at_dead_end = false;        // passed: only quiescence could follow (RunPlan)
  std::vector<std::string> divergences;  // on a replay: where the run left the logged one
};

/// What a step's follow-up decides: go on, end this run, or end the whole test.
enum class Continuation { Continue, EndRun, EndTest };

/// How one run of a test goes. The defaults make one run of the settings' step
/// budget with primer's plain random choice.
struct RunPlan {
  std::int64_t run = 0;         // the run's number in the test; 0 when the test has no runs
  std::int64_t first_step = 1;  // the number of the run's first step
  std::int64_t max_steps = -1;  // steps of this run at most; -1: the settings' budget
  std::int64_t budget = -1;     // steps left to the whole test; -1: the settings' budget
  bool guided = false;          // primer's guided choice (C_GUIDE) instead of the random one
  // Written to the implementation before the run's first step, as an input that
  // is no step: the line that returns it to its initial state.
  std::optional<std::string> opening_line;
  // A run that ends before the budget does (run length, end of run) first
  // watches the implementation until it is quiescent, so that the answer to
  // its last input is judged too.
  bool settle_at_end = false;
  // End the run where the implementation is quiescent and the specification
  // enables no input: nothing but quiescence can happen there any more.
  bool end_at_dead_end = false;
  // Asked after every step that passed, with that step.
  std::function<Continuation(const StepRecord&)> after_step;
};

/// A given input sequence run as one run (see OnlineTest::run_inputs).
struct InputsOutcome {
  RunOutcome outcome;                // passed, the trace, and on a failure its cause
  bool applicable = true;            // false: an input was not allowed where it came
  std::vector<std::int64_t> supers;  // primer's superstate number before each input given
};

class OnlineTest {
 public:
  /// `on_step` sees each step as soon as it is done (for the log and progress).
  OnlineTest(const RunSettings& settings, PrimerClient& primer, LineLink& implementation,
             std::function<void(const StepRecord&)> on_step);

  /// Runs up to the step budget of the settings; stops at the first failure, or
  /// where primer says the test may end when the settings ask for that.
  /// Whatever the implementation does is a verdict; throws SetupError only when
  /// primer or the link to it fails.
  RunOutcome run() { return run(RunPlan()); }
  /// One run as the plan says.
  RunOutcome run(const RunPlan& plan);

  /// Gives the inputs in order, watching the implementation until it is
  /// quiescent before each one and after the last (in the timeout mode: until
  /// silence). An input that primer does not allow where it comes ends the run
  /// as not applicable, without giving it. The plan's step limits do not apply.
  InputsOutcome run_inputs(const std::vector<std::string>& inputs, const RunPlan& plan);

  /// Gives the logged inputs in the logged order and checks every observation
  /// afresh. Where the implementation behaves otherwise than in the log, the
  /// run goes on as far as the logged inputs allow and the difference is noted.
  /// Throws SetupError when a logged input is not allowed after this run's
  /// trace, or primer fails.
  RunOutcome replay(const std::vector<StepRecord>& logged) { return replay(logged, RunPlan()); }
  RunOutcome replay(const std::vector<StepRecord>& logged, const RunPlan& plan);

 private:
  struct Observation {
    StepKind kind;
    std::string event;
    QuiescenceSource source = QuiescenceSource::None;
  };
  // Something the implementation did that ends the run with a failure: thrown
  // where it is found, turned into the outcome by run() and replay().
  struct Fault {
    std::string cause;
    std::string failure;
  };

  void start(const RunPlan& plan);
  void open_run();
  void guided_step();
  // Watches the implementation until it is known to be quiescent, checking what
  // it writes, at most `limit` steps. Returns false when that failed.
  bool settle(std::int64_t limit);
  std::int64_t steps_done() const { return static_cast<std::int64_t>(outcome_.trace.size()); }
  std::int64_t next_step_number() const { return plan_.first_step + steps_done(); }
  void fail(const Fault& fault);
  void step();
  bool silence_is_quiescence() const;
  ReadStatus next_line(std::string& line, int timeout_ms, bool& stale);
  bool input_taken();
  std::optional<Observation> classify(std::string line, bool stale);
  std::optional<Observation> take_waiting_line();
  Observation observe();
  void check(const Observation& observation);
  void give_input(const std::string& event);
  // Writes an input that primer has already taken.
  void write_input(const std::string& event);
  void record(StepKind kind, std::string event, QuiescenceSource source, Judgement judgement);
  [[noreturn]] void implementation_ended(const std::string& what);
  // Before a logged input: what the implementation writes meanwhile (and, in
  // the announce modes, until it is known to be quiescent) is checked as steps
  // of their own and noted as divergences. Returns false when one of them failed.
  bool settle_for_logged_input(std::vector<std::string>& divergences);

  const RunSettings& settings_;
  PrimerClient& primer_;
  LineLink& implementation_;
  std::function<void(const StepRecord&)> on_step_;
  std::chrono::steady_clock::time_point start_;
  RunOutcome outcome_;
  RunPlan plan_;
  // The implementation has announced quiescence at least once in this run.
  bool announces_ = false;
  // The implementation announced quiescence and has had no input since: more
  // observations are quiescence too, with no need to wait, and the same
  // announcement again is no new observation.
  bool announced_ = false;
  // The implementation is known to be quiescent: it announced it, or nothing
  // came within the timeout, and it has had no input since.
  bool quiet_ = false;
  // An input has been written that the implementation may not have read yet;
  // it must read it by the deadline.
  bool input_pending_ = false;
  // The last step found the implementation quiescent with no input enabled.
  bool dead_end_ = false;
  std::string pending_input_;
  std::chrono::steady_clock::time_point input_deadline_;
};

}  // namespace tester
