/*
 * Checks the on-line test loop by scripting both of its partners: a ScriptedPrimer pairs each
 * command with the answer lines, and a FakeImplementation holds the lines to be read and notes
 * what it received. The real PrimerClient sits between the script and OnlineTest, so the scripts
 * are written in primer's own text commands, in the order in which the loop asks them. Each test
 * compares the trace, the verdict or the read timeouts with what the modes and flags of the loop
 * should yield. A change in the order or number of primer's questions therefore calls for changes
 * to the scripts.
 */
#include "tester/run/test_loop.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tester/link/fake_links.h"

namespace tester {
namespace {

// Command and answer lines are a keyword followed by fields separated by tabs. The two suggestions
// answer C_IOKIND and decide whether step() heads for an input or an observation.
const std::string kSuggestInput = "A_IOKIND\tchannel=in\tiokind=input";
const std::string kSuggestOutput = "A_IOKIND\tchannel=out\tiokind=output";
const std::string kCheckQuiescence = "C_OUTPUT\tchannel=out\tsuspension=1";
const std::string kQuiescenceOk = "A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1";

// The answer to C_STATEID, which record() asks for once per step; a script thus needs one such
// answer for each recorded step, even a rejected one.
std::vector<std::string> state(int id) {
  return {"A_STATEID super=" + std::to_string(id) + "\tinit=0\ttrans="};
}

// primer's side of a start where the implementation announces quiescence and
// then gets a coin; the first suggestion is given.
ScriptedPrimer& announcement_then_coin(ScriptedPrimer& script, const std::string& first) {
  // Covers two steps, the quiescence and the input SHIL. The first step observes whichever
  // suggestion it gets, since in the announce modes an input has to wait until quiescence is
  // known.
  return script.on("C_IOKIND", {first})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_IOKIND", {kSuggestInput})
      .on("C_GETINPUT", {"A_GETINPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_STATEID", state(1));
}

class TestLoopTest : public ::testing::Test {
 protected:
  // The mode is left at its default, in which silence counts as quiescence until the first
  // announcement. The 1000 ms shows up again in the read timeouts that some tests compare.
  TestLoopTest() {
    settings.steps = 10;
    settings.timeout_ms = 1000;
  }

  // Each call builds a new OnlineTest, but primer's script and the implementation are shared
  // through the fixture and are not reset. The null callback shows that a step listener is
  // optional.
  RunOutcome run() { return OnlineTest(settings, client, implementation, nullptr).run(); }
  RunOutcome replay(const std::vector<StepRecord>& logged) {
    return OnlineTest(settings, client, implementation, nullptr).replay(logged);
  }

  // Leaves out the times, which differ from run to run, so that whole traces can be compared.
  static std::vector<std::pair<StepKind, std::string>> steps_of(const RunOutcome& outcome) {
    std::vector<std::pair<StepKind, std::string>> steps;
    for (const StepRecord& step : outcome.trace) steps.emplace_back(step.kind, step.event);
    return steps;
  }

  RunSettings settings;
  ScriptedPrimer primer;
  FakeImplementation implementation;
  // Declared after primer because it is built from it; members are initialised in the order of
  // their declaration.
  PrimerClient client{primer, [](const std::string&) {}};
};

TEST_F(TestLoopTest, AnnounceModeGivesAnInputOnlyOnceTheImplementationIsQuiescent) {
  settings.steps = 3;
  implementation.waiting = {"Delta"};
  // Both lines answer the coin, but with 3 steps only LIQ is judged; the trailing announcement
  // stays unread.
  implementation.reactions = {{"LIQ", "Delta"}};
  primer
      .on("C_IOKIND", {kSuggestInput})  // not yet known to be quiescent: observe
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_IOKIND", {kSuggestInput})
      .on("C_GETINPUT", {"A_GETINPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_STATEID", state(1))
      .on("C_IOKIND", {kSuggestInput})  // the answer to the coin comes first
      .on("C_OUTPUT\tevent=LIQ", {"A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0"})
      .on("C_STATEID", state(2));
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(
      steps_of(outcome),
      (std::vector<std::pair<StepKind, std::string>>{
          {StepKind::Quiescence, "Delta"}, {StepKind::Input, "SHIL"}, {StepKind::Output, "LIQ"}}));
  EXPECT_EQ(outcome.trace[0].source, QuiescenceSource::Announced);
  // The superstate is the one reported after LIQ was accepted, state(2), not the state in which
  // LIQ was awaited.
  EXPECT_EQ(outcome.trace[2].superstate, (Superstate{2, "0", ""}));
  EXPECT_EQ(implementation.received, std::vector<std::string>{"SHIL"});
  EXPECT_TRUE(primer.finished());
}

TEST_F(TestLoopTest, TimeoutModeChecksAWaitingOutputBeforeGivingTheInput) {
  settings.mode = QuiescenceMode::Timeout;
  settings.steps = 1;
  implementation.waiting = {"LIQ"};
  // There is no C_INPUT here: primer proposes SHIL, but LIQ is found waiting and uses up the only
  // step, so the proposal is dropped. Had the input been given first, LIQ would have been judged
  // in the wrong state.
  primer.on("C_IOKIND", {kSuggestInput})
      .on("C_GETINPUT", {"A_GETINPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_OUTPUT\tevent=LIQ", {"A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0"})
      .on("C_STATEID", state(1));
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(steps_of(outcome),
            (std::vector<std::pair<StepKind, std::string>>{{StepKind::Output, "LIQ"}}));
  EXPECT_TRUE(implementation.received.empty());
  EXPECT_TRUE(primer.finished());
}

TEST_F(TestLoopTest, AnAnnouncedQuiescenceHoldsWithoutWaitingAgain) {
  settings.steps = 2;
  implementation.waiting = {"Delta"};
  primer.on("C_IOKIND", {kSuggestOutput})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_IOKIND", {kSuggestOutput})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0));
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  ASSERT_EQ(outcome.trace.size(), 2u);
  EXPECT_EQ(outcome.trace[1].source, QuiescenceSource::Announced);
  // The first read waits the full 1000 ms because nothing has been announced yet. The second is a
  // mere look with timeout 0, since the announcement still holds.
  EXPECT_EQ(implementation.read_timeouts, (std::vector<int>{1000, 0}));
}

TEST_F(TestLoopTest, NothingWithinTheTimeoutIsQuiescence) {
  settings.steps = 1;
  // Nothing is waiting, so the single read runs out; as no announcement has been seen, that
  // silence is itself the observation and goes to primer as quiescence.
  primer.on("C_IOKIND", {kSuggestOutput})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0));
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  ASSERT_EQ(outcome.trace.size(), 1u);
  EXPECT_EQ(outcome.trace[0].kind, StepKind::Quiescence);
  EXPECT_EQ(outcome.trace[0].source, QuiescenceSource::Timeout);
  EXPECT_EQ(implementation.read_timeouts, std::vector<int>{1000});
}

TEST_F(TestLoopTest, ARejectedObservationFailsWithWhatWasAllowed) {
  // One case for an output and one for quiescence, as the two take different branches in check()
  // and get different sentences. In the allowed list, suspension=1 becomes the `true` of {"Delta",
  // true}.
  const struct {
    std::string written;
    std::string command;
    std::vector<std::string> allowed_block;
    std::vector<AllowedOutput> allowed;
    std::string failure;
  } cases[] = {
      {"CHOC",
       "C_OUTPUT\tevent=CHOC",
       {"A_OUTPUTS_START", "A_EVENT\tevent=Delta\tchannel=out\tsuspension=1",
        "A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0", "A_OUTPUTS_END"},
       {{"Delta", true}, {"LIQ", false}},
       "the implementation wrote the output CHOC, which the specification does not allow here"},
      {"Delta",
       kCheckQuiescence,
       {"A_OUTPUTS_START", "A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0", "A_OUTPUTS_END"},
       {{"LIQ", false}},
       "the implementation was quiescent (it announced it), which the specification does not allow "
       "here"},
  };
  for (const auto& c : cases) {
    ScriptedPrimer strict;
    FakeImplementation faulty;
    faulty.waiting = {c.written};
    // The order matters: the rejected step is recorded first, which asks for the superstate, and
    // only then are the allowed outputs fetched for the failure.
    strict.on("C_IOKIND", {kSuggestOutput})
        .on(c.command, {"A_OUTPUT_ERROR"})
        .on("C_STATEID", state(3))
        .on("C_OUTPUTS", c.allowed_block);
    PrimerClient strict_client(strict, [](const std::string&) {});
    const RunOutcome outcome = OnlineTest(settings, strict_client, faulty, nullptr).run();
    EXPECT_FALSE(outcome.passed);
    // Ten steps were allowed, yet there is one: the loop stops at the first failure.
    ASSERT_EQ(outcome.trace.size(), 1u) << c.written;
    EXPECT_EQ(outcome.trace[0].judgement, Judgement::Rejected);
    EXPECT_EQ(outcome.trace[0].superstate.id, 3);
    EXPECT_EQ(outcome.allowed, c.allowed);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_TRUE(strict.finished());
  }
}

TEST_F(TestLoopTest, TracesStrategyDoesNotCheckQuiescence) {
  settings.strategy = "traces";
  settings.steps = 1;
  // No quiescence check is scripted, because under this strategy check() does not ask primer about
  // it. The step is still recorded, hence the C_STATEID.
  primer.on("C_IOKIND", {kSuggestOutput}).on("C_STATEID", state(0));
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  ASSERT_EQ(outcome.trace.size(), 1u);
  EXPECT_EQ(outcome.trace[0].judgement, Judgement::Unchecked);
  EXPECT_TRUE(primer.finished());
}

TEST_F(TestLoopTest, StopsWherePrimerSaysTheTestMayEndWhenAskedTo) {
  settings.stop_at_eot = true;
  implementation.waiting = {"Delta"};
  // C_EOT comes after every passed step. The first answer is no and the second yes, so the run
  // ends after 2 of its 10 steps; the second quiescence rests on the announcement still in force.
  primer.on("C_IOKIND", {kSuggestOutput})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_EOT", {"A_EOT_NO"})
      .on("C_IOKIND", {kSuggestOutput})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_EOT", {"A_EOT_YES"});
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  EXPECT_TRUE(outcome.stopped_at_eot);
  EXPECT_EQ(outcome.trace.size(), 2u);
  EXPECT_TRUE(primer.finished());
}

// Whatever the implementation does once it runs is a verdict on it, with a
// cause, not an error of the set-up.
TEST_F(TestLoopTest, AnImplementationThatEndsOrStopsReadingFails) {
  // The end status is a raw wait status: 3 << 8 is an exit with status 3, a bare signal number is
  // a death by that signal, and nullopt is a process that does not end in time. In that last case
  // the closed pipe or the timed-out write is itself the cause.
  const struct {
    bool output_closed;
    WriteStatus write_status;
    std::optional<int> end_status;
    std::string cause;
    std::string failure;
  } cases[] = {
      {true, WriteStatus::Done, 3 << 8, "exited with status 3",
       "the implementation exited with status 3"},
      {true, WriteStatus::Done, SIGSEGV, "crashed with SIGSEGV",
       "the implementation was killed by SIGSEGV (Segmentation fault)"},
      {true, WriteStatus::Done, std::nullopt, "closed its output",
       "the implementation closed its output but still runs"},
      {false, WriteStatus::Closed, 0, "exited with status 0",
       "the implementation exited with status 0"},
      {false, WriteStatus::Closed, std::nullopt, "closed its input",
       "the implementation closed its input but still runs"},
      {false, WriteStatus::Timeout, std::nullopt, "did not take its input",
       "the implementation did not read its input SHIL within 60000 ms"},
  };
  for (const auto& c : cases) {
    // In the timeout mode the first step goes straight for the input, so a closed output is met in
    // the look for waiting lines and a failing write in write_input().
    settings.mode = QuiescenceMode::Timeout;
    ScriptedPrimer script;
    FakeImplementation ended;
    ended.output_closed = c.output_closed;
    ended.write_status = c.write_status;
    ended.end_status = c.end_status;
    script.on("C_IOKIND", {kSuggestInput})
        .on("C_GETINPUT", {"A_GETINPUT_OK\tevent=SHIL\tchannel=in"});
    // With the output closed, the run fails before primer is told of the input, so the command
    // must not be in the script.
    if (!c.output_closed) script.on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"});
    script.on("C_OUTPUTS", {"A_OUTPUTS_START", "A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0",
                            "A_OUTPUTS_END"});
    PrimerClient script_client(script, [](const std::string&) {});
    const RunOutcome outcome = OnlineTest(settings, script_client, ended, nullptr).run();
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.cause, c.cause);
    EXPECT_EQ(outcome.failure, c.failure);
    // Faults leave no step in the trace, and the failure is numbered as the step that was under
    // way.
    EXPECT_EQ(outcome.failed_step, 1);
    EXPECT_TRUE(outcome.trace.empty());
    EXPECT_EQ(outcome.allowed, (std::vector<AllowedOutput>{{"LIQ", false}}));
    EXPECT_TRUE(script.finished()) << c.cause;
  }
}

TEST_F(TestLoopTest, AnOutputThatIsNoEventAsWrittenFailsAsMalformed) {
  // `primer_sees` lists what is passed on to primer for judgement. It is empty where check()
  // refuses the line itself, so a line wrongly passed on would meet a command that the script does
  // not have.
  const struct {
    std::string written;
    std::vector<std::pair<std::string, std::vector<std::string>>> primer_sees;
    std::string failure;
  } cases[] = {
      // Refused before primer sees it: primer would read another text.
      {"LIQ\tsuspension=1",
       {},
       "the implementation wrote \"LIQ\\tsuspension=1\", which is no event text: it holds a tab"},
      {"LIQ$",
       {},
       "the implementation wrote \"LIQ$\", which is no event text: it holds '$', which event texts "
       "drop"},
      {"", {}, "the implementation wrote \"\", which is no event text: it is an empty line"},
      // Passed on, and primer cannot read it.
      {"LIQ !!",
       {{"C_OUTPUT\tevent=LIQ !!", {"A_ERROR ParseErrorEvent: LIQ !!"}}},
       "the implementation wrote \"LIQ !!\", which is no event text: primer cannot read it as an "
       "event"},
  };
  for (const auto& c : cases) {
    ScriptedPrimer script;
    FakeImplementation faulty;
    faulty.waiting = {c.written};
    script.on("C_IOKIND", {kSuggestOutput});
    for (const auto& [command, answer] : c.primer_sees) script.on(command, answer);
    // Even a malformed line is recorded as a step, so the superstate is asked for in every case,
    // and the allowed outputs after it.
    script.on("C_STATEID", state(0)).on("C_OUTPUTS", {"A_OUTPUTS_START", "A_OUTPUTS_END"});
    PrimerClient script_client(script, [](const std::string&) {});
    const RunOutcome outcome = OnlineTest(settings, script_client, faulty, nullptr).run();
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.cause, "malformed output");
    EXPECT_EQ(outcome.failure, c.failure);
    ASSERT_EQ(outcome.trace.size(), 1u);
    EXPECT_EQ(outcome.trace[0].judgement, Judgement::Malformed);
    // The trace keeps the line exactly as written, tab included; only the failure sentence quotes
    // it.
    EXPECT_EQ(outcome.trace[0].event, c.written);
    EXPECT_EQ(outcome.failed_step, 1);
    EXPECT_TRUE(script.finished()) << c.written;
  }
}

TEST_F(TestLoopTest, RepeatedAnnouncementsAreOneObservation) {
  settings.steps = 2;
  // A flood of announcements must not stand in the way of the input.
  implementation.waiting = {"Delta", "Delta", "Delta", "Delta"};
  // The first Delta is the observation of step 1. The other three are passed over by
  // take_waiting_line() in step 2, after SHIL was proposed and before it is given.
  announcement_then_coin(primer, kSuggestInput);
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(steps_of(outcome), (std::vector<std::pair<StepKind, std::string>>{
                                   {StepKind::Quiescence, "Delta"}, {StepKind::Input, "SHIL"}}));
  EXPECT_EQ(implementation.received, std::vector<std::string>{"SHIL"});
  EXPECT_TRUE(primer.finished());
}

TEST_F(TestLoopTest, AnAnnouncementWrittenBeforeTheInputWasReadIsPassedOver) {
  settings.steps = 3;
  implementation.waiting = {"Delta"};
  implementation.reactions = {{"LIQ"}};
  // The second Delta arrives while SHIL is still unread, so it is stale. If it counted, step 3
  // would be a quiescence, for which the script has no further check; instead the wait goes on
  // until LIQ.
  implementation.unread_reads = 2;
  implementation.before_reading = {"Delta"};
  announcement_then_coin(primer, kSuggestOutput)
      .on("C_IOKIND", {kSuggestOutput})
      .on("C_OUTPUT\tevent=LIQ", {"A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0"})
      .on("C_STATEID", state(2));
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(
      steps_of(outcome),
      (std::vector<std::pair<StepKind, std::string>>{
          {StepKind::Quiescence, "Delta"}, {StepKind::Input, "SHIL"}, {StepKind::Output, "LIQ"}}));
  EXPECT_TRUE(primer.finished());
}

TEST_F(TestLoopTest, AnImplementationThatNeverReadsItsInputFails) {
  // The deadline runs on the real clock, so 1 ms keeps the test short. The stale announcements do
  // not extend it, however many there are.
  settings.hang_timeout_ms = 1;
  implementation.waiting = {"Delta"};
  implementation.unread_reads = 1 << 30;
  implementation.before_reading = std::deque<std::string>(100, "Delta");
  announcement_then_coin(primer, kSuggestOutput)
      .on("C_IOKIND", {kSuggestOutput})
      .on("C_OUTPUTS", {"A_OUTPUTS_START", "A_OUTPUTS_END"});
  const RunOutcome outcome = run();
  EXPECT_FALSE(outcome.passed);
  EXPECT_EQ(outcome.cause, "did not take its input");
  // The announcement and the input are steps 1 and 2; the observation after them never comes about
  // and would have been step 3.
  EXPECT_EQ(outcome.failed_step, 3);
  EXPECT_TRUE(primer.finished());
}

// Once an implementation has announced quiescence, silence is no longer taken
// as quiescence: a slow answer is waited for, up to the hang timeout.
TEST_F(TestLoopTest, AnAnnouncingImplementationIsGivenTheHangTimeout) {
  const struct {
    QuiescenceMode mode;
    bool announces_first;
    // Read timeouts in order, for the first row: 1000 while silence would still count, 0 for the
    // look before the input, 5 for the slice while the input may be unread, then 5000 for the
    // answer. In AnnounceOnly the first wait is already 5000, as silence never counts there.
    std::vector<int> timeouts;
  } cases[] = {
      // After the input, a short look whether it has been read, then the wait.
      {QuiescenceMode::Announce, true, {1000, 0, 5, 5000}},
      {QuiescenceMode::AnnounceOnly, true, {5000, 0, 5, 5000}},
      {QuiescenceMode::AnnounceOnly, false, {5000}},
  };
  for (const auto& c : cases) {
    settings.mode = c.mode;
    settings.hang_timeout_ms = 5000;
    ScriptedPrimer script;
    FakeImplementation slow;
    if (c.announces_first) slow.waiting = {"Delta"};
    if (c.announces_first) {
      announcement_then_coin(script, kSuggestInput).on("C_IOKIND", {kSuggestOutput});
    } else {
      // Although an input is suggested, the step observes, because nothing has been announced. The
      // silence is then a hang, so no input is ever proposed.
      script.on("C_IOKIND", {kSuggestInput});
    }
    script.on("C_OUTPUTS", {"A_OUTPUTS_START", "A_OUTPUTS_END"});
    PrimerClient script_client(script, [](const std::string&) {});
    const RunOutcome outcome = OnlineTest(settings, script_client, slow, nullptr).run();
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.cause, "hung");
    EXPECT_EQ(outcome.failure,
              "the implementation wrote nothing within 5000 ms, and only its announcements count "
              "as quiescence");
    EXPECT_EQ(slow.read_timeouts, c.timeouts);
    EXPECT_TRUE(script.finished());
  }
}

