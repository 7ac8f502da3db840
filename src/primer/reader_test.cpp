/*
 * Feeds command lines to the reader and compares the resulting command terms, written as short
 * strings, with the expected ones. A test's text goes into a temporary file that becomes the
 * command input; commands are then fetched, described and released one by one until Eof, while
 * standard output is diverted so that warnings can be compared too. The reader's input stream, the
 * current strategy and the marks put on shared event terms are process-wide state, so the fixture
 * sets up channels and events once and puts the strategy back around its tests. The last two tests
 * call the line and word splitters directly, without the fixture.
 */
#include "primer/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "events/unparse.h"
#include "expr/expr.h"
#include "primer/channels.h"
#include "primer/notes.h"

namespace {

// Collects the pieces handed to capture. It is shared by the event renderings, so it must be
// cleared before a new one starts and copied out before the next.
std::string rendered;
// The unparser delivers an event in pieces through this callback, which has no parameter for a
// destination; hence the file-wide string.
void capture(const char* text, uview /*view*/) {
  rendered += text;
}

std::string text_of(ut_event event) {
  rendered.clear();
  unparse_ut_event(event, capture, base_view);
  return rendered;
}

// A dash stands for an option without a value, so "GetInput(-,in)" means no event but a channel.
// The option itself must not be null, as its selector is read at once.
std::string text_of(ut_event_option option) {
  return option->prod_sel == sel_UT_YesEvent ? text_of(option->ut_event_1) : "-";
}

std::string text_of(ut_channel_option option) {
  return option->prod_sel == sel_UT_YesChannel ? option->ut_channel_1->casestring_1->name : "-";
}

std::string text_of(ut_sug_in_out_put_t kind) {
  switch (kind->prod_sel) {
    case sel_UT_Sug_EnumInput:
      return "input";
    case sel_UT_Sug_EnumOutput:
      return "output";
    default:
      return "-";
  }
}

// A short, readable form of a command term.
/// "K/N", then ",steps" or ",walk" for a split other than the default, then
/// ",BUDGET" when one is given.
std::string share_text(main_command c) {
  std::string text = std::to_string(c->share_part) + "/" + std::to_string(c->share_count);
  if (c->share_split == 1) text += ",steps";
  if (c->share_split == 2) text += ",walk";
  // A budget of 0 is left out, so the text cannot tell it from a budget that was not given. With
  // share 1/2, split 2 and budget 1000 the result is "1/2,walk,1000".
  if (c->share_budget != 0) text += "," + std::to_string(c->share_budget);
  return text;
}

// Must run before the command is released: the error texts and options it reads may go with it. A
// kind without a case here gives "?", which no test expects, so such a command shows up as a
// failed comparison.
std::string describe(main_command c) {
  switch (c->prod_sel) {
    case sel_C_Error:
      return std::string("Error(") + c->casestring_1->name + "|" + c->casestring_2->name + ")";
    case sel_C_Eof:
      return "Eof";
    case sel_C_Eot:
      return "Eot";
    case sel_C_Stats:
      return "Stats";
    case sel_C_StateId:
      return "StateId";
    case sel_C_State:
      return "State";
    case sel_C_Quit:
      return "Quit";
    case sel_C_Inputs:
      return "Inputs(" + text_of(c->ut_channel_option_1) + ")";
    case sel_C_Outputs:
      return "Outputs(" + text_of(c->ut_channel_option_1) + ")";
    case sel_C_WhichIO:
      return "WhichIO(" + text_of(c->ut_channel_option_1) + "," +
             text_of(c->ut_sug_in_out_put_t_1) + ")";
    case sel_C_Channels:
      return "Channels(" + text_of(c->ut_channel_option_1) + "," +
             text_of(c->ut_sug_in_out_put_t_1) + ")";
    case sel_C_GetInput:
      return "GetInput(" + text_of(c->ut_event_option_1) + "," + text_of(c->ut_channel_option_1) +
             ")";
    case sel_C_Output:
      return "Output(" + text_of(c->ut_event_option_1) + "," + text_of(c->ut_channel_option_1) +
             ")";
    case sel_C_CheckInput:
      return "CheckInput(" + text_of(c->ut_event_1) + ")";
    case sel_C_CheckOutput:
      return "CheckOutput(" + text_of(c->ut_event_1) + ")";
    case sel_C_Reset:
      return "Reset";
    case sel_C_Coverage:
    case sel_C_CoverageDetail:
    case sel_C_CoverageChecked: {
      // Check levels 1 and 2 both appear as CoverageChecked; this form does not show which of them
      // was asked for.
      std::string name = c->prod_sel == sel_C_Coverage         ? "Coverage"
                         : c->prod_sel == sel_C_CoverageDetail ? "CoverageDetail"
                                                               : "CoverageChecked";
      // Keeps a missing share apart from an explicit 0/1: the first prints just the name, the
      // second for example "CoverageDetail(0/1)". Guide below prints its share in either case.
      if (!c->share_given) return name;
      return name + "(" + share_text(c) + ")";
    }
    case sel_C_Guide:
      return "Guide(" + share_text(c) +
             (c->check != 0 ? ",check=" + std::to_string(c->check) : "") +
             (c->check_defer ? ",defer" : "") + ")";
    default:
      return "?";
  }
}

// Runs the reader over an input text; collects the commands up to and
// including Eof, and what was printed on standard output meanwhile.
struct Reading {
  std::vector<std::string> commands;
  std::string printed;
};

// Writes by size rather than up to a terminator, so NUL bytes in the input reach the reader. There
// are no assertions in here, so no test failure message can end up in the captured output.
Reading read_all(const std::string& input) {
  FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  set_command_input(in);

  FILE* out = std::tmpfile();
  // Flushing first sends text still buffered from earlier to the real output; otherwise it would
  // later be written to the temporary file and counted as the reader's.
  std::fflush(stdout);
  // Warnings go through the process's standard output, so descriptor 1 itself is redirected. The
  // duplicate keeps the real output reachable for the restore below.
  int saved = dup(1);
  dup2(fileno(out), 1);

  Reading r;
  // Stops at Eof only. C_QUIT is just another command to the reader, so reading goes on after it.
  for (;;) {
    main_command c = get_command();
    r.commands.push_back(describe(c));
    // Noted before the release, because the term may not be read afterwards.
    bool eof = c->prod_sel == sel_C_Eof;
    release_command(c);
    if (eof) break;
  }

  // The captured text must leave the stdio buffer while descriptor 1 still points to the temporary
  // file; after the restore it would go to the real output and be lost to the test.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  // Descriptor 1 was a duplicate of this file's descriptor and shared its offset, which now stands
  // at the end of what was written. Reading has to start again from the beginning.
  std::rewind(out);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) r.printed.append(buffer, n);
  std::fclose(out);
  // The reader keeps the stream pointer, so it is sent back to standard input before the file is
  // closed.
  set_command_input(nullptr);
  std::fclose(in);
  return r;
}

class ReaderTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the fixture. The channels must exist before chan_out and
  // chan_in are used. Only the output channel gets a suspension event, which the tests for both
  // directions depend on.
  static void SetUpTestSuite() {
    use_protocol_notes();
    setup_channels();
    ASSERT_TRUE(ut_set_delta_event(chan_out(), "Delta"));
    // What the engine records on events it meets in the model.
    ut_event shil = parse_event("SHIL");
    // The mark is put on the term that a later parse of the same event text yields again. That is
    // how "event=LIQ" with "channel=in" is found to contradict, while Unmet, which has no channel
    // recorded, passes.
    shil->chan = chan_in();
    shil->kind = UT_EnumInput();
    ut_event liq = parse_event("LIQ");
    liq->chan = chan_out();
    liq->kind = UT_EnumOutput();
  }
  void SetUp() override { ASSERT_TRUE(ut_set_strategy("ioco")); }
  // Restores the strategy even when a test stops early at a failed assertion after choosing
  // another one.
  void TearDown() override { ut_set_strategy("ioco"); }

  // When the third value is left out, the expected output is empty, so a case without a warning
  // also demands that nothing was printed.
  struct Case {
    std::string line;
    std::string command;
    std::string printed = "";
  };

  // The added newline makes the text one line, which must give exactly one command and then Eof.
  // The size is asserted first because both entries are indexed next; a mismatch leaves this
  // helper and skips its remaining cases.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      Reading r = read_all(c.line + "\n");
      ASSERT_EQ(r.commands.size(), 2u) << c.line;
      EXPECT_EQ(r.commands[0], c.command) << c.line;
      EXPECT_EQ(r.commands[1], "Eof");
      EXPECT_EQ(r.printed, c.printed) << c.line;
    }
  }
};

