/*
 * Plays whole runs of OnlineTest against a scripted primer and a fake implementation, so that
 * neither process is needed. Each test loads the fake with lines to write, scripts primer's
 * replies in the order the loop asks for them, and then checks the trace, the inputs received and
 * sometimes the read timeouts. The read timeouts tell a real wait (1000) from a poll (0). The
 * scripts are tied to the loop's order of calls: a direction, then an input or a check, then the
 * state id.
 */
#include "tester/test_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tester/fake_links.h"

namespace tester {
namespace {

const std::string kSuggestInput = "A_IOKIND\tchannel=in\tiokind=input";
const std::string kSuggestOutput = "A_IOKIND\tchannel=out\tiokind=output";
const std::string kCheckQuiescence = "C_OUTPUT\tchannel=out\tsuspension=1";
const std::string kQuiescenceOk = "A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1";

// The reply to C_STATEID. For id 2 it is read back as Superstate{2, "0", ""}, the init and trans
// fields being fixed here.
std::vector<std::string> state(int id) {
  return {"A_STATEID super=" + std::to_string(id) + "\tinit=0\ttrans="};
}

class TestLoopTest : public ::testing::Test {
 protected:
  TestLoopTest() {
    // Ten steps is more than the scripts provide for, so a test either lowers the budget or relies
    // on the run stopping by itself.
    settings.steps = 10;
    settings.timeout_ms = 1000;
  }

  // Each call makes a new OnlineTest, so the quiescence flags start cleared, while the scripted
  // primer and the fake keep what earlier calls left. The null callback is allowed because
  // record() tests it before calling.
  RunOutcome run() { return OnlineTest(settings, client, implementation, nullptr).run(); }
  RunOutcome replay(const std::vector<StepRecord>& logged) {
    return OnlineTest(settings, client, implementation, nullptr).replay(logged);
  }

  // Keeps kind and event only, so that comparisons do not depend on the measured times or the
  // superstates.
  static std::vector<std::pair<StepKind, std::string>> steps_of(const RunOutcome& outcome) {
    std::vector<std::pair<StepKind, std::string>> steps;
    for (const StepRecord& step : outcome.trace) steps.emplace_back(step.kind, step.event);
    return steps;
  }

