/*
 * Runs an on-line test as a loop: run() lets step() or guided_step() either observe the
 * implementation or give it an input, and check() or write_input() turns the result into a
 * recorded step. Lines travel from next_line() through classify() to observe() or
 * take_waiting_line(), and then to check(), where primer judges them. The flags announces_,
 * announced_, quiet_ and input_pending_ carry what is known of the implementation from step to
 * step and decide how long a read waits. A Fault thrown inside the loop becomes a failed outcome,
 * while a SetupError passes through to the caller. start() must come first, since it resets this
 * state.
 */
#include "tester/run/test_loop.h"

#include <sys/wait.h>

#include <algorithm>
#include <limits>

#include "base/text.h"
#include "process/process.h"
#include "tester/run/output_check.h"

namespace tester {
namespace {

using Clock = std::chrono::steady_clock;

// At most this many repetitions of an announcement are passed over at a time;
// an implementation that repeats it endlessly is then still quiescent.
constexpr int kMaxRepeatsSkipped = 1000;
// While an input may still be unread, the tester looks this often whether the
// implementation has read it.
constexpr int kInputCheckMs = 5;
// How long an implementation whose output closed may take to end.
constexpr int kEndGraceMs = 1000;

}  // namespace

// The settings, primer and the implementation link are held by reference, so they must outlive the
// test. `on_step` may be empty; record() then skips it.
OnlineTest::OnlineTest(const RunSettings& settings, PrimerClient& primer, LineLink& implementation,
                       std::function<void(const StepRecord&)> on_step)
    : settings_(settings),
      primer_(primer),
      implementation_(implementation),
      on_step_(std::move(on_step)) {}

void OnlineTest::start(const RunPlan& plan) {
  plan_ = plan;
  // Negative limits stand for the settings' step count, so with 10 steps set, a default plan gets
  // max_steps 10 and budget 10.
  if (plan_.max_steps < 0) plan_.max_steps = settings_.steps;
  if (plan_.budget < 0) plan_.budget = settings_.steps;
  outcome_ = RunOutcome();
  start_ = Clock::now();
  // In AnnounceOnly mode the flag is set from the start, as if an announcement had already come,
  // so silence never counts as quiescence in that mode.
  announces_ = settings_.mode == QuiescenceMode::AnnounceOnly;
  announced_ = false;
  quiet_ = false;
  input_pending_ = false;
}

void OnlineTest::fail(const Fault& fault) {
  outcome_.passed = false;
  outcome_.cause = fault.cause;
  outcome_.failure = fault.failure;
  // A fault records no step, so the failure gets the number the unfinished step would have had:
  // with two steps recorded from first_step 1, that is step 3.
  outcome_.failed_step = next_step_number();
  outcome_.allowed = primer_.allowed_outputs();
}

bool OnlineTest::silence_is_quiescence() const {
  return settings_.mode == QuiescenceMode::Timeout ||
         (settings_.mode == QuiescenceMode::Announce && !announces_);
}

void OnlineTest::implementation_ended(const std::string& what) {
  // A closed pipe alone does not tell how the process ended, so its wait status is awaited for a
  // short while. Without one, the closed pipe itself becomes the cause.
  const std::optional<int> status = implementation_.wait_for_end(kEndGraceMs);
  if (!status) throw Fault{what, "the implementation " + what + " but still runs"};
  if (WIFSIGNALED(*status)) {
    const std::string cause = "crashed with " + process::signal_name(WTERMSIG(*status));
    throw Fault{cause, "the implementation " + process::describe_wait_status(*status)};
  }
  const std::string cause = process::describe_wait_status(*status);
  throw Fault{cause, "the implementation " + cause};
}

bool OnlineTest::input_taken() {
  // Once the input is seen to be read, the flag stays down until the next write, and next_line()
  // goes back to plain reads.
  if (input_pending_ && implementation_.unread_input() == 0) input_pending_ = false;
  return !input_pending_;
}

// While an input may be unread, the wait goes in short slices, so that the
// deadline for reading it holds and the silence is timed only from when it has
// been read. A line that comes while the input is still unread was written
// before the implementation took it: `stale` says so.
ReadStatus OnlineTest::next_line(std::string& line, int timeout_ms, bool& stale) {
  while (input_pending_) {
    const ReadStatus status =
        implementation_.read_line(line, timeout_ms == 0 ? 0 : std::min(timeout_ms, kInputCheckMs));
    // This must be asked after the read. Asked before it, the implementation could take the input
    // and answer in between, and its answer would wrongly be called stale.
    stale = !input_taken();
    if (stale && Clock::now() >= input_deadline_) {
      throw Fault{"did not take its input", "the implementation did not read its input " +
                                                pending_input_ + " within " +
                                                std::to_string(settings_.hang_timeout_ms) + " ms"};
    }
    // A timeout of 0 asks for a single look, so it returns even while the input is unread.
    // Otherwise an empty slice loops; once the input has been read the loop ends, and the read
    // below gets the full timeout.
    if (status != ReadStatus::Timeout || timeout_ms == 0) return status;
  }
  stale = false;
  return implementation_.read_line(line, timeout_ms);
}

// Turns a line into an observation and updates the quiescence flags, or returns nothing for an
// announcement that is to be passed over. This goes by the text alone, in every mode, so even in
// Timeout mode the suspension line is an announcement.
std::optional<OnlineTest::Observation> OnlineTest::classify(std::string line, bool stale) {
  if (line == settings_.suspension) {
    announces_ = true;
    // The same announcement again, or one written before the implementation
    // took its last input, tells nothing new.
    if (announced_ || stale) return std::nullopt;
    announced_ = true;
    quiet_ = true;
    return Observation{StepKind::Quiescence, std::move(line), QuiescenceSource::Announced};
  }
  // An output ends the quiescence, so an announcement that follows it is a new observation again.
  announced_ = false;
  quiet_ = false;
  return Observation{StepKind::Output, std::move(line)};
}

std::optional<OnlineTest::Observation> OnlineTest::take_waiting_line() {
  for (int skipped = 0; skipped < kMaxRepeatsSkipped; ++skipped) {
    std::string line;
    bool stale = false;
    switch (next_line(line, 0, stale)) {
      case ReadStatus::Line:
        if (std::optional<Observation> observation = classify(std::move(line), stale))
          return observation;
        continue;
      case ReadStatus::Timeout:
        return std::nullopt;
      case ReadStatus::Closed:
        // This call always throws, so control cannot fall out of the switch here.
        implementation_ended("closed its output");
    }
  }
  // After that many repeats the caller is told that nothing is waiting, so that a flood of
  // announcements cannot hold back an input.
  return std::nullopt;
}

OnlineTest::Observation OnlineTest::observe() {
  for (int repeats = 0;;) {
    // It said it is quiescent and has had no input since: whatever it wrote
    // anyway comes first, else it is still quiescent.
    if (announced_ && repeats >= kMaxRepeatsSkipped) {
      return {StepKind::Quiescence, settings_.suspension, QuiescenceSource::Announced};
    }
    // After an announcement a single look is enough. Before one, the wait is timeout_ms if silence
    // proves quiescence, else hang_timeout_ms, after which the implementation counts as hung.
    const int timeout = announced_                ? 0
                        : silence_is_quiescence() ? settings_.timeout_ms
                                                  : settings_.hang_timeout_ms;
    std::string line;
    bool stale = false;
    switch (next_line(line, timeout, stale)) {
      case ReadStatus::Line:
        if (std::optional<Observation> observation = classify(std::move(line), stale))
          return *observation;
        // Stale lines are bounded by the deadline for reading the input.
        if (announced_) ++repeats;
        continue;
      case ReadStatus::Timeout:
        if (announced_) {
          return {StepKind::Quiescence, settings_.suspension, QuiescenceSource::Announced};
        }
        if (silence_is_quiescence()) {
          // Only quiet_ is set, not announced_: a later observe() waits the whole timeout again,
          // because silence now does not vouch for silence later.
          quiet_ = true;
          return {StepKind::Quiescence, settings_.suspension, QuiescenceSource::Timeout};
        }
        throw Fault{"hung", "the implementation wrote nothing within " +
                                std::to_string(settings_.hang_timeout_ms) +
                                " ms, and only its announcements count as quiescence"};
      case ReadStatus::Closed:
        implementation_ended("closed its output");
    }
  }
}

void OnlineTest::record(StepKind kind, std::string event, QuiescenceSource source,
                        Judgement judgement) {
  StepRecord step;
  step.step = next_step_number();
  step.run = plan_.run;
  step.kind = kind;
  step.event = std::move(event);
  step.source = source;
  step.judgement = judgement;
  // Asked after primer has taken the event, so the step shows the state reached by it and not the
  // one before it.
  step.superstate = primer_.superstate();
  step.time_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  outcome_.trace.push_back(step);
  if (on_step_) on_step_(outcome_.trace.back());
}

// Judges one observation, records it whatever the verdict, and fills in the failure if it was
// rejected or malformed. Recording comes first so that the offending observation is the last step
// of the trace.
void OnlineTest::check(const Observation& observation) {
  Judgement judgement = Judgement::Accepted;
  std::string malformed;  // why an output line cannot be judged
  if (observation.kind == StepKind::Output) {
    // A symbol is checked against the model's table (see SymbolLink); only
    // what no command line can carry is refused before.
    if (std::optional<std::string> why =
            settings_.symbols ? malformed_symbol(observation.event)
                              : malformed_output(observation.event, max_output_event_length())) {
      judgement = Judgement::Malformed;
      malformed = *why;
    } else {
      switch (primer_.check_output(observation.event)) {
        case OutputJudgement::Allowed:
          break;
        case OutputJudgement::NotAllowed:
          judgement = Judgement::Rejected;
          break;
        case OutputJudgement::NotAnEvent:
          judgement = Judgement::Malformed;
          // A symbol that is no output of the model needs no more words.
          if (!settings_.symbols) malformed = "primer cannot read it as an event";
          break;
      }
    }
  } else if (settings_.strategy == "traces") {
    // Under "traces" quiescence is no observation: there is nothing to check.
    judgement = Judgement::Unchecked;
  } else if (!primer_.check_quiescence()) {
    judgement = Judgement::Rejected;
  }
  record(observation.kind, observation.event, observation.source, judgement);
  if (judgement == Judgement::Accepted || judgement == Judgement::Unchecked) return;

  outcome_.passed = false;
  // record() has already counted this step, hence the minus one: a failure in the very first step
  // gives 2 - 1 = 1.
  outcome_.failed_step = next_step_number() - 1;
  outcome_.allowed = primer_.allowed_outputs();
  if (judgement == Judgement::Malformed) {
    outcome_.cause = "malformed output";
    if (!settings_.symbols) {
      outcome_.failure = "the implementation wrote " + quote(observation.event) +
                         ", which is no event text: " + malformed;
    } else {
      outcome_.failure = "the implementation wrote " + quote(observation.event) +
                         ", which is no output symbol of the model" +
                         (malformed.empty() ? "" : ": " + malformed);
    }
  } else if (observation.kind == StepKind::Output) {
    outcome_.cause = "output not allowed";
    outcome_.failure = "the implementation wrote the output " + observation.event +
                       ", which the specification does not allow here";
  } else {
    outcome_.cause = "quiescence not allowed";
    outcome_.failure =
        std::string("the implementation was quiescent (") +
        (observation.source == QuiescenceSource::Announced
             ? "it announced it"
             : "nothing came within " + std::to_string(settings_.timeout_ms) + " ms") +
        "), which the specification does not allow here";
  }
}

void OnlineTest::give_input(const std::string& event) {
  // primer must accept the input before it is written, so a refused one never reaches the
  // implementation. The refusal is a SetupError, not a Fault, because it is no verdict on the
  // implementation.
  if (!primer_.apply_input(event)) {
    throw SetupError("primer does not allow the input " + quote(event) + " at step " +
                     std::to_string(next_step_number()));
  }
  write_input(event);
}

void OnlineTest::write_input(const std::string& event) {
  // If an earlier input is still pending, its deadline stays in force; further writes cannot push
  // it back.
  if (!input_pending_) {
    input_deadline_ = Clock::now() + std::chrono::milliseconds(settings_.hang_timeout_ms);
  }
  switch (implementation_.write_line(event, settings_.hang_timeout_ms)) {
    case WriteStatus::Done:
      break;
    case WriteStatus::Timeout:
      throw Fault{"did not take its input", "the implementation did not read its input " + event +
                                                " within " +
                                                std::to_string(settings_.hang_timeout_ms) + " ms"};
    case WriteStatus::Closed:
      implementation_ended("closed its input");
  }
  // The state changes only once the write is done. The input ends any known quiescence, so the
  // next observation has to wait for real again.
  input_pending_ = true;
  pending_input_ = event;
  announced_ = false;
  quiet_ = false;
  record(StepKind::Input, event, QuiescenceSource::None, Judgement::Accepted);
}

void OnlineTest::step() {
  if (primer_.ask_direction() == Direction::Output) {
    check(observe());
    return;
  }
  // In the announce modes an input is given only to an implementation known to be quiescent; until
  // then the step observes, even though primer suggested an input.
  if (settings_.mode != QuiescenceMode::Timeout && !quiet_) {
    check(observe());
    return;
  }
  const std::optional<std::string> event = primer_.propose_input();
  if (!event) {
    dead_end_ = quiet_;
    check(observe());
    return;
  }
  // An output that came while the input was chosen is checked first.
  if (std::optional<Observation> waiting = take_waiting_line()) {
    // The proposed input is dropped without harm: primer takes an input only in give_input(), so
    // its state has not moved yet.
    check(*waiting);
    return;
  }
  give_input(*event);
}

// Sends the opening line without telling primer and without recording a step, so the first real
// step still gets the number first_step.
void OnlineTest::open_run() {
  if (!plan_.opening_line) return;
  input_deadline_ = Clock::now() + std::chrono::milliseconds(settings_.hang_timeout_ms);
  switch (implementation_.write_line(*plan_.opening_line, settings_.hang_timeout_ms)) {
    case WriteStatus::Done:
      break;
    case WriteStatus::Timeout:
      throw Fault{"did not take its input", "the implementation did not read the reset line " +
                                                quote(*plan_.opening_line) + " within " +
                                                std::to_string(settings_.hang_timeout_ms) + " ms"};
    case WriteStatus::Closed:
      implementation_ended("closed its input");
  }
  // Announcements written before it read the line belong to the run before.
  input_pending_ = true;
  pending_input_ = quote(*plan_.opening_line);
}

void OnlineTest::guided_step() {
  if (settings_.mode != QuiescenceMode::Timeout && !quiet_) {
    check(observe());
    return;
  }
  // Unlike step(), one question to primer yields both the direction and the input to give.
  const GuidedStep next = primer_.guide();
  if (next.direction == Direction::Output) {
    // Right after quiescence primer proposes to observe only when no input is enabled.
    dead_end_ = quiet_ && !next.reachable;
    check(observe());
    return;
  }
  if (std::optional<Observation> waiting = take_waiting_line()) {
    check(*waiting);
    return;
  }
  give_input(next.event);
}

bool OnlineTest::settle(std::int64_t limit) {
  for (std::int64_t taken = 0; taken < limit; ++taken) {
    std::optional<Observation> observation = take_waiting_line();
    // Both conditions are needed: quiet_ may date from an earlier step, and a line may have come
    // since.
    if (!observation && quiet_) return true;
    if (!observation) observation = observe();
    check(*observation);
    if (!outcome_.passed) return false;
  }
  // Running out of steps is no failure; the implementation may then still not be known to be
  // quiescent.
  return true;
}

RunOutcome OnlineTest::run(const RunPlan& plan) {
  start(plan);
  try {
    open_run();
    bool ended_early = false;
    // max_steps bounds this run and budget the whole test, so whichever is smaller ends the loop.
    while (steps_done() < plan_.max_steps && steps_done() < plan_.budget) {
      dead_end_ = false;
      plan_.guided ? guided_step() : step();
      // A failure is looked at first, so primer is not asked about the end of the test, nor
      // after_step called, for a step that failed.
      if (!outcome_.passed) break;
      if (settings_.stop_at_eot && primer_.may_end()) {
        outcome_.stopped_at_eot = true;
        break;
      }
      if (plan_.after_step) {
        const Continuation next = plan_.after_step(outcome_.trace.back());
        if (next == Continuation::EndTest) break;
        if (next == Continuation::EndRun) {
          ended_early = true;
          break;
        }
      }
      if (plan_.end_at_dead_end && dead_end_) {
        outcome_.ended_at_dead_end = true;
        ended_early = true;
        break;
      }
    }
    // With max_steps 5 and budget 20, a run that used its 5 steps may settle for up to 15 more.
    // The result of settle() is not needed, since check() has already put a failure into outcome_.
    const bool budget_left = steps_done() < plan_.budget;
    if (outcome_.passed && plan_.settle_at_end && budget_left &&
        (ended_early || steps_done() >= plan_.max_steps)) {
      settle(plan_.budget - steps_done());
    }
  } catch (const Fault& fault) {
    fail(fault);
  }
  return outcome_;
}

}  // namespace tester