// Command words match whole and in any letter case, so C_STAT and C_STATES are both unknown. The
// error quotes the line from its first byte, leading blanks included. In the last case the word
// ends at the first byte outside ASCII, leaving a plain C_EOT.
TEST_F(ReaderTest, CommandsWithoutFields) {
  check({
      {"C_EOT", "Eot"},
      {"C_STATS", "Stats"},
      {"C_STATEID", "StateId"},
      {"C_STATE", "State"},
      {"C_QUIT", "Quit"},
      {"c_state", "State"},
      {"  \tC_sTaTe   ignored\tfields=x", "State"},
      {"C_STATES", "Error(UnknownCommand|C_STATES)"},
      {"C_STAT", "Error(UnknownCommand|C_STAT)"},
      {"  bogus word\there", "Error(UnknownCommand|  bogus word\there)"},
      {"C_EOT\xc3\xa9", "Eot"},
  });
}

// Unlike command words, keys and channel names are case-sensitive: "Channel=out" is an unasked key
// and is ignored, and "IN" names no channel. A carriage return stays on the line and becomes part
// of the value, so "in\r" is unknown as well.
TEST_F(ReaderTest, ListCommands) {
  check({
      {"C_INPUTS", "Inputs(-)"},
      {"C_INPUTS\tchannel=in", "Inputs(in)"},
      {"C_OUTPUTS\tchannel=out", "Outputs(out)"},
      {"C_INPUTS\tchannel=out", "Error(Inconsistency|given channel has wrong io-kind)"},
      {"C_OUTPUTS\tchannel=in", "Error(Inconsistency|given channel has wrong io-kind)"},
      {"C_INPUTS\tchannel=IN", "Error(WrongValue|unknown channel)"},
      {"C_INPUTS\tchannel=in\r", "Error(WrongValue|unknown channel)"},
      {"C_INPUTS\tother=1\t\t\tchannel=in\t", "Inputs(in)"},
      {"C_INPUTS\tChannel=out", "Inputs(-)"},
  });
}

// A field without a value is warned about and then treated as absent, and of repeated keys the
// last value counts. The command is still produced.
TEST_F(ReaderTest, FieldWarningsComeBeforeTheCommand) {
  check({
      {"C_INPUTS\tchannel", "Inputs(-)", "A_WARNING getfields returns 1\n"},
      {"C_INPUTS\tchannel=", "Inputs(-)", "A_WARNING getfields returns 1\n"},
      {"C_INPUTS\tchannel=out\tchannel=in", "Inputs(in)",
       "A_WARNING get_items: multiple values for key channel\n"},
  });
}

// Kind words ignore case. With an unknown channel and a valid kind, the channel error stands and
// the contradiction check is skipped, as there is no channel kind to compare.
TEST_F(ReaderTest, KindCommands) {
  check({
      {"C_IOKIND", "WhichIO(-,-)"},
      {"C_IOKIND\tiokind=OUTPUT", "WhichIO(-,output)"},
      {"C_IOKIND\tchannel=in\tiokind=input", "WhichIO(in,input)"},
      {"C_CHANNELS", "Channels(-,-)"},
      {"C_CHANNELS\tchannel=out", "Channels(out,-)"},
      {"C_CHANNELS\tiokind=Input", "Channels(-,input)"},
      {"C_IOKIND\tchannel=nowhere", "Error(WrongValue|unknown channel)"},
      {"C_IOKIND\tiokind=inout", "Error(WrongValue|unknown iokind)"},
      // An unknown kind word is reported in place of an unknown channel.
      {"C_CHANNELS\tchannel=nowhere\tiokind=sideways", "Error(WrongValue|unknown iokind)"},
      {"C_CHANNELS\tchannel=nowhere\tiokind=input", "Error(WrongValue|unknown channel)"},
      {"C_CHANNELS\tchannel=out\tiokind=input",
       "Error(Inconsistency|channel and iokind fields contradict each other)"},
      {"C_IOKIND\tchannel=in\tiokind=output",
       "Error(Inconsistency|channel and iokind fields contradict each other)"},
  });
}

