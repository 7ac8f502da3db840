/*
 * Pins down how one line of primer's output is split into kind, tag, items, stray text and
 * message. The first test runs a table of lines through parse_primer_line and compares the parsed
 * fields, leaving out the message, which the second test covers for error and diagnostic lines.
 * The third looks up items by key, both present and absent. The lines are plain strings, so no
 * link or running primer is needed.
 */
#include "tester/link/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tester {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Two rows guard the search for the tag. In "_A_B_A_EOT_NO" the leading "_A_B_" looks like the
// start of a tag but must end up in stray, with A_EOT_NO as the tag. "A_INPUTSX" merely resembles
// a tag, so it must stay Other with an empty tag.
TEST(PrimerLine, SplitsAnswersIntoTagAndItems) {
  const struct {
    std::string line;
    LineKind kind;
    std::string tag;
    Items items;
    std::string stray;
  } cases[] = {
      {"A_GETINPUT_OK\tevent=SHIL\tchannel=in",
       LineKind::Answer,
       "A_GETINPUT_OK",
       {{"event", "SHIL"}, {"channel", "in"}},
       ""},
      {"A_OUTPUT_OK\tevent=b ! f( x, y )\tchannel=out\tsuspension=0",
       LineKind::Answer,
       "A_OUTPUT_OK",
       {{"event", "b ! f( x, y )"}, {"channel", "out"}, {"suspension", "0"}},
       ""},
      {"A_OUTPUT_ERROR", LineKind::Answer, "A_OUTPUT_ERROR", {}, ""},
      {"A_IOKIND\tchannel=out\tiokind=output",
       LineKind::Answer,
       "A_IOKIND",
       {{"channel", "out"}, {"iokind", "output"}},
       ""},
      // The superstate line has a blank after its tag, and may end in an empty value.
      {"A_STATEID super=12\tinit=0-2,5\ttrans=",
       LineKind::Answer,
       "A_STATEID",
       {{"super", "12"}, {"init", "0-2,5"}, {"trans", ""}},
       ""},
      // An event value keeps "=" after the first one.
      {"A_INPUT_OK\tevent=g ! ==( a, b )\tchannel=in",
       LineKind::Answer,
       "A_INPUT_OK",
       {{"event", "g ! ==( a, b )"}, {"channel", "in"}},
       ""},
      // A tab inside an event text is no item of its own.
      {"A_EVENT\tevent=g ! \t==\tchannel=out\tsuspension=0",
       LineKind::Answer,
       "A_EVENT",
       {{"event", "g ! \t=="}, {"channel", "out"}, {"suspension", "0"}},
       ""},
      // Characters that primer echoed from an event text stand before the tag.
      {"\"\"A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0",
       LineKind::Answer,
       "A_OUTPUT_OK",
       {{"event", "LIQ"}, {"channel", "out"}, {"suspension", "0"}},
       "\"\""},
      {"_A_B_A_EOT_NO", LineKind::Answer, "A_EOT_NO", {}, "_A_B_"},
      {"A_WARNING input gate list is empty", LineKind::Diagnostic, "A_WARNING", {}, ""},
      {"A_DEBUG The seed given is 5", LineKind::Diagnostic, "A_DEBUG", {}, ""},
      {"A_ERROR UnknownCommand: C_FOO", LineKind::Error, "A_ERROR", {}, ""},
      {"\t marquage = {unite 0}", LineKind::Other, "", {}, ""},
      {"A_INPUTSX", LineKind::Other, "", {}, ""},
      {"", LineKind::Other, "", {}, ""},
  };
  for (const auto& c : cases) {
    const PrimerLine parsed = parse_primer_line(c.line);
    // The line is streamed into the failure message because the loop shares one set of checks, and
    // a bare mismatch would not tell which row failed.
    EXPECT_EQ(parsed.kind, c.kind) << c.line;
    EXPECT_EQ(parsed.tag, c.tag) << c.line;
    EXPECT_EQ(parsed.items, c.items) << c.line;
    EXPECT_EQ(parsed.stray, c.stray) << c.line;
    // The text must be the whole input, stray characters included, since PrimerClient cuts the
    // stray part off by its length.
    EXPECT_EQ(parsed.text, c.line);
  }
}

TEST(PrimerLine, KeepsTheMessageOfDiagnosticsAndErrors) {
  EXPECT_EQ(parse_primer_line("A_ERROR WrongValue: unknown channel").message,
            "WrongValue: unknown channel");
  EXPECT_EQ(parse_primer_line("A_WARNING getfields returns 1").message, "getfields returns 1");
}

TEST(PrimerLine, FindsItemsByKey) {
  const PrimerLine parsed = parse_primer_line("A_EVENT\tevent=Delta\tchannel=out\tsuspension=1");
  // ASSERT stops the test here on a null result, because the next line dereferences the pointer.
  ASSERT_NE(parsed.item("suspension"), nullptr);
  EXPECT_EQ(*parsed.item("suspension"), "1");
  // An absent key gives null, which callers can tell apart from a key with an empty value such as
  // "trans=".
  EXPECT_EQ(parsed.item("iokind"), nullptr);
}

}  // namespace
}  // namespace tester
