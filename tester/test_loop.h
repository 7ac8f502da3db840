// The on-line test itself: primer chooses each step, the implementation takes the
// inputs and shows its outputs, primer judges every observation.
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
  std::vector<StepRecord> trace;         // every step, the rejected observation last on a failure
  std::string failure;                   // on a failure: what was rejected, in words
  std::vector<AllowedOutput> allowed;    // on a failure: what the specification allowed instead
  bool stopped_at_eot = false;           // passed early: primer said the test may end
  std::vector<std::string> divergences;  // on a replay: where the run left the logged one
};

class OnlineTest {
 public:
  /// `on_step` sees each step as soon as it is done (for the log and progress).
  OnlineTest(const RunSettings& settings, PrimerClient& primer, LineLink& implementation,
             std::function<void(const StepRecord&)> on_step);

  /// Runs up to the step budget of the settings; stops at the first observation
  /// that primer rejects, or where primer says the test may end when the
  /// settings ask for that. Throws SetupError when the set-up fails.
  RunOutcome run();

  /// Gives the logged inputs in the logged order and checks every observation
  /// afresh. Where the implementation behaves otherwise than in the log, the
  /// run goes on as far as the logged inputs allow and the difference is noted.
  /// Throws SetupError when a logged input is not allowed after this run's
  /// trace, or the set-up fails.
  RunOutcome replay(const std::vector<StepRecord>& logged);

 private:
  struct Observation {
    StepKind kind;
    std::string event;
    QuiescenceSource source = QuiescenceSource::None;
  };

  void step();
  std::optional<Observation> take_waiting_line();
  Observation observe();
  Observation classify(std::string line);
  void check(const Observation& observation);
  void give_input(const std::string& event);
  void record(StepKind kind, std::string event, QuiescenceSource source, Judgement judgement);
  [[noreturn]] void implementation_ended(const std::string& what);
  // Before a logged input: what the implementation writes meanwhile (and, in
  // announce mode, until it is known to be quiescent) is checked as steps of
  // their own and noted as divergences. Returns false when one of them failed.
  bool settle_for_logged_input(std::vector<std::string>& divergences);

  const RunSettings& settings_;
  PrimerClient& primer_;
  LineLink& implementation_;
  std::function<void(const StepRecord&)> on_step_;
  std::chrono::steady_clock::time_point start_;
  RunOutcome outcome_;
  // The implementation announced quiescence and has had no input since: more
  // observations are quiescence too, with no need to wait.
  bool announced_ = false;
  // The implementation is known to be quiescent: it announced it, or nothing
  // came within the timeout, and it has had no input since.
  bool quiet_ = false;
};

}  // namespace tester
