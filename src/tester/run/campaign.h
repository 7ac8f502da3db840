// A test as a sequence of runs within one step budget. Each run starts from the
// initial state: primer is reset (its coverage stays) and the implementation is
// started afresh, or, with a reset line, told to return to its initial state. A
// run ends at a failure, at its length, or as soon as primer says that nothing
// uncovered can be reached from where it is (a sink: the next run starts at
// once). The test ends at the first failure, when the budget is spent, when time
// is up or when the coverage goal is reached. A replay gives the logged runs
// with their logged boundaries. run_inputs() runs one given input sequence as a
// run of its own, for tools that look for shorter failing runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tester/link/line_link.h"
#include "tester/link/primer_client.h"
#include "tester/log/run_log.h"
#include "tester/log/settings.h"
#include "tester/log/step.h"
#include "tester/run/test_loop.h"

namespace tester {

/// What shrinking a failing run came to.
struct ShrinkNote {
  std::int64_t original_inputs = 0;  // of the run as found
  std::int64_t inputs = 0;           // of the run reported
  std::int64_t replays = 0;
  bool shorter = false;  // the run reported is a replay, not the run as found
  std::string stopped;   // why shrinking stopped before its end (a set-up error), or empty
  std::optional<double> out_of_time_s;  // the time shrinking had, when it ran out of it
};

/// How often the reported failing run failed again when replayed (--confirm).
struct ConfirmNote {
  std::int64_t replays = 0;  // asked for
  std::int64_t fails = 0;
  std::int64_t done = 0;  // replays made; fewer than asked when a set-up error stopped them
  std::string stopped;    // that set-up error, or empty

  /// "stable 5/5" or "flaky 3/5".
  std::string words() const {
    return std::string(fails == replays ? "stable " : "flaky ") + std::to_string(fails) + "/" +
           std::to_string(replays);
  }
};

/// What a whole test came to.
struct CampaignOutcome {
  RunOutcome last;  // the last run: on a failure the one reported, its trace alone
  std::int64_t failed_run = 0;
  std::int64_t runs = 0;
  std::int64_t steps = 0;                 // of all runs
  std::int64_t inputs = 0;                // inputs given, of all runs
  CoverageCount coverage;                 // at the end
  std::string stop_reason;                // why a passing test ended before its budget; else empty
  std::int64_t run_length = 0;            // the run length used (0 on a replay)
  std::int64_t saturated_run_length = 0;  // once nothing uncovered is reachable any more
  double seconds = 0;
  double start_seconds = 0;              // time spent starting or resetting the implementation
  std::vector<std::string> divergences;  // on a replay
  // After shrinking: `last` is the shortest failing run found.
  std::optional<ShrinkNote> shrink;
  // With --confirm: the replays of `last` from a fresh start.
  std::optional<ConfirmNote> confirm;
};

/// The run length chosen when none is given: runs long enough to walk the
/// model's depth several times over, and, while guidance still finds something
/// new, only cut when a whole run length passes without new coverage.
constexpr std::int64_t kRunLengthPerDepth = 10;
constexpr std::int64_t kMinRunLength = 100;
// When the model cannot say its depth (its size is not known yet).
constexpr std::int64_t kRunLengthWithoutDepth = 1000;
/// Once nothing uncovered can be reached from the initial state, runs are
/// short random walks: a fault that guidance did not meet on its way lies
/// within a few steps of the model's depth, most often just where a run
/// falls into an error state, and many short runs pass there more often
/// than a few long ones that stay in it.
constexpr std::int64_t kSaturatedRunLengthPerDepth = 3;
constexpr std::int64_t kMinSaturatedRunLength = 20;
/// With -g check, a run that reaches a sink while transitions are left
/// uncovered gives the check of its last step at once when it has given at
/// least this many inputs: the check then adds at most a quarter to the run
/// (the cost of full coverage stays within the goal of 1.3 times its bound).
/// A shorter run's check waits until every transition is covered; a run of
/// its own then costs at most this many inputs again, and until then no input
/// goes to it.
constexpr std::int64_t kInputsBeforeCheckAtOnce = 4;

/// The depth of the model: the most visible steps (internal ones cost nothing)
/// on a shortest way from the states covered at start to any state it lists.
/// Zero when it lists nothing.
std::int64_t model_depth(const CoverageDetail& detail);

class Campaign {
 public:
  struct Hooks {
    std::function<void(const StepRecord&)> on_step;
    std::function<void(const RunMark&)> on_run;
    std::function<void(std::int64_t step, const CoverageCount&)> on_coverage;
    // After each run that passed, with why it ended, in fixed words.
    std::function<void(std::int64_t run, const std::string& how)> on_run_end;
  };
  /// Starts a fresh implementation process, ending the one before, if any.
  using StartImplementation = std::function<LineLink&()>;

