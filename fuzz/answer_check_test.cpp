/*
 * Feeds hand-written conversations to check_session and compares its verdict and counters with
 * totals worked out by hand. Each test pairs the command text with the output text, either in
 * step, where ok and the counts must hold, or with a deliberate defect, where only a false ok is
 * asked for. No primer process runs, so both sides are plain strings and the tests share no state
 * beyond the constant opening line. A change to the wording of an answer has to be made in these
 * strings as well as in the checker.
 */
#include "fuzz/answer_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fuzz::check_session;
using namespace std::string_literals;

// Kept as a C string, so each use wraps it in std::string before adding; two character pointers
// cannot be joined with +.
const char* const kStart = "A_DEBUG The seed given is 1\n";

TEST(AnswerCheck, AcceptsASessionInStep) {
  // The s suffix keeps the bytes after the embedded NULs; built from a plain literal, the string
  // would stop at C_STA. Two of the eleven lines are blank, the second holding only spaces, a tab
  // and a carriage return, which leaves nine commands.
  std::string input =
      "C_INPUTS\n"
      "\n"
      "  \t\r\n"
      "C_INPUT\tevent=SHIL\n"
      "c_outputs\n"
      "C_STATE\n"
      "hello world\n"
      "C_OUTPUT\tevent=LIQ !\n"
      "C_IOKIND\tchannel=x\tiokind=y\tz\n"
      "C_STA\0TE\n"
      "C_EOT\0junk\n"s;
  // A list or state block from its START to its END line is one answer. The line C_STA, NUL, TE is
  // quoted back only up to the NUL, and C_EOT followed by a NUL and junk is still answered as
  // C_EOT.
  std::string output = std::string(kStart) +
                       "A_INPUTS_START\n"
                       "A_EVENT\tevent=SHIL\tchannel=in\n"
                       "A_INPUTS_END\n"
                       "A_INPUT_OK\tevent=SHIL\tchannel=in\n"
                       "A_OUTPUTS_START\n"
                       "A_EVENT\tevent=Delta\tchannel=out\tsuspension=1\n"
                       "A_OUTPUTS_END\n"
                       "A_STATE_START\n"
                       "\t marquage = {unite 0}\n"
                       "A_STATE_END\n"
                       "A_ERROR UnknownCommand: hello world\n"
                       "A_ERROR ParseErrorEvent: LIQ !\n"
                       "A_WARNING getfields returns 1\n"
                       "A_ERROR WrongValue: unknown iokind\n"
                       "A_ERROR UnknownCommand: C_STA\n"
                       "A_EOT_NO\n"
                       "A_QUIT\n";
  fuzz::SessionCheck check = check_session(input, output);
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.commands, 9u);
  EXPECT_EQ(check.answers, 9u);
  // The four are hello world, the unparsable LIQ !, the unknown iokind and C_STA. The A_WARNING
  // line before the iokind error counts apart and is no answer, so answers stays at nine.
  EXPECT_EQ(check.errors, 4u);
  EXPECT_EQ(check.warnings, 1u);
  EXPECT_FALSE(check.quit_command);
}

TEST(AnswerCheck, KnowsTheCoverageCommands) {
  std::string input =
      "C_COVERAGE\n"
      "C_COVERAGE\tdetail=1\n"
      "C_COVERAGE\tcheck=1\n"
      "C_COVERAGE\tshare=0/2\n"
      "C_COVERAGE\tcheck=1\tshare=1/2\tsplit=steps\n"
      "C_COVERAGE\tshare=2/2\n"
      "c_guide\n"
      "C_GUIDE\tshare=3/2\n"
      "C_INPUT\tevent=SHIL\n"
      "C_GUIDE\n"
      "C_RESET\n";
  // The optional fields follow the command: check=1 adds the three check fields, a share adds
  // share_reachable, and both together give the checks first. The five lines from A_COVERAGE_START
  // to A_COVERAGE_END answer the single detail=1 command, so eleven commands get eleven answers.
  std::string output = std::string(kStart) +
                       "A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1\n"
                       "A_COVERAGE_START\tstates=1/?\ttransitions=0/?\treachable=1\n"
                       "A_COVERAGE_STATE\tid=0\tcount=1\n"
                       "A_COVERAGE_TRANSITION\tid=0\tsource=0\ttarget=1\tkind=input\tcount=0"
                       "\tlabel=SHIL\n"
                       "A_COVERAGE_END\n"
                       "A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1\tchecks=0/?"
                       "\tchecks_reachable=0\tcheck_pending=0\n"
                       "A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1\tshare_reachable=0\n"
                       "A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1\tchecks=0/?"
                       "\tchecks_reachable=0\tcheck_pending=0\tshare_reachable=1\n"
                       "A_ERROR WrongValue: share is not K/N with K below N\n"
                       "A_GUIDE\tevent=SHIL\tchannel=in\tiokind=input\treachable=1\n"
                       "A_ERROR WrongValue: share is not K/N with K below N\n"
                       "A_INPUT_OK\tevent=SHIL\tchannel=in\n"
                       "A_GUIDE\tchannel=out\tiokind=output\treachable=0\n"
                       "A_RESET\n"
                       "A_QUIT\n";
  fuzz::SessionCheck check = check_session(input, output);
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_EQ(check.answers, 11u);
  EXPECT_EQ(check.errors, 2u);

  // Each text answers a bare C_COVERAGE or C_GUIDE wrongly, for instance by dropping reachable,
  // giving states without a total, or opening a list that never reaches A_COVERAGE_END.
  for (const char* bad :
       {"A_COVERAGE\tstates=1/4\ttransitions=0/8\n",
        "A_COVERAGE\tstates=1\ttransitions=0/8\treachable=1\n",
        "A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1\tchecks=0/2\n",
        "A_COVERAGE\tstates=1/4\ttransitions=0/8\treachable=1\tshare_reachable=2\n",
        "A_COVERAGE_START\tstates=1/4\ttransitions=0/8\treachable=1\nA_QUIT\n",
        "A_GUIDE\tchannel=out\tiokind=input\treachable=1\n",
        "A_GUIDE\tevent=SHIL\tchannel=in\tiokind=input\n"}) {
    SCOPED_TRACE(bad);
    // The third character tells the two families apart: C in A_COVERAGE, G in A_GUIDE.
    std::string command = bad[2] == 'C' ? "C_COVERAGE\n" : "C_GUIDE\n";
    EXPECT_FALSE(check_session(command, std::string(kStart) + bad + "A_QUIT\n").ok);
  }
}