// Sets only the kind and the event, the two fields that replay() compares. The step number keeps
// its default and matters only for the wording of a divergence.
StepRecord logged(StepKind kind, std::string event) {
  StepRecord step;
  step.kind = kind;
  step.event = std::move(event);
  return step;
}

TEST_F(TestLoopTest, ReplayGivesTheLoggedInputsAndNotesWhereTheRunDiffers) {
  implementation.waiting = {"Delta"};
  implementation.reactions = {{"CHOC", "Delta"}};
  // A replay takes its inputs from the log, so the script holds no C_IOKIND and no C_GETINPUT.
  primer.on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_STATEID", state(1))
      .on("C_OUTPUT\tevent=CHOC", {"A_OUTPUT_OK\tevent=CHOC\tchannel=out\tsuspension=0"})
      .on("C_STATEID", state(2));
  const RunOutcome outcome =
      replay({logged(StepKind::Quiescence, "Delta"), logged(StepKind::Input, "SHIL"),
              logged(StepKind::Output, "LIQ")});
  // Differing from the log is no failure: primer accepts CHOC, so the run passes and the
  // difference is only noted.
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(implementation.received, std::vector<std::string>{"SHIL"});
  ASSERT_EQ(outcome.divergences.size(), 1u);
  EXPECT_NE(outcome.divergences[0].find("step 3: output CHOC where the log has output LIQ"),
            std::string::npos)
      << outcome.divergences[0];
  EXPECT_TRUE(primer.finished());
}