// The order of the checks decides which error is seen: field errors return before the unparsed
// event is looked at, and a missing event is noticed last. "event= " parses as no event, so it
// gets the usage message, not a parse error.
TEST_F(ReaderTest, InputCommands) {
  check({
      {"C_INPUT\tevent=SHIL", "CheckInput(SHIL)"},
      {"C_INPUT\tevent=shil\tchannel=in", "CheckInput(SHIL)"},
      {"C_INPUT\tevent=G !f(x, y) ?z", "CheckInput(G ! f( x, y ) ! z)"},
      {"C_INPUT", "Error(ArgumentMissing|Usage: C_INPUT event-to-be-executed)"},
      {"C_INPUT\tevent= ", "Error(ArgumentMissing|Usage: C_INPUT event-to-be-executed)"},
      {"C_INPUT\tchannel=in", "Error(ArgumentMissing|Usage: C_INPUT event-to-be-executed)"},
      {"C_INPUT\tevent=SHIL !", "Error(ParseErrorEvent|SHIL !)"},
      // Blanks do not separate fields: the event runs to the end of the line.
      {"C_INPUT event=SHIL channel=in", "Error(ParseErrorEvent|SHIL channel=in)"},
      {"C_INPUT\tevent=SHIL\tchannel=out", "Error(Inconsistency|given channel has wrong io-kind)"},
      // A channel error is reported before a parse error.
      {"C_INPUT\tevent=SHIL !\tchannel=nowhere", "Error(WrongValue|unknown channel)"},
      {"C_INPUT\tevent=LIQ\tchannel=in",
       "Error(Inconsistency|event and channel fields contradict each other)"},
      {"C_INPUT\tevent=Unmet\tchannel=in", "CheckInput(Unmet)"},
      {"C_INPUT\tsuspension=1", "Error(ArgumentMissing|no channel or event given)"},
      {"C_GETINPUT", "GetInput(-,-)"},
      {"C_GETINPUT\tchannel=in", "GetInput(-,in)"},
      {"C_GETINPUT\tevent=SHIL", "GetInput(SHIL,-)"},
  });
}

TEST_F(ReaderTest, InputChannelHasNoSuspensionEvent) {
  // Printed when the suspension event of the input channel is looked up. The third case below
  // expects no warning, since a flag of 0 without an event leads to no lookup.
  const std::string warning =
      "A_WARNING (internal error?) no representation for delta-event for channel\n";
  check({
      {"C_INPUT\tchannel=in\tsuspension=1",
       "Error(Inconsistency|no suspension event defined for channel)", warning},
      // Without a suspension event the flag is ignored.
      {"C_INPUT\tevent=SHIL\tchannel=in\tsuspension=1", "CheckInput(SHIL)", warning},
      {"C_INPUT\tchannel=in\tsuspension=0",
       "Error(ArgumentMissing|Usage: C_INPUT event-to-be-executed)"},
  });
}

// The flag is read as a decimal number: "007" is 7 and so true, "no" is 0 and so false. With a
// channel given, the event is compared with that channel's suspension event; without one, only the
// event's own delta mark is compared, which still rejects LIQ with suspension=1.
TEST_F(ReaderTest, OutputCommandsUnderIoco) {
  const char* contradiction =
      "Error(Inconsistency|event and suspension fields contradict each other)";
  check({
      {"C_OUTPUT\tevent=LIQ", "CheckOutput(LIQ)"},
      {"C_OUTPUT\tchannel=out\tsuspension=1", "CheckOutput(Delta)"},
      {"C_OUTPUT\tchannel=out\tsuspension=007", "CheckOutput(Delta)"},
      {"C_OUTPUT\tevent=Delta\tchannel=out\tsuspension=1", "CheckOutput(Delta)"},
      {"C_OUTPUT\tevent=LIQ\tchannel=out\tsuspension=0", "CheckOutput(LIQ)"},
      {"C_OUTPUT\tevent=DELTA", "CheckOutput(Delta)"},
      {"C_OUTPUT\tevent=Delta\tchannel=out\tsuspension=0", contradiction},
      {"C_OUTPUT\tevent=LIQ\tchannel=out\tsuspension=1", contradiction},
      {"C_OUTPUT\tevent=LIQ\tsuspension=1", contradiction},
      {"C_OUTPUT\tevent=Delta\tsuspension=no", contradiction},
      {"C_OUTPUT\tchannel=out\tsuspension=0",
       "Error(ArgumentMissing|Usage: C_OUTPUT event-to-be-checked)"},
      {"C_OUTPUT", "Error(ArgumentMissing|Usage: C_OUTPUT event-to-be-checked)"},
      {"C_OUTPUT\tsuspension=1", "Error(ArgumentMissing|no channel or event given)"},
      {"C_OUTPUT\tchannel=in", "Error(Inconsistency|given channel has wrong io-kind)"},
      {"C_OUTPUT\tevent=SHIL\tchannel=out",
       "Error(Inconsistency|event and channel fields contradict each other)"},
      {"C_OUTPUT\tevent=LIQ ! x ;", "Error(ParseErrorEvent|LIQ ! x ;)"},
  });
}