TEST(AnswerCheck, LinesAfterQuitGoUnanswered) {
  fuzz::SessionCheck check =
      check_session("C_EOT\nC_QUIT\nC_EOT\n", std::string(kStart) + "A_EOT_YES\nA_QUIT\n");
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_TRUE(check.quit_command);
  // C_QUIT itself counts as a command, but the closing A_QUIT is not counted as its answer, hence
  // two against one. The last C_EOT is not counted at all.
  EXPECT_EQ(check.commands, 2u);
  EXPECT_EQ(check.answers, 1u);
}

TEST(AnswerCheck, AUsageLineEndsTheRun) {
  // C_EOT stays unanswered and no A_QUIT follows, yet the run is accepted, because a usage line
  // means that no session began.
  fuzz::SessionCheck check = check_session("C_EOT\n", "A_ERROR usage: primer [-s seed]\n");
  EXPECT_TRUE(check.ok) << check.problem;
  EXPECT_TRUE(check.usage_error);
}

// Each output is wrong for the input in one way the checker must notice.
TEST(AnswerCheck, NoticesFaults) {
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  // Keep each row to a single defect, since a second one could make the check fail and hide that
  // the named one went unnoticed.
  const Case cases[] = {
      {"missing answer", "C_EOT\nC_EOT\n", "A_EOT_NO\nA_QUIT\n"},
      {"extra answer", "C_EOT\n", "A_EOT_NO\nA_EOT_NO\nA_QUIT\n"},
      {"answer to a blank line", "\n \nC_EOT\n", "A_ERROR UnknownCommand: \nA_EOT_NO\nA_QUIT\n"},
      {"answer of another command", "C_STATS\n", "A_EOT_NO\nA_QUIT\n"},
      {"error for a command without fields", "C_EOT\n",
       "A_ERROR WrongValue: unknown channel\nA_QUIT\n"},
      {"unknown command quoted wrongly", "C_STATES\n", "A_ERROR UnknownCommand: C_STATE\nA_QUIT\n"},
      {"unknown error class", "C_INPUT\n", "A_ERROR <Internal Error: x>\nA_QUIT\n"},
      {"event item without channel", "C_INPUT\tevent=SHIL\n", "A_INPUT_OK\tevent=SHIL\nA_QUIT\n"},
      {"output item without suspension", "C_OUTPUT\tevent=LIQ\n",
       "A_OUTPUT_OK\tevent=LIQ\tchannel=out\nA_QUIT\n"},
      {"unterminated list", "C_INPUTS\n",
       "A_INPUTS_START\nA_EVENT\tevent=SHIL\tchannel=in\nA_QUIT\n"},
      {"unterminated state", "C_STATE\n", "A_STATE_START\n{2}\nA_QUIT\n"},
      {"bad channel line", "C_CHANNELS\n",
       "A_CHANNELS_START\nA_CHANNEL\tchannel=in\nA_CHANNELS_END\nA_QUIT\n"},
      {"no final A_QUIT", "C_EOT\n", "A_EOT_NO\n"},
      {"output after A_QUIT", "C_EOT\n", "A_EOT_NO\nA_QUIT\nA_EOT_NO\n"},
      {"cut-off last line", "C_EOT\n", "A_EOT_NO\nA_QU"},
      {"answer after quit", "C_QUIT\nC_EOT\n", "A_EOT_NO\nA_QUIT\n"},
  };
  for (const Case& c : cases) {
    fuzz::SessionCheck check = check_session(c.input, c.output);
    // The row's label is printed on failure because the loop would otherwise not show which case
    // was wrongly accepted.
    EXPECT_FALSE(check.ok) << c.what;
  }
}

}  // namespace
