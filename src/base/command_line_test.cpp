/*
 * Checks how command lines are split, which fault is reported, how numbers are bounded and how
 * option help is wrapped. The parsing tests run tables of cases through command_line::parse with a
 * small CLI11 app whose callbacks log what they receive, so both the values and their order can be
 * compared. The number and help tests call their functions directly.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An app with a value option -o/--out, a flag -v/--verbose, and a check that
// refuses the value "bad".
struct Fixture {
  CLI::App app;
  std::vector<std::string> seen;  // "o=VALUE" and "v", in the order read

  Fixture() {
    // Takes away CLI11's built-in help option, so the app knows just the two options added below.
    app.set_help_flag();
    // The callback holds `this`, so a Fixture must stay where it was built while its app is in
    // use.
    app.add_option_function<std::string>("-o,--out",
                                         [this](const std::string& value) {
                                           if (value == "bad")
                                             throw command_line::BadValue("'bad' is refused");
                                           seen.push_back("o=" + value);
                                         })
        ->type_name("FILE")
        ->trigger_on_parse();
    // Triggering on parse logs each occurrence as it is read; that is why "-o a --out=b --out c
    // -v" is expected as three values followed by "v".
    app.add_flag_callback("-v,--verbose", [this] { seen.push_back("v"); })->trigger_on_parse();
  }
};

TEST(CommandLine, ReadsOptionsInOrderAndLeavesTheOtherWords) {
  const struct {
    std::vector<std::string> args;
    bool options_first;
    std::vector<std::string> seen;
    std::vector<std::string> words;
  } cases[] = {
      {{"-o", "a", "--out=b", "--out", "c", "-v"}, true, {"o=a", "o=b", "o=c", "v"}, {}},
      // "--out=" is an empty value; a value may look like an option or be "--".
      {{"--out=", "x"}, true, {"o="}, {"x"}},
      {{"-o", "-v", "--out", "--", "w"}, true, {"o=-v", "o=--"}, {"w"}},
      // With options first, the first other word ends the options; "--" does too.
      {{"-v", "cmd", "-o", "a"}, true, {"v"}, {"cmd", "-o", "a"}},
      {{"-v", "--", "-o", "--"}, true, {"v"}, {"-o", "--"}},
      {{"-", "-v"}, true, {}, {"-", "-v"}},
      // Without, other words may stand anywhere until "--".
      {{"a", "-v", "b", "-o", "c", "--", "-v"}, false, {"v", "o=c"}, {"a", "b", "-v"}},
  };
  for (const auto& c : cases) {
    // A fresh app and log for each case, since `seen` would otherwise still hold the entries of
    // the case before.
    Fixture fixture;
    std::vector<std::string> words;
    const auto fault = command_line::parse(fixture.app, c.args, c.options_first, words);
    EXPECT_FALSE(fault) << fault->message;
    EXPECT_EQ(fixture.seen, c.seen) << c.args[0];
    EXPECT_EQ(words, c.words) << c.args[0];
  }
}

TEST(CommandLine, NamesTheFirstFault) {
  using Kind = command_line::Fault::Kind;
  // The row "-o bad -x" expects the unknown option although the bad value stands before it: the
  // layout is checked before callbacks run, so "bad" is never read. The same value alone, in the
  // last row, gives bad_value with an empty option name.
  const struct {
    std::vector<std::string> args;
    Kind kind;
    std::string option;
    std::string message;
  } cases[] = {
      {{"-x"}, Kind::unknown_option, "-x", "unknown option '-x'"},
      {{"--colour=red"}, Kind::unknown_option, "--colour=red", "unknown option '--colour=red'"},
      // One option a word: "-vo" and "-oa" are no bundles of letters.
      {{"-vo", "a"}, Kind::unknown_option, "-vo", "unknown option '-vo'"},
      {{"-oa"}, Kind::unknown_option, "-oa", "unknown option '-oa'"},
      {{"--verbose=yes"},
       Kind::flag_with_value,
       "--verbose",
       "the option --verbose takes no value"},
      {{"-v", "--out"}, Kind::missing_value, "--out", "the option --out needs a value (FILE)"},
      {{"-o", "bad", "-x"}, Kind::unknown_option, "-x", "unknown option '-x'"},
      {{"-o", "bad"}, Kind::bad_value, "", "'bad' is refused"},
  };
  for (const auto& c : cases) {
    Fixture fixture;
    std::vector<std::string> words;
    const auto fault = command_line::parse(fixture.app, c.args, false, words);
    // An assertion rather than an expectation, because the lines below dereference `fault`; a case
    // without a fault ends the test here.
    ASSERT_TRUE(fault) << c.message;
    EXPECT_EQ(fault->kind, c.kind) << c.message;
    EXPECT_EQ(fault->option, c.option) << c.message;
    EXPECT_EQ(fault->message, c.message);
  }
}

TEST(CommandLine, ReadsNumbersWithinBounds) {
  EXPECT_EQ(command_line::integer("-7", -10, 10), -7);
  EXPECT_EQ(command_line::integer("11", -10, 10), std::nullopt);
  EXPECT_EQ(command_line::integer("1x", 0, 10), std::nullopt);
  EXPECT_EQ(command_line::integer("", 0, 10), std::nullopt);
  EXPECT_EQ(command_line::decimal(".5", 0, 1), 0.5);
  // The value 1000 would lie within the bounds, so it is the exponent that is refused: fixed
  // format stops before "e3" and leaves text unread.
  EXPECT_EQ(command_line::decimal("1e3", 0, 1e7), std::nullopt);
  EXPECT_EQ(command_line::decimal("nan", 0, 1), std::nullopt);
}

TEST(CommandLine, WrapsTheHelpOfAnOption) {
  // The option part is 15 characters wide, so 12 blanks bring the help to column 27.
  EXPECT_EQ(command_line::option_help('v', "verbose", "", "say more"),
            "  -v, --verbose            say more\n");
  // The first line holds 47 characters of help; adding " replaced" would make 56, more than the 53
  // columns that are left, so the wrap falls before that word.
  EXPECT_EQ(command_line::option_help('\0', "out", "FILE",
                                      "write the result to FILE, which is made anew or replaced "
                                      "as a whole when it exists"),
            "      --out FILE           write the result to FILE, which is made anew or\n"
            "                           replaced as a whole when it exists\n");
}

}  // namespace
