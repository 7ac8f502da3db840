/*
 * Drives an implementation step by step, with primer choosing the direction and judging what comes
 * back. A fresh run repeats step(), while a replay walks a logged trace; both send observations
 * through check() and inputs through give_input(), and these end in record(), which appends to the
 * shared outcome. The flags announced_ and quiet_ carry what is known about silence from one step
 * to the next: reading sets or clears them, and giving an input clears them. primer has to process
 * an event before record() asks for the superstate, so that the stored state belongs to that step.
 */
#include "tester/test_loop.h"

#include "tester/text.h"

namespace tester {
namespace {

// A replay gives up on a logged input when the implementation writes this many
// outputs in a row before it is ready to take it.
constexpr int kMaxObservationsBeforeInput = 1000;

std::string describe(StepKind kind, const std::string& event) {
  if (kind == StepKind::Quiescence) return "quiescence";
  return std::string(kind_name(kind)) + " " + event;
}

}  // namespace

OnlineTest::OnlineTest(const RunSettings& settings, PrimerClient& primer, LineLink& implementation,
                       std::function<void(const StepRecord&)> on_step)
    : settings_(settings),
      primer_(primer),
      implementation_(implementation),
      on_step_(std::move(on_step)),
      start_(std::chrono::steady_clock::now()) {}

// The step in progress is not in the trace yet, hence the added one: with two steps recorded the
// message names step 3. This does not return, so callers need no value after it.
void OnlineTest::implementation_ended(const std::string& what) {
  throw SetupError("the implementation " + what + " at step " +
                   std::to_string(outcome_.trace.size() + 1) + ": it " +
                   implementation_.describe_end());
}

// Only an exact match with the suspension text is quiescence. Any other line is an output and
// clears both flags, because an implementation that writes is not known to be quiet any more.
OnlineTest::Observation OnlineTest::classify(std::string line) {
  if (line == settings_.suspension) {
    announced_ = true;
    quiet_ = true;
    return {StepKind::Quiescence, std::move(line), QuiescenceSource::Announced};
  }
  announced_ = false;
  quiet_ = false;
  return {StepKind::Output, std::move(line)};
}

// A timeout of 0 makes this a poll. Finding nothing leaves the flags alone: no line at this moment
// does not yet mean quiescence.
std::optional<OnlineTest::Observation> OnlineTest::take_waiting_line() {
  std::string line;
  switch (implementation_.read_line(line, 0)) {
    case ReadStatus::Line:
      return classify(std::move(line));
    case ReadStatus::Timeout:
      return std::nullopt;
    case ReadStatus::Closed:
      break;
  }
  implementation_ended("closed its output");
}

OnlineTest::Observation OnlineTest::observe() {
  if (announced_) {
    // It said it is quiescent and has had no input since: whatever it wrote
    // anyway comes first, else it is still quiescent.
    if (std::optional<Observation> waiting = take_waiting_line()) return *waiting;
    return {StepKind::Quiescence, settings_.suspension, QuiescenceSource::Announced};
  }
  std::string line;
  switch (implementation_.read_line(line, settings_.timeout_ms)) {
    case ReadStatus::Line:
      return classify(std::move(line));
    case ReadStatus::Timeout:
      // Only quiet_ is set here, not announced_. An input may now follow, but another observe()
      // waits the full timeout again.
      quiet_ = true;
      return {StepKind::Quiescence, settings_.suspension, QuiescenceSource::Timeout};
    case ReadStatus::Closed:
      break;
  }
  implementation_ended("closed its output");
}

void OnlineTest::record(StepKind kind, std::string event, QuiescenceSource source,
                        Judgement judgement) {
  StepRecord step;
  step.step = static_cast<std::int64_t>(outcome_.trace.size()) + 1;
  step.kind = kind;
  step.event = std::move(event);
  step.source = source;
  step.judgement = judgement;
  step.superstate = primer_.superstate();
  step.time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start_)
                     .count();
  outcome_.trace.push_back(step);
  if (on_step_) on_step_(outcome_.trace.back());
}

// Judges one observation and records it whatever the verdict, so a rejected one is the last step
// of the trace. The outcome turns to failed only after that, and the callers stop by looking at
// passed.
void OnlineTest::check(const Observation& observation) {
  Judgement judgement;
  if (observation.kind == StepKind::Output) {
    bool allowed;
    try {
      allowed = primer_.check_output(observation.event);
    } catch (const SetupError& error) {
      // The message is wrapped to name the output and the step, which the error from primer alone
      // need not tell.
      throw SetupError("cannot check the implementation's output " + quote(observation.event) +
                       " at step " + std::to_string(outcome_.trace.size() + 1) + ": " +
                       error.what());
    }
    judgement = allowed ? Judgement::Accepted : Judgement::Rejected;
  } else if (settings_.strategy == "traces") {
    // Under "traces" quiescence is no observation: there is nothing to check.
    judgement = Judgement::Unchecked;
  } else {
    judgement = primer_.check_quiescence() ? Judgement::Accepted : Judgement::Rejected;
  }
  record(observation.kind, observation.event, observation.source, judgement);
  if (judgement != Judgement::Rejected) return;

  outcome_.passed = false;
  outcome_.allowed = primer_.allowed_outputs();
  if (observation.kind == StepKind::Output) {
    outcome_.failure = "the implementation wrote the output " + observation.event +
                       ", which the specification does not allow here";
  } else {
    outcome_.failure =
        std::string("the implementation was quiescent (") +
        (observation.source == QuiescenceSource::Announced
             ? "it announced it"
             : "nothing came within " + std::to_string(settings_.timeout_ms) + " ms") +
        "), which the specification does not allow here";
  }
}