  RunSettings settings;
  ScriptedPrimer primer;
  FakeImplementation implementation;
  // Members are initialised in the order of their declaration, so primer has to stand before the
  // client that is built on it.
  PrimerClient client{primer, [](const std::string&) {}};
};

// primer suggests an input all three times, but only the second suggestion leads to one. At the
// first, nothing is known about quiescence, so Delta is observed. At the third, SHIL has cleared
// the flags, so LIQ is observed instead.
TEST_F(TestLoopTest, AnnounceModeGivesAnInputOnlyOnceTheImplementationIsQuiescent) {
  settings.steps = 3;
  implementation.waiting = {"Delta"};
  // The closing Delta of the reaction stays unread, because LIQ is the third step and uses up the
  // budget.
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
  EXPECT_EQ(outcome.trace[2].superstate, (Superstate{2, "0", ""}));
  EXPECT_EQ(implementation.received, std::vector<std::string>{"SHIL"});
  EXPECT_TRUE(primer.finished());
}

// Timeout mode does not wait for quiescence before asking for an input, so SHIL is proposed at
// once. The poll then finds LIQ, which becomes the step, and SHIL is dropped. The script has no
// C_INPUT, since primer must not be told of an input that was not given.
TEST_F(TestLoopTest, TimeoutModeChecksAWaitingOutputBeforeGivingTheInput) {
  settings.mode = QuiescenceMode::Timeout;
  settings.steps = 1;
  implementation.waiting = {"LIQ"};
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

// Delta is written once but gives two steps. The second comes from the remembered announcement.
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
  // The first read waits the full timeout; the second only polls for something written after the
  // announcement.
  EXPECT_EQ(implementation.read_timeouts, (std::vector<int>{1000, 0}));
}

// The fake has nothing to say, so the one read runs out and the step is marked as Timeout rather
// than Announced.
TEST_F(TestLoopTest, NothingWithinTheTimeoutIsQuiescence) {
  settings.steps = 1;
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

// Covers both kinds of rejection, an output and a quiescence, as their failure sentences are built
// in different branches of check().
TEST_F(TestLoopTest, ARejectedObservationFailsWithWhatWasAllowed) {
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
    // Each case needs its own pair of fakes, since a run stops at its first failure and the script
    // is used up.
    ScriptedPrimer strict;
    FakeImplementation faulty;
    faulty.waiting = {c.written};
    // The state is asked for even after A_OUTPUT_ERROR, because the step is recorded before the
    // allowed outputs are fetched. Changing that order in check() breaks this script.
    strict.on("C_IOKIND", {kSuggestOutput})
        .on(c.command, {"A_OUTPUT_ERROR"})
        .on("C_STATEID", state(3))
        .on("C_OUTPUTS", c.allowed_block);
    PrimerClient strict_client(strict, [](const std::string&) {});
    const RunOutcome outcome = OnlineTest(settings, strict_client, faulty, nullptr).run();
    EXPECT_FALSE(outcome.passed);
    // One step out of a budget of ten shows that the run stopped at the rejection. The assertion
    // also guards the indexing below.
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
  // There is no reply for a quiescence check, since under this strategy primer is not asked for
  // one. The state id is still needed to record the step.
  primer.on("C_IOKIND", {kSuggestOutput}).on("C_STATEID", state(0));
  const RunOutcome outcome = run();
  EXPECT_TRUE(outcome.passed);
  ASSERT_EQ(outcome.trace.size(), 1u);
  EXPECT_EQ(outcome.trace[0].judgement, Judgement::Unchecked);
  EXPECT_TRUE(primer.finished());
}

// The end question comes after each step that passes. The first answer is no and the second is
// yes, so the run ends after two steps of ten.
TEST_F(TestLoopTest, StopsWherePrimerSaysTheTestMayEndWhenAskedTo) {
  settings.stop_at_eot = true;
  implementation.waiting = {"Delta"};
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

// The two cases fail at different points of the same step. A closed output is noticed by the poll
// before the input is given, so that case leaves the C_INPUT reply unused. A closed input is
// noticed only when SHIL is written, after primer has accepted it.
TEST_F(TestLoopTest, AnImplementationThatEndsIsASetUpError) {
  const struct {
    bool output_closed;
    bool stopped_reading;
    std::string message;
  } cases[] = {
      {true, false, "the implementation closed its output at step 1: it exited with status 3"},
      {false, true,
       "the implementation no longer reads its input at step 1: it exited with status 3"},
  };
  for (const auto& c : cases) {
    // In Announce mode the loop would look for quiescence first, and the script has no reply for
    // that check.
    settings.mode = QuiescenceMode::Timeout;
    ScriptedPrimer script;
    FakeImplementation ended;
    ended.output_closed = c.output_closed;
    ended.stopped_reading = c.stopped_reading;
    script.on("C_IOKIND", {kSuggestInput})
        .on("C_GETINPUT", {"A_GETINPUT_OK\tevent=SHIL\tchannel=in"})
        .on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"});
    PrimerClient script_client(script, [](const std::string&) {});
    try {
      OnlineTest(settings, script_client, ended, nullptr).run();
      // Without this a run that throws nothing would pass the test unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const SetupError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// The tab inside the output would read as a field separator in a command to primer, so the line
// must be refused before it is sent.
TEST_F(TestLoopTest, AnOutputPrimerCannotReadIsASetUpError) {
  implementation.waiting = {"LIQ\tsuspension=1"};
  primer.on("C_IOKIND", {kSuggestOutput});
  try {
    run();
    ADD_FAILURE() << "no error";
  } catch (const SetupError& error) {
    // Only the start of the message is compared, with the tab shown as \t by quote(); the rest is
    // the text of the inner error.
    EXPECT_NE(std::string(error.what())
                  .find("cannot check the implementation's output \"LIQ\\tsuspension=1\""),
              std::string::npos)
        << error.what();
  }
  // The direction request is the only command sent: the bad output never got as far as primer.
  EXPECT_EQ(primer.sent, std::vector<std::string>{"C_IOKIND"});
}

// Builds a log entry with just the two fields that replay() compares; the others keep their
// defaults.
StepRecord logged(StepKind kind, std::string event) {
  StepRecord step;
  step.kind = kind;
  step.event = std::move(event);
  return step;
}

// CHOC comes where the log has LIQ. primer allows CHOC, so the run passes and the difference is
// only noted. The logged Delta leaves the implementation known to be quiet, so SHIL follows
// without extra steps.
TEST_F(TestLoopTest, ReplayGivesTheLoggedInputsAndNotesWhereTheRunDiffers) {
  implementation.waiting = {"Delta"};
  implementation.reactions = {{"CHOC", "Delta"}};
  primer.on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_STATEID", state(1))
      .on("C_OUTPUT\tevent=CHOC", {"A_OUTPUT_OK\tevent=CHOC\tchannel=out\tsuspension=0"})
      .on("C_STATEID", state(2));
  const RunOutcome outcome =
      replay({logged(StepKind::Quiescence, "Delta"), logged(StepKind::Input, "SHIL"),
              logged(StepKind::Output, "LIQ")});
  EXPECT_TRUE(outcome.passed);
  EXPECT_EQ(implementation.received, std::vector<std::string>{"SHIL"});
  ASSERT_EQ(outcome.divergences.size(), 1u);
  EXPECT_NE(outcome.divergences[0].find("step 3: output CHOC where the log has output LIQ"),
            std::string::npos)
      << outcome.divergences[0];
  EXPECT_TRUE(primer.finished());
}

// The log holds one input, yet the trace has three steps: LIQ and Delta are read and checked
// first, each as a divergence, and SHIL is given once nothing more is waiting.
TEST_F(TestLoopTest, ReplayChecksWhatComesBeforeALoggedInput) {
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

// primer refuses COIN after this trace, so the replay cannot go on and throws.
TEST_F(TestLoopTest, ReplayStopsWhereALoggedInputIsNotAllowed) {
  implementation.waiting = {"Delta"};
  primer.on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_INPUT\tevent=COIN", {"A_INPUT_ERROR"});
  EXPECT_THROW(replay({logged(StepKind::Quiescence, "Delta"), logged(StepKind::Input, "COIN")}),
               SetupError);
  // Shows that primer was asked before the write.
  EXPECT_TRUE(implementation.received.empty());
}

}  // namespace
}  // namespace tester
