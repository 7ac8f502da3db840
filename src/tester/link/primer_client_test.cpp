/*
 * Drives PrimerClient against a ScriptedPrimer, which is given the expected commands with the
 * lines that answer them, so the wording of a command and the reading of its answer are tested
 * together. A test lays down its script first, then makes the client calls in the same order, and
 * mostly ends by asking the script whether it is finished. Lines that are not answers reach the
 * client's note callback. The last tests turn to format_command, which builds the tab-separated
 * command lines and refuses text that cannot be sent as written.
 */
#include "tester/link/primer_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tester/link/fake_links.h"

namespace tester {
namespace {

class PrimerClientTest : public ::testing::Test {
 protected:
  ScriptedPrimer primer;
  std::vector<std::string> notes;
  // The client uses the primer and its callback writes to notes, so both must be declared before
  // it: members are built in this order and destroyed in reverse.
  PrimerClient client{primer, [this](const std::string& line) { notes.push_back(line); }};
};

TEST_F(PrimerClientTest, AsksForDirectionAndInput) {
  // The same command is scripted twice with different answers, so the order of these entries
  // decides which call gets which answer.
  primer.on("C_IOKIND", {"A_IOKIND\tchannel=in\tiokind=input"})
      .on("C_IOKIND", {"A_IOKIND\tchannel=out\tiokind=output"})
      .on("C_GETINPUT", {"A_GETINPUT_OK\tevent=a ! 1\tchannel=in"})
      .on("C_GETINPUT", {"A_GETINPUT_ERROR"});
  EXPECT_EQ(client.ask_direction(), Direction::Input);
  EXPECT_EQ(client.ask_direction(), Direction::Output);
  EXPECT_EQ(client.propose_input(), "a ! 1");
  // A_GETINPUT_ERROR means that there is no input to propose; it gives an empty result and not an
  // exception.
  EXPECT_EQ(client.propose_input(), std::nullopt);
  EXPECT_TRUE(primer.finished());
}

TEST_F(PrimerClientTest, AsksForGuidanceAndCoverageWithTheShardsShareOnceSet) {
  primer.on("C_GUIDE", {"A_GUIDE\tiokind=output\treachable=1"})
      .on("C_COVERAGE", {"A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1"})
      .on("C_GUIDE\tshare=1/4\tsplit=walk\tbudget=2000",
          {"A_GUIDE\tiokind=input\tevent=SHIL\treachable=0"})
      .on("C_COVERAGE\tshare=1/4\tsplit=walk\tbudget=2000",
          {"A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1\tshare_reachable=0"});
  EXPECT_EQ(client.guide().direction, Direction::Output);
  // Without a share the commands carry no fields and share_reachable is not looked for, so it
  // stays unset.
  EXPECT_EQ(client.coverage().share_reachable, std::nullopt);
  // From here on both C_GUIDE and C_COVERAGE must carry share=1/4, split=walk and budget=2000, in
  // that order.
  client.set_guide_share("1/4", 2000);
  const GuidedStep step = client.guide();
  EXPECT_EQ(step.direction, Direction::Input);
  EXPECT_EQ(step.event, "SHIL");
  const CoverageCount coverage = client.coverage();
  EXPECT_TRUE(coverage.reachable);
  // The value is optional, and an unset one does not equal false: this passes only when the item
  // was read as 0.
  EXPECT_EQ(coverage.share_reachable, false);
  EXPECT_TRUE(primer.finished());
}

TEST_F(PrimerClientTest, ASharedCoverageAnswerWithoutTheShareIsUnexpected) {
  primer.on("C_COVERAGE\tshare=0/2\tsplit=walk",
            {"A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1"});
  // With no budget given, the command has no budget field at all.
  client.set_guide_share("0/2");
  // The answer is complete but for share_reachable, so that missing item alone causes the error.
  EXPECT_THROW(client.coverage(), SetupError);
}

TEST_F(PrimerClientTest, PassesEventTextsUnchangedAndReadsTheVerdicts) {
  primer.on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_INPUT\tevent=LIQ", {"A_INPUT_ERROR"})
      .on("C_OUTPUT\tevent= b ! \"x\"", {"\"\"A_OUTPUT_OK\tevent=b ! x\tchannel=out\tsuspension=0"})
      .on("C_OUTPUT\tevent=CHOC", {"A_OUTPUT_ERROR"})
      .on("C_OUTPUT\tchannel=out\tsuspension=1",
          {"A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1"})
      .on("C_OUTPUT\tchannel=out\tsuspension=1", {"A_OUTPUT_ERROR"});
  EXPECT_TRUE(client.apply_input("SHIL"));
  EXPECT_FALSE(client.apply_input("LIQ"));
  // The leading blank and the quotes must arrive in the command as they are. The verdict comes
  // from the tag A_OUTPUT_OK: the event text in the answer differs from the one sent and that does
  // not matter.
  EXPECT_EQ(client.check_output(" b ! \"x\""), OutputJudgement::Allowed);
  EXPECT_EQ(client.check_output("CHOC"), OutputJudgement::NotAllowed);
  // Quiescence is asked as channel=out with suspension=1 and no event field; the answers OK and
  // ERROR to the same command become true and false.
  EXPECT_TRUE(client.check_quiescence());
  EXPECT_FALSE(client.check_quiescence());
  EXPECT_TRUE(primer.finished());
  // The two quotes stood directly before the A_OUTPUT_OK tag. They are split off and noted, and
  // the rest of the line still counts as the answer.
  EXPECT_EQ(notes, std::vector<std::string>{"\"\""});
}

TEST_F(PrimerClientTest, AnOutputPrimerCannotReadIsNoEvent) {
  primer.on("C_OUTPUT\tevent=LIQ !!", {"A_ERROR ParseErrorEvent: LIQ !!"})
      .on("C_OUTPUT\tevent=LIQ", {"A_ERROR Inconsistency: something else"});
  // ParseErrorEvent is the one error turned into a judgement, since it concerns the text the
  // implementation wrote.
  EXPECT_EQ(client.check_output("LIQ !!"), OutputJudgement::NotAnEvent);
  // Any other error is primer's, not the implementation's.
  try {
    client.check_output("LIQ");
    ADD_FAILURE() << "no error";
  } catch (const SetupError& error) {
    EXPECT_NE(std::string(error.what()).find("primer reported an error: A_ERROR Inconsistency"),
              std::string::npos)
        << error.what();
  }
}

TEST(PrimerClientTimeout, SaysHowLongItWaitedAndWhereToChangeIt) {
  // A primer that takes the command and never answers.
  struct SilentLink : ScriptedPrimer {
    // Returns at once, so the test does not really wait; the 2 s in the message come from the 2000
    // ms given to the client.
    ReadStatus read_line(std::string&, int) override { return ReadStatus::Timeout; }
  } link;
  link.on("C_IOKIND", {});
  PrimerClient client(
      link, [](const std::string&) {}, 2000);
  try {
    client.ask_direction();
    ADD_FAILURE() << "no error";
  } catch (const SetupError& error) {
    EXPECT_EQ(std::string(error.what()),
              "primer did not answer C_IOKIND within 2 s; a large model may need longer (see "
              "--primer-timeout)");
  }
}

TEST_F(PrimerClientTest, ReadsBlocksAndStateAnswers) {
  primer
      .on("C_OUTPUTS", {"A_OUTPUTS_START", "A_EVENT\tevent=Delta\tchannel=out\tsuspension=1",
                        "A_EVENT\tevent=LIQ\tchannel=out\tsuspension=0", "A_OUTPUTS_END"})
      .on("C_OUTPUTS", {"A_OUTPUTS_START", "A_OUTPUTS_END"})
      .on("C_INPUTS", {"A_INPUTS_START", "A_EVENT\tevent=SHIL\tchannel=in",
                       "A_EVENT\tevent=G ! 3\tchannel=in", "A_INPUTS_END"})
      .on("C_INPUTS", {"A_INPUTS_START", "A_INPUTS_END"})
      .on("C_STATEID", {"A_STATEID super=4\tinit=1-2\ttrans="})
      .on("C_EOT", {"A_EOT_NO"})
      .on("C_EOT", {"A_EOT_YES"})
      .on("C_QUIT", {"A_QUIT"});
  // The order of the block is kept, and suspension=1 becomes the flag true, here for Delta.
  EXPECT_EQ(client.allowed_outputs(),
            (std::vector<AllowedOutput>{{"Delta", true}, {"LIQ", false}}));
  // A start line followed directly by the end line is an empty list, not an error.
  EXPECT_TRUE(client.allowed_outputs().empty());
  EXPECT_EQ(client.enabled_inputs(), (std::vector<std::string>{"SHIL", "G ! 3"}));
  EXPECT_TRUE(client.enabled_inputs().empty());
  // The first item follows the tag after a blank, the others after tabs. An empty trans= is a
  // valid empty text, whereas an answer without trans is refused (see
  // RefusesMalformedStateAnswers).
  EXPECT_EQ(client.superstate(), (Superstate{4, "1-2", ""}));
  EXPECT_FALSE(client.may_end());
  EXPECT_TRUE(client.may_end());
  client.quit();
  EXPECT_TRUE(primer.finished());
}

TEST_F(PrimerClientTest, PassesDiagnosticsAndOtherLinesToTheNotes) {
  primer.on("C_IOKIND", {"A_DEBUG The seed given is 5", "A_WARNING input gate list is empty",
                         "#123 some message of the model", "A_IOKIND\tchannel=in\tiokind=input"});
  EXPECT_EQ(client.ask_direction(), Direction::Input);
  // The lines before the answer are noted unchanged in the order they came; the answer itself is
  // not among them.
  EXPECT_EQ(notes, (std::vector<std::string>{"A_DEBUG The seed given is 5",
                                             "A_WARNING input gate list is empty",
                                             "#123 some message of the model"}));
}

// Each of these answers makes the exchange unusable: the client must say so
// rather than guess.
TEST_F(PrimerClientTest, RefusesAnswersThatDoNotFit) {
  // The message is searched for within the error text, so a case may give just the part that
  // matters to it.
  const struct {
    std::vector<std::string> answer;
    std::string message;
  } cases[] = {
      {{"A_EOT_YES"}, "unexpected answer from primer to C_IOKIND: \"A_EOT_YES\""},
      {{"A_IOKIND\tchannel=in"}, "unexpected answer"},
      {{"A_IOKIND\tchannel=in\tiokind=sideways"}, "unexpected answer"},
      {{"A_ERROR UnknownCommand: C_IOKIND"},
       "primer reported an error: A_ERROR UnknownCommand: C_IOKIND (while the tester waited for "
       "the answer to C_IOKIND)"},
      {{}, "primer ended without answering C_IOKIND: it exited with status 0"},
  };
  for (const auto& c : cases) {
    // A new primer and client for each case, so that an exchange broken off by one error cannot
    // disturb the next.
    ScriptedPrimer odd;
    odd.on("C_IOKIND", c.answer);
    PrimerClient client_of_odd(odd, [](const std::string&) {});
    try {
      client_of_odd.ask_direction();
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const SetupError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST_F(PrimerClientTest, RefusesMalformedStateAnswers) {
  // In turn: no number, a negative number, a missing trans, and a number of 20 nines, which
  // exceeds what 64 bits can hold.
  for (const char* answer :
       {"A_STATEID super=x\tinit=0\ttrans=", "A_STATEID super=-1\tinit=0\ttrans=",
        "A_STATEID super=1\tinit=0", "A_STATEID super=99999999999999999999\tinit=\ttrans="}) {
    ScriptedPrimer odd;
    odd.on("C_STATEID", {answer});
    PrimerClient client_of_odd(odd, [](const std::string&) {});
    EXPECT_THROW(client_of_odd.superstate(), SetupError) << answer;
  }
}

TEST(PrimerCommand, JoinsFieldsWithTabs) {
  EXPECT_EQ(format_command("C_OUTPUT", {{"channel", "out"}, {"suspension", "1"}}),
            "C_OUTPUT\tchannel=out\tsuspension=1");
  // Blanks and equals signs inside a value are allowed; an equals sign is refused as its first
  // character.
  EXPECT_EQ(format_command("C_INPUT", {{"event", "a ! f( x = y )"}}),
            "C_INPUT\tevent=a ! f( x = y )");
  // The text before the value, C_INPUT, a tab and event=, takes 7 + 1 + 6 = 14 characters, so this
  // line is exactly as long as allowed.
  EXPECT_EQ(format_command("C_INPUT", {{"event", std::string(kMaxCommandLength - 14, 'x')}}).size(),
            kMaxCommandLength);
  // C_OUTPUT is one character longer than C_INPUT, so its prefix takes 15 and the longest output
  // event is one shorter: 1007 characters with a limit of 1022.
  EXPECT_EQ(
      format_command("C_OUTPUT", {{"event", std::string(max_output_event_length(), 'x')}}).size(),
      kMaxCommandLength);
}

// Text that primer would read otherwise than written is never sent: a tab would
// add fields, a line end or an overlong line a command of its own.
TEST(PrimerCommand, RefusesTextPrimerWouldReadOtherwise) {
  // The NUL case gives its length of 4, or the string would end at the NUL and be accepted as LI.
  // The last value would just fit C_INPUT, but with the 15 characters before it in C_OUTPUT it
  // makes 1008 + 15 = 1023.
  const struct {
    std::string value;
    std::string reason;
  } cases[] = {
      {"LIQ\tsuspension=1", "tab"},
      {"LIQ\nC_INPUT\tevent=SHIL", "line end"},
      {"LIQ\r", "line end"},
      {std::string("LI\0Q", 4), "NUL"},
      {"", "empty"},
      {"=LIQ", "'='"},
      {std::string(kMaxCommandLength - 14, 'x'),
       "1023 characters long; a command line may hold at most 1022 characters before its line "
       "end"},
  };
  for (const auto& c : cases) {
    try {
      format_command("C_OUTPUT", {{"event", c.value}});
      ADD_FAILURE() << "accepted " << c.value;
    } catch (const SetupError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

TEST_F(PrimerClientTest, SendsNothingForARefusedText) {
  // The test loop never offers such a text; should it, nothing is sent.
  EXPECT_THROW(client.check_output("LIQ\tsuspension=1"), SetupError);
  // The text is refused while the command is being formatted, before anything is written to the
  // link.
  EXPECT_TRUE(primer.sent.empty());
}

}  // namespace
}  // namespace tester
