/*
 * Checks malformed_output from both sides with a limit of 100 bytes: texts that must pass
 * unchanged, and texts that must be refused with a given reason. The refused lines cover the
 * whole-line tests, the control and non-ASCII bytes, the dropped characters, misplaced underscores
 * and comments.
 */
#include "tester/run/output_check.h"

#include <gtest/gtest.h>

#include <string>

#include "tester/link/process_link.h"

namespace tester {
namespace {

// The texts sit close to the refused ones: blanks around a name, doubled underscores between
// letters, a '(' without '*' after it, a '*' without '(' before it, and '=' anywhere but in front.
TEST(OutputCheck, PassesEventTextsThatReachPrimerUnchanged) {
  for (const char* line :
       {"LIQ", "CHOC", "liq", "G !f(x, y) ?z", " LIQ ", "a_b !x_1 !1_a", "a__b", "G !a + b",
        "G !(x)", "G !+*", "G !-(3)", "G !#%&+./<>\\^{}~-*=@", "G ! a == b", "LIQ !!"}) {
    EXPECT_EQ(malformed_output(line, 100), std::nullopt) << line;
  }
}

// Each of these would be judged as another text than the one written.
TEST(OutputCheck, RefusesWhatTheReaderWouldAlterOrDrop) {
  const struct {
    // A std::string, not a const char*, so that the case with a null byte keeps its four bytes
    // instead of ending after "LI".
    std::string line;
    std::string reason;
  } cases[] = {
      {"", "it is an empty line"},
      {"   ", "it holds only blanks"},
      {"=LIQ", "it begins with '=', which primer would drop"},
      {"LIQ\tsuspension=1", "it holds a tab"},
      {"LI\rQ", "it holds a carriage return"},
      {std::string("LI\0Q", 4), "it holds the control character \\x00"},
      {"LIQ\x1B[0m", "it holds the control character \\x1B"},
      {"LIQ\x7F", "it holds the control character \\x7F"},
      {"LIQ\xC3\xA9", "it holds the byte \\xC3, which is not ASCII"},
      {"CAF\xE9", "it holds the byte \\xE9, which is not ASCII"},
      {"\"LIQ$\"", "it holds '\"', which event texts drop"},
      {"LIQ$", "it holds '$', which event texts drop"},
      {"G !'a'", "it holds ''', which event texts drop"},
      {"G !`a`", "it holds '`', which event texts drop"},
      {"G !a|b", "it holds '|', which event texts drop"},
      {"LIQ_", "it holds an underscore that stands between no two letters or digits"},
      {"_LIQ", "it holds an underscore that stands between no two letters or digits"},
      {"G !a _b", "it holds an underscore that stands between no two letters or digits"},
      {"G !f_(x)", "it holds an underscore that stands between no two letters or digits"},
      {"LIQ (* note *)", "it holds a comment, which event texts skip"},
      {std::string(101, 'L'), "it is 101 bytes long; an output event may have at most 100"},
      // As long as the link reads a line: a longer line was cut there.
      {std::string(kMaxLineLength, 'L'),
       "it is 16 MiB long or longer, and was read and logged up to there (the tester cuts "
       "output lines at 16 MiB); an output event may have at most 100 bytes"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> reason = malformed_output(c.line, 100);
    // Must be an ASSERT: the next line dereferences reason, which would be empty if the line had
    // passed.
    ASSERT_TRUE(reason) << testing::PrintToString(c.line);
    // rfind from position 0 can match only at the start, so a case may give just the beginning of
    // the message, as the underscore cases do.
    EXPECT_EQ(reason->rfind(c.reason, 0), 0u) << *reason;
  }
}

}  // namespace
}  // namespace tester