  Campaign(const RunSettings& settings, PrimerClient& primer, StartImplementation start,
           Hooks hooks);

  /// The test from a primer that has just started. Throws SetupError only when
  /// primer or the link to it fails.
  CampaignOutcome run();

  /// Gives the logged runs again, each from its logged start.
  CampaignOutcome replay(const RunLog& log);

  /// Runs the inputs as one run from the initial state: primer reset, the
  /// implementation started afresh (never reset: what an earlier run left
  /// unread must not be judged in this one). Between inputs the implementation is watched
  /// until it is quiescent, every observation checked; an input the
  /// specification does not allow where it comes ends the run as not
  /// applicable. Steps are numbered from 1 and not reported to the hooks.
  InputsOutcome run_inputs(const std::vector<std::string>& inputs);

 private:
  // Starts run `run` (primer reset after the first); the plan's opening line
  // is the reset line when the implementation is not started afresh.
  LineLink& begin_run(std::int64_t run, bool fresh, RunPlan& plan);
  // Sets the run lengths from the model's depth.
  void choose_run_lengths(CampaignOutcome& out);
  void note_coverage(std::int64_t step, const CoverageCount& coverage);
  // Something uncovered can still be reached from where the run is, or with
  // -g check, once every transition a run can reach is covered, an open
  // check be done.
  bool more_to_do(const CoverageCount& coverage) const;
  // With -g check, while transitions are left uncovered: the run has reached
  // a sink after enough inputs that the check of its last step is worth
  // giving at once (see kInputsBeforeCheckAtOnce).
  bool check_at_once(const CoverageCount& coverage, std::int64_t run_inputs) const;
  struct RunWatch;
  // One run of run(); false when the test ends with it.
  bool run_once(std::int64_t run, std::chrono::steady_clock::time_point deadline,
                CampaignOutcome& out);
  // Starts watching a run that has begun: the checks guidance aims at, and
  // the run's length.
  RunWatch watch_run(RunPlan& plan, const CampaignOutcome& out);
  // Whether the run, or the test, goes on after the step.
  Continuation after_step(RunWatch& watch, const StepRecord& step,
                          std::chrono::steady_clock::time_point deadline, CampaignOutcome& out);
  // After a step from which nothing is left to do: the run ends, but for a
  // check given at once (check_at_once).
  Continuation at_sink(RunWatch& watch, const CoverageCount& coverage);

  const RunSettings& settings_;
  PrimerClient& primer_;
  StartImplementation start_;
  Hooks hooks_;
  LineLink* implementation_ = nullptr;
  bool primer_fresh_ = true;  // primer has not run a step since it started
  std::optional<CoverageCount> last_coverage_;
  std::int64_t last_coverage_step_ = -1;
  double start_seconds_ = 0;
  // With -g check: every transition is covered that a run can reach, and
  // guidance aims at the open target checks, not only at those of the
  // transition just taken.
  bool checking_ = false;
};

}  // namespace tester
