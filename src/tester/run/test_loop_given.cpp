// Runs of given inputs: a logged run replayed step by step, and an input
// sequence given from the initial state (for shrinking and confirming).
#include <algorithm>
#include <limits>

#include "base/text.h"
#include "tester/run/test_loop.h"

namespace tester {
namespace {

// A replay gives up on a logged input when the implementation writes this many
// outputs in a row before it is ready to take it.
constexpr int kMaxObservationsBeforeInput = 1000;

// A step in words, for the differences between a replay and its log.
std::string describe(StepKind kind, const std::string& event) {
  if (kind == StepKind::Quiescence) return "quiescence";
  const bool plain =
      std::all_of(event.begin(), event.end(), [](char c) { return c >= ' ' && c < 0x7F; });
  return std::string(kind_name(kind)) + " " + (plain && !event.empty() ? event : quote(event));
}

}  // namespace

bool OnlineTest::settle_for_logged_input(std::vector<std::string>& divergences) {
  for (int extra = 0;; ++extra) {
    if (extra >= kMaxObservationsBeforeInput) {
      throw SetupError("the implementation wrote " + std::to_string(extra) +
                       " outputs in a row; the replay cannot give its next logged input");
    }
    std::optional<Observation> observation = take_waiting_line();
    if (!observation && settings_.mode != QuiescenceMode::Timeout && !quiet_)
      observation = observe();
    if (!observation) return true;
    check(*observation);
    divergences.push_back("step " + std::to_string(next_step_number() - 1) + ": " +
                          describe(observation->kind, observation->event) +
                          " came before the logged input");
    if (!outcome_.passed) return false;
  }
}

InputsOutcome OnlineTest::run_inputs(const std::vector<std::string>& inputs, const RunPlan& plan) {
  start(plan);
  InputsOutcome result;
  constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();
  try {
    open_run();
    for (const std::string& input : inputs) {
      if (!settle(kUnlimited)) break;
      result.supers.push_back(primer_.superstate().id);
      if (!primer_.apply_input(input)) {
        result.applicable = false;
        result.supers.pop_back();
        break;
      }
      write_input(input);
    }
    if (outcome_.passed && result.applicable) settle(kUnlimited);
  } catch (const Fault& fault) {
    fail(fault);
  }
  result.outcome = outcome_;
  return result;
}

RunOutcome OnlineTest::replay(const std::vector<StepRecord>& logged, const RunPlan& plan) {
  start(plan);
  std::vector<std::string> divergences;
  try {
    open_run();
    for (const StepRecord& expected : logged) {
      if (expected.kind == StepKind::Input) {
        if (!settle_for_logged_input(divergences)) break;
        give_input(expected.event);
        continue;
      }
      const Observation observation = observe();
      check(observation);
      if (observation.kind != expected.kind || observation.event != expected.event) {
        divergences.push_back("step " + std::to_string(next_step_number() - 1) + ": " +
                              describe(observation.kind, observation.event) +
                              " where the log has " + describe(expected.kind, expected.event) +
                              " (logged step " + std::to_string(expected.step) + ")");
      }
      if (!outcome_.passed) break;
    }
  } catch (const Fault& fault) {
    fail(fault);
  }
  outcome_.divergences = std::move(divergences);
  return outcome_;
}

}  // namespace tester