void OnlineTest::give_input(const std::string& event) {
  // primer is asked before anything is written, so an input it refuses never reaches the
  // implementation.
  if (!primer_.apply_input(event)) {
    throw SetupError("primer does not allow the input " + quote(event) + " at step " +
                     std::to_string(outcome_.trace.size() + 1));
  }
  if (!implementation_.write_line(event)) implementation_ended("no longer reads its input");
  // An input may set off new outputs, so earlier quiescence no longer holds.
  announced_ = false;
  quiet_ = false;
  record(StepKind::Input, event, QuiescenceSource::None, Judgement::Accepted);
}

bool OnlineTest::settle_for_logged_input(std::vector<std::string>& divergences) {
  for (int extra = 0;; ++extra) {
    if (extra >= kMaxObservationsBeforeInput) {
      throw SetupError("the implementation wrote " + std::to_string(extra) +
                       " outputs in a row; the replay cannot give its next logged input");
    }
    std::optional<Observation> observation = take_waiting_line();
    // In Announce mode an empty poll is not enough: observe() waits for a line or for the timeout.
    // Either the line is handled and the loop goes on, or quiet_ is set and the next empty poll
    // ends it. With LIQ and then the suspension text waiting, two passes record steps and the
    // third returns true.
    if (!observation && settings_.mode == QuiescenceMode::Announce && !quiet_)
      observation = observe();
    if (!observation) return true;
    check(*observation);
    // check() has already recorded the step, so the trace size is its number without adding one.
    divergences.push_back("step " + std::to_string(outcome_.trace.size()) + ": " +
                          describe(observation->kind, observation->event) +
                          " came before the logged input");
    if (!outcome_.passed) return false;
  }
}

// Each call that returns adds exactly one step to the trace, which lets run() use the trace size
// as its budget counter.
void OnlineTest::step() {
  if (primer_.ask_direction() == Direction::Output) {
    check(observe());
    return;
  }
  // In Announce mode an input has to wait for known quiescence, even when primer suggests one.
  if (settings_.mode == QuiescenceMode::Announce && !quiet_) {
    check(observe());
    return;
  }
  const std::optional<std::string> event = primer_.propose_input();
  if (!event) {
    check(observe());
    return;
  }
  // An output that came while the input was chosen is checked first.
  if (std::optional<Observation> waiting = take_waiting_line()) {
    // The proposed input is dropped, not kept for later; the next step asks primer again from the
    // new state.
    check(*waiting);
    return;
  }
  give_input(*event);
}

RunOutcome OnlineTest::run() {
  outcome_ = RunOutcome();
  while (static_cast<std::int64_t>(outcome_.trace.size()) < settings_.steps) {
    step();
    // A failure leaves the loop before primer is asked whether the test may end, so a failed run
    // is not marked as stopped early.
    if (!outcome_.passed) break;
    if (settings_.stop_at_eot && primer_.may_end()) {
      outcome_.stopped_at_eot = true;
      break;
    }
  }
  return outcome_;
}

RunOutcome OnlineTest::replay(const std::vector<StepRecord>& logged) {
  outcome_ = RunOutcome();
  std::vector<std::string> divergences;
  for (const StepRecord& expected : logged) {
    if (expected.kind == StepKind::Input) {
      if (!settle_for_logged_input(divergences)) break;
      give_input(expected.event);
      continue;
    }
    const Observation observation = observe();
    check(observation);
    // Kind and event alone are compared. Quiescence that was announced in the log and timed out
    // here is no divergence, as both carry the suspension text. A difference is only noted; the
    // run fails only if primer rejects the observation.
    if (observation.kind != expected.kind || observation.event != expected.event) {
      divergences.push_back("step " + std::to_string(outcome_.trace.size()) + ": " +
                            describe(observation.kind, observation.event) + " where the log has " +
                            describe(expected.kind, expected.event) + " (logged step " +
                            std::to_string(expected.step) + ")");
    }
    if (!outcome_.passed) break;
  }
  outcome_.divergences = std::move(divergences);
  return outcome_;
}

}  // namespace tester