// Under sim, C_OUTPUT may lack an event and keeps its channel. The event text is parsed before the
// strategy is consulted, so "SHIL !" gives a parse error even where C_GETINPUT is not allowed.
TEST_F(ReaderTest, StrategyDecidesOutputAndGetInput) {
  ASSERT_TRUE(ut_set_strategy("sim"));
  check({
      {"C_OUTPUT", "Output(-,-)"},
      {"C_OUTPUT\tchannel=out", "Output(-,out)"},
      {"C_OUTPUT\tevent=LIQ", "Output(LIQ,-)"},
      {"C_OUTPUT\tchannel=out\tsuspension=1", "Output(Delta,out)"},
      {"C_INPUT\tevent=SHIL", "CheckInput(SHIL)"},
      {"C_GETINPUT", "Error(Illegal|C_GETINPUT not allowed for strategy sim)"},
      {"C_GETINPUT\tevent=SHIL", "Error(Illegal|C_GETINPUT not allowed for strategy sim)"},
      {"C_GETINPUT\tevent=SHIL !", "Error(ParseErrorEvent|SHIL !)"},
  });
  ASSERT_TRUE(ut_set_strategy("traces"));
  check({
      {"C_OUTPUT", "Error(ArgumentMissing|Usage: C_OUTPUT event-to-be-checked)"},
      {"C_OUTPUT\tevent=LIQ", "CheckOutput(LIQ)"},
      {"C_GETINPUT\tchannel=in", "GetInput(-,in)"},
  });
}

// Both share numbers must fit 32 bits and K must be below N: 4294967294/4294967295 is the largest
// pair accepted, while 4294967296 is refused as a count even with K at 1. Signs and trailing
// blanks are refused too. C_RESET takes no fields, so its bad share goes unnoticed.
TEST_F(ReaderTest, CoverageCommands) {
  const char* bad_share = "Error(WrongValue|share is not K/N with K below N)";
  check({
      {"C_COVERAGE", "Coverage"},
      {"C_COVERAGE\tdetail=0", "Coverage"},
      {"c_coverage\tdetail=1", "CoverageDetail"},
      {"C_COVERAGE\tdetail=yes", "Error(WrongValue|detail is neither 0 nor 1)"},
      {"C_COVERAGE\tdetail=", "Coverage", "A_WARNING getfields returns 1\n"},
      {"C_COVERAGE\tshare=1/4", "Coverage(1/4)"},
      {"C_COVERAGE\tdetail=1\tshare=0/1", "CoverageDetail(0/1)"},
      {"C_COVERAGE\tshare=4/4", bad_share},
      {"C_COVERAGE\tshare=", "Coverage", "A_WARNING getfields returns 1\n"},
      {"C_RESET\tshare=x", "Reset"},
      {"C_GUIDE", "Guide(0/1)"},
      {"C_GUIDE\tshare=0/1", "Guide(0/1)"},
      {"C_GUIDE\tshare=3/8", "Guide(3/8)"},
      {"C_GUIDE\tshare=4294967294/4294967295", "Guide(4294967294/4294967295)"},
      {"C_GUIDE\tshare=1/1", bad_share},
      {"C_GUIDE\tshare=0/0", bad_share},
      {"C_GUIDE\tshare=1/4294967296", bad_share},
      {"C_GUIDE\tshare=/2", bad_share},
      {"C_GUIDE\tshare=1/2 ", bad_share},
      {"C_GUIDE\tshare=+1/2", bad_share},
      {"C_GUIDE\tshare=1", bad_share},
      {"C_GUIDES", "Error(UnknownCommand|C_GUIDES)"},
  });
}