TEST_F(TestLoopTest, ReplayChecksWhatComesBeforeALoggedInput) {
  // The log holds nothing but the input, so both lines come before it. Each is checked as a step
  // of its own and noted as a divergence, which makes 3 steps and 2 divergences.
  implementation.waiting = {"LIQ", "Delta"};
  primer.on("C_OUTPUT\tevent=LIQ", {"A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0"})
      .on("C_STATEID", state(1))
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_STATEID", state(2));
  const RunOutcome outcome = replay({logged(StepKind::Input, "SHIL")});
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(outcome.trace.size(), 3u);
  EXPECT_EQ(outcome.divergences.size(), 2u);
  EXPECT_TRUE(primer.finished());
}

TEST_F(TestLoopTest, ReplayStopsWhereALoggedInputIsNotAllowed) {
  implementation.waiting = {"Delta"};
  primer.on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_INPUT\tevent=COIN", {"A_INPUT_ERROR"});
  // The refusal is thrown as a SetupError, which replay() does not catch: the log does not fit the
  // model here, and that says nothing about the implementation. COIN must not have been written
  // either.
  EXPECT_THROW(replay({logged(StepKind::Quiescence, "Delta"), logged(StepKind::Input, "COIN")}),
               SetupError);
  EXPECT_TRUE(implementation.received.empty());
}

}  // namespace
}  // namespace tester
