/*
 * Turns a failing run into the shrinking search's form, lends the search a way to replay
 * candidates, and turns its answer back into a reportable run. The trace is walked once to pair
 * every input with the superstate before it. The replay callback then runs candidate inputs
 * through the campaign and reads the last superstate from the same primer, so primer is left
 * changed.
 */
#include "tester/shrink_run.h"

#include <any>
#include <string>
#include <utility>
#include <vector>

#include "tester/shrink/shrink.h"

namespace tester {

ShrunkFailure shrink_failure(Campaign& campaign, PrimerClient& primer, const RunOutcome& failing,
                             const ShrinkOptions& options) {
  // The superstate before each input of the run as found: the one after the
  // step before it, or the initial one, which a reset primer tells.
  primer.reset();
  const std::int64_t initial = primer.superstate().id;
  FailingRun run;
  std::int64_t current = initial;
  // With initial state 0 and a trace of input a (state 1), output x (state 2), input b (state 3),
  // inputs become a, b and superstates become 0, 2, 3: one more state than inputs.
  for (const StepRecord& step : failing.trace) {
    if (step.kind == StepKind::Input) {
      run.inputs.push_back(step.event);
      run.superstates.push_back(current);
    }
    // An observation that was refused does not move current.
    if (step.judgement != Judgement::Rejected && step.judgement != Judgement::Malformed)
      current = step.superstate.id;
  }
  run.superstates.push_back(current);

  const ReplayFunction replay = [&campaign, &primer](const std::vector<std::string>& inputs) {
    InputsOutcome done = campaign.run_inputs(inputs);
    Replay result;
    // Applicability is tested first, so passed counts only for candidates whose inputs could be
    // given.
    result.outcome = !done.applicable      ? ReplayOutcome::not_applicable
                     : done.outcome.passed ? ReplayOutcome::passes
                                           : ReplayOutcome::fails;
    // The count must be read before supers is moved from, and before the final state makes the
    // list one longer.
    result.inputs_given = done.supers.size();
    result.superstates = std::move(done.supers);
    result.superstates.push_back(primer.superstate().id);
    result.record = std::move(done.outcome);
    return result;
  };
  ShrinkLimits limits;
  limits.time = options.time;
  limits.tries = options.tries;
  const ShrinkResult result = shrink_failing_run(run, replay, limits);

  ShrunkFailure shrunk;
  shrunk.note.original_inputs = static_cast<std::int64_t>(result.original_length);
  shrunk.note.inputs = static_cast<std::int64_t>(result.inputs.size());
  shrunk.note.replays = static_cast<std::int64_t>(result.replays);
  shrunk.note.shorter = result.replay_number != 0;
  // The record is unpacked only when a replay was chosen, since any_cast throws on an empty or
  // different value. Otherwise the run as found is copied.
  shrunk.run = shrunk.note.shorter ? std::any_cast<RunOutcome>(result.record) : failing;
  return shrunk;
}

}  // namespace tester