// The levels of detail, checks and deferral mean something for 0, 1 and 2
// (checks) or 0 and 1: any other text is refused, never read as another level.
TEST_F(ReaderTest, LevelFieldsTakeOnlyTheirDigits) {
  const char* bad_detail = "Error(WrongValue|detail is neither 0 nor 1)";
  const char* bad_check = "Error(WrongValue|check is neither 0, 1 nor 2)";
  const char* bad_defer = "Error(WrongValue|defer is neither 0 nor 1)";
  check({
      {"C_COVERAGE\tcheck=1", "CoverageChecked"},
      {"C_COVERAGE\tcheck=2", "CoverageChecked"},
      {"C_COVERAGE\tcheck=0", "Coverage"},
      {"C_COVERAGE\tcheck=3", bad_check},
      {"C_COVERAGE\tcheck=-1", bad_check},
      {"C_COVERAGE\tcheck=4294967296", bad_check},
      {"C_COVERAGE\tdetail=2", bad_detail},
      {"C_COVERAGE\tdetail=4294967296", bad_detail},
      {"C_COVERAGE\tdetail=01", bad_detail},
      {"C_GUIDE\tcheck=2\tdefer=1", "Guide(0/1,check=2,defer)"},
      {"C_GUIDE\tcheck=1\tdefer=0", "Guide(0/1,check=1)"},
      {"C_GUIDE\tcheck=3", bad_check},
      {"C_GUIDE\tcheck=-1", bad_check},
      {"C_GUIDE\tcheck=4294967296", bad_check},
      {"C_GUIDE\tcheck= 1", bad_check},
      {"C_GUIDE\tdefer=2", bad_defer},
      {"C_GUIDE\tcheck=1\tdefer=4294967297", bad_defer},
  });
}

// The budget is a 64-bit count: 18446744073709551615 is 2^64 - 1 and accepted, one more is
// refused. Whether it fits the split does not depend on field order, as the case with budget
// before split shows. Split names are case-sensitive, and naming transitions equals giving no
// split.
TEST_F(ReaderTest, ShareSplitsAndTheWalksBudget) {
  const char* bad_split = "Error(WrongValue|split is neither transitions, steps nor walk)";
  const char* bad_budget = "Error(WrongValue|budget is not a number of steps)";
  check({
      {"C_GUIDE\tshare=1/2\tsplit=transitions", "Guide(1/2)"},
      {"C_GUIDE\tshare=1/2\tsplit=steps", "Guide(1/2,steps)"},
      {"C_GUIDE\tshare=1/2\tsplit=walk", "Guide(1/2,walk)"},
      {"C_GUIDE\tshare=1/2\tsplit=walk\tbudget=1000", "Guide(1/2,walk,1000)"},
      {"C_COVERAGE\tbudget=7\tsplit=walk\tshare=0/3", "Coverage(0/3,walk,7)"},
      {"C_GUIDE\tsplit=walk\tbudget=18446744073709551615", "Guide(0/1,walk,18446744073709551615)"},
      {"C_GUIDE\tsplit=walk\tbudget=18446744073709551616", bad_budget},
      {"C_GUIDE\tsplit=walk\tbudget=-1", bad_budget},
      {"C_COVERAGE\tshare=1/4\tsplit=walk\tbudget=1e3", bad_budget},
      {"C_GUIDE\tshare=1/2\tsplit=steps\tbudget=5", "Error(WrongValue|budget needs split=walk)"},
      {"C_GUIDE\tshare=1/2\tbudget=5", "Error(WrongValue|budget needs split=walk)"},
      {"C_GUIDE\tshare=1/2\tsplit=Walk", bad_split},
      {"C_COVERAGE\tshare=1/2\tsplit=", "Coverage(1/2)", "A_WARNING getfields returns 1\n"},
  });
}

