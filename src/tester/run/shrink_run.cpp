/*
 * Connects the shrinking search with the campaign and with primer. shrink_failure takes the inputs
 * and superstates out of the failing trace and gives the search two callbacks: one replays a
 * candidate through the campaign, the other asks PrefixInputs which inputs may follow a prefix.
 * Both work on the same primer, and every completed replay also teaches PrefixInputs. take_result
 * then turns the search's result into the note, counts and run to report.
 */
#include "tester/run/shrink_run.h"

#include <any>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tester/run/prefix_inputs.h"
#include "tester/shrink/shrink.h"

namespace tester {
namespace {

using Clock = std::chrono::steady_clock;

// The superstate before each input of the run as found, and after its last
// step: the one after the step before it, or the initial one, which a reset
// primer tells.
std::vector<std::int64_t> superstates_of(PrimerClient& primer, const RunOutcome& failing) {
  std::vector<std::int64_t> superstates;
  primer.reset();
  std::int64_t current = primer.superstate().id;
  for (const StepRecord& step : failing.trace) {
    if (step.kind == StepKind::Input) superstates.push_back(current);
    // A rejected or malformed step does not move the specification, so the superstate before it
    // stays current. The result has one entry more than the run has inputs.
    if (step.judgement != Judgement::Rejected && step.judgement != Judgement::Malformed)
      current = step.superstate.id;
  }
  superstates.push_back(current);
  return superstates;
}

// What the search came to, as the note and counts of the shrunk failure.
void take_result(ShrinkResult& result, const ShrinkOptions& options, ShrunkFailure& shrunk) {
  shrunk.note.original_inputs = static_cast<std::int64_t>(result.original_length);
  shrunk.note.inputs = static_cast<std::int64_t>(result.inputs.size());
  shrunk.note.replays = static_cast<std::int64_t>(result.replays);
  shrunk.note.shorter = result.replay_number != 0;
  if (result.end == ShrinkEnd::stopped) shrunk.note.stopped = result.stop_reason;
  if (result.end == ShrinkEnd::time)
    shrunk.note.out_of_time_s = std::chrono::duration<double>(options.time).count();
  // A replay number of 0 means no shorter run was found, and shrunk.run stays the failing run that
  // shrink_failure put there. The cast needs exactly the RunOutcome that the replay callback
  // stores.
  if (shrunk.note.shorter) shrunk.run = std::any_cast<RunOutcome>(result.record);
  shrunk.shortcut_replays = result.shortcut_replays;
  shrunk.model_queries = result.allowed_queries;
}

}  // namespace

ShrunkFailure shrink_failure(Campaign& campaign, PrimerClient& primer, const RunOutcome& failing,
                             const ShrinkOptions& options) {
  const Clock::time_point started = Clock::now();
  ShrunkFailure shrunk;
  shrunk.run = failing;
  FailingRun run;
  for (const StepRecord& step : failing.trace) {
    if (step.kind == StepKind::Input) run.inputs.push_back(step.event);
  }
  shrunk.note.original_inputs = shrunk.note.inputs = static_cast<std::int64_t>(run.inputs.size());

  PrefixInputs model(primer, options.quiescence_checked);
  // Learnt before the search starts, so that questions about prefixes of the failing run can be
  // answered before any replay.
  model.learn(failing.trace);
  std::size_t replays = 0;
  const ReplayFunction replay = [&](const std::vector<std::string>& inputs) {
    Replay result;
    try {
      InputsOutcome done = campaign.run_inputs(inputs);
      // Applicability comes first: for a candidate with a refused input, passed is not looked at.
      result.outcome = !done.applicable      ? ReplayOutcome::not_applicable
                       : done.outcome.passed ? ReplayOutcome::passes
                                             : ReplayOutcome::fails;
      // The count must be read before supers is moved from on the next line.
      result.inputs_given = done.supers.size();
      result.superstates = std::move(done.supers);
      // primer still stands where the run ended, so this adds the final superstate and gives the
      // list the same shape as superstates_of() does.
      result.superstates.push_back(primer.superstate().id);
      // Must come before the outcome, trace included, is moved into the record.
      model.learn(done.outcome.trace);
      result.record = std::move(done.outcome);
    } catch (const SetupError& error) {
      // A SetupError must not leave the callback as it is: the catch around the search would take
      // it for a failure before the first replay and set the result back to the original inputs.
      throw StopShrinking{error.what()};
    }
    // Calling an empty std::function would throw. A replay that ended in a set-up error does not
    // get this far and is not told.
    if (options.on_replay) {
      options.on_replay({++replays, inputs.size(), result.inputs_given, result.outcome});
    }
    return result;
  };
  const AllowedInputsFunction allowed = [&model](const std::vector<std::string>& prefix) {
    try {
      return model.allowed(prefix);
    } catch (const SetupError& error) {
      throw StopShrinking{error.what()};
    }
  };

  ShrinkResult result;
  try {
    run.superstates = superstates_of(primer, failing);
    ShrinkLimits limits;
    limits.time = options.time;
    limits.tries = options.tries;
    limits.confirm = options.confirm;
    result = shrink_failing_run(run, replay, limits, allowed);
  } catch (const SetupError& error) {
    // primer failed before the search began: nothing was replayed.
    result.inputs = run.inputs;
    result.original_length = run.inputs.size();
    result.end = ShrinkEnd::stopped;
    result.stop_reason = error.what();
  }
  take_result(result, options, shrunk);
  shrunk.model_walks = model.walks();
  shrunk.model_steps = model.steps();
  // Counts from the top of the function, so the reset and the superstate question before the
  // search are included.
  shrunk.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return shrunk;
}

}  // namespace tester
