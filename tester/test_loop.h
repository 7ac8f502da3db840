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

#include "tester/line_link.h"
#include "tester/primer_client.h"
#include "tester/settings.h"
#include "tester/step.h"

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
  std::vector<std::string> divergences;  // on a replay: where the run left the logged one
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
  RunOutcome run();

  /// Gives the logged inputs in the logged order and checks every observation
  /// afresh. Where the implementation behaves otherwise than in the log, the
  /// run goes on as far as the logged inputs allow and the difference is noted.
  /// Throws SetupError when a logged input is not allowed after this run's
  /// trace, or primer fails.
  RunOutcome replay(const std::vector<StepRecord>& logged);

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

  void start();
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
  std::string pending_input_;
  std::chrono::steady_clock::time_point input_deadline_;
};

}  // namespace tester