// A carriage return counts as a blank, so a line holding only a tab and "\r" is skipped. The last
// line needs no newline to be read.
TEST_F(ReaderTest, BlankLinesAreSkippedAndEndOfInputEndsReading) {
  EXPECT_EQ(read_all("").commands, std::vector<std::string>{"Eof"});
  EXPECT_EQ(read_all("\n \n\t\r\n").commands, std::vector<std::string>{"Eof"});
  EXPECT_EQ(read_all("\n\nC_EOT\n\n  \nC_STATS").commands,
            (std::vector<std::string>{"Eot", "Stats", "Eof"}));
  // A line that begins with a byte outside ASCII has no command word.
  EXPECT_EQ(read_all("\xff C_EOT\nC_STATS\n").commands, (std::vector<std::string>{"Stats", "Eof"}));
}

// Guards against reading in fixed-size pieces, which would yield several commands for one line or
// cut the event before "!x".
TEST_F(ReaderTest, ALongLineIsOneCommand) {
  std::string padding(3000, ' ');
  Reading r = read_all("C_OUTPUT\tevent=LIQ" + padding + "!x\nC_EOT\n");
  EXPECT_EQ(r.commands, (std::vector<std::string>{"CheckOutput(LIQ ! x)", "Eot", "Eof"}));

  std::string word = "C_" + std::string(5000, 'X');
  r = read_all(word + "\n");
  EXPECT_EQ(r.commands, (std::vector<std::string>{"Error(UnknownCommand|" + word + ")", "Eof"}));
}

TEST_F(ReaderTest, ANulByteEndsTheLine) {
  // The length of 24 takes in the literal's own terminator after the 23 written characters. That
  // last NUL forms a line with empty text, which is skipped like a blank one. Text after a NUL
  // inside a line is dropped: C_STATS does not appear, and "TE" does not complete C_STATE.
  Reading r = read_all(std::string("C_EOT\0C_STATS\nC_STA\0TE\n", 24));
  EXPECT_EQ(r.commands, (std::vector<std::string>{"Eot", "Error(UnknownCommand|C_STA)", "Eof"}));
}

// Each result is compared before the next call, since the reader reuses one buffer. Asking again
// after the end must give null again.
TEST(GetInput, RemovesOnlyTheFinalNewline) {
  FILE* in = std::tmpfile();
  std::string text = "one\r\n\ttwo \n" + std::string(2000, 'x') + "\nlast";
  std::fwrite(text.data(), 1, text.size(), in);
  std::rewind(in);
  set_command_input(in);
  EXPECT_STREQ(get_input(), "one\r");
  EXPECT_STREQ(get_input(), "\ttwo ");
  EXPECT_EQ(std::string(get_input()), std::string(2000, 'x'));
  EXPECT_STREQ(get_input(), "last");
  EXPECT_EQ(get_input(), nullptr);
  EXPECT_EQ(get_input(), nullptr);
  set_command_input(nullptr);
  std::fclose(in);
}

TEST(FirstWord, SplitsTheCommandWordFromTheRest) {
  struct Case {
    const char* line;
    const char* word;
    const char* rest;
  } cases[] = {
      {"C_INPUT\tevent=a", "C_INPUT", "event=a"},
      {"  C_INPUT \t\tevent=a", "C_INPUT", "event=a"},
      {"C_EOT", "C_EOT", ""},
      {"C_EOT   ", "C_EOT", ""},
      {"", "", ""},
      {"   ", "", ""},
      {"\xc3\xa9t\xc3\xa9", "", "\xa9t\xc3\xa9"},
      {"ab\xc3\xa9 cd", "ab", "\xa9 cd"},
  };
  for (const Case& c : cases) {
    // A writable copy, since first_word takes a char*. The word and the rest point into it, so it
    // must live until the comparisons are done; the final one shows that splitting left the text
    // unchanged.
    std::string line = c.line;
    FirstWord first = first_word(line.data());
    EXPECT_EQ(first.word, c.word) << c.line;
    EXPECT_STREQ(first.rest, c.rest) << c.line;
    EXPECT_EQ(line, c.line);
  }
}

}  // namespace
