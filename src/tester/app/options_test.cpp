/*
 * Checks the command-line layer of the tester: how a list of words becomes an options value or an
 * error message, and how the parsed options and the raw words are then queried. Tests hand
 * parse_options a word list and an error string, stop if the result is empty, and then compare
 * fields. Two of the queries build on that parser's results or grammar: options_fixed_by_log takes
 * the parsed options, while args_without filters the words themselves. No process is started and
 * no file is opened here, so names such as run.log are plain text.
 */
#include "tester/app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tester {
namespace {

TEST(TesterOptions, ReadsEveryOptionInShortAndLongForm) {
  std::string error;
  const auto options = parse_options({"-p",
                                      "/bin/primer",
                                      "-i",
                                      "SHIL",
                                      "--outputs=LIQ,CHOC",
                                      "-d",
                                      "quiet",
                                      "--strategy",
                                      "traces",
                                      "-n",
                                      "40",
                                      "--seed=-7",
                                      "-t",
                                      "250",
                                      "-q",
                                      "timeout",
                                      "-e",
                                      "--log",
                                      "run.log",
                                      "-v",
                                      "-H",
                                      "5000",
                                      "--primer-timeout=0",
                                      "--",
                                      "./machine",
                                      "-x"},
                                     &error);
  // This has to be an ASSERT, since the lines below dereference the result; an EXPECT would carry
  // on and read an empty optional.
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->primer, "/bin/primer");
  EXPECT_EQ(options->inputs, "SHIL");
  EXPECT_EQ(options->outputs, "LIQ,CHOC");
  EXPECT_EQ(options->suspension, "quiet");
  EXPECT_EQ(options->strategy, "traces");
  EXPECT_EQ(options->steps, 40);
  // The value after "=" may begin with a minus sign. Negative seeds are accepted; the table of
  // refusals below shows that zero is not.
  EXPECT_EQ(options->seed, -7);
  EXPECT_EQ(options->timeout_ms, 250);
  EXPECT_EQ(options->mode, QuiescenceMode::Timeout);
  EXPECT_EQ(options->hang_timeout_ms, 5000);
  EXPECT_EQ(options->primer_timeout_s, 0);
  EXPECT_TRUE(options->stop_at_eot);
  EXPECT_EQ(options->log, "run.log");
  EXPECT_TRUE(options->verbose);
  // The "--" itself is dropped, and "-x" passes through untouched even though it is refused as
  // unknown when it stands among the tester's own options.
  EXPECT_EQ(options->implementation, (std::vector<std::string>{"./machine", "-x"}));
}

// Without a "--", "./machine" ends the options, so the "--seed 3" after it belongs to the
// implementation and the tester's own seed stays unset.
TEST(TesterOptions, TheImplementationBeginsAtTheFirstWordThatIsNoOption) {
  std::string error;
  const auto options = parse_options({"-i", "", "-o", "LIQ", "./machine", "--seed", "3"}, &error);
  ASSERT_TRUE(options) << error;
  // An empty list of inputs that was given differs from one left out: the optional holds "" here,
  // and is empty in the next test.
  EXPECT_EQ(options->inputs, "");
  EXPECT_FALSE(options->seed);
  EXPECT_EQ(options->implementation, (std::vector<std::string>{"./machine", "--seed", "3"}));
}

// An empty command line parses successfully, so a missing implementation or missing inputs are not
// errors at this stage. Unset fields stay empty, which lets later code tell a default from a
// choice, as the shard's repeat command does with steps.
TEST(TesterOptions, LeavesWhatIsNotGivenEmpty) {
  std::string error;
  const auto options = parse_options({}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_FALSE(options->inputs || options->steps || options->seed || options->timeout_ms ||
               options->mode || options->log || options->replay);
  EXPECT_TRUE(options->implementation.empty());
}

TEST(TesterOptions, RefusesBadOptionsWithAMessage) {
  // Each row pairs a command line with its full message, so a change of wording must be made here
  // too. Several rows sit just outside a limit: 2147483648 is one more than the largest signed
  // 32-bit integer, and 101 is one above the highest percentage. Others fix the syntax: "-ni" is
  // not split into -n and -i, "12x" is not read as 12, "1e3" is refused although its value would
  // be in range, and "IOCO" shows that case matters.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"--colour"}, "unknown option '--colour'"},
      {{"-ni"}, "unknown option '-ni'"},
      {{"-i"}, "the option -i needs a value (GATES)"},
      {{"--verbose=yes"}, "the option --verbose takes no value"},
      {{"-n", "0"}, "the number of steps must be a positive integer, not '0'"},
      {{"-n", "12x"}, "the number of steps must be a positive integer, not '12x'"},
      {{"-s", "0"}, "the seed must be a non-zero 32-bit integer, not '0'"},
      {{"-s", "2147483648"}, "the seed must be a non-zero 32-bit integer, not '2147483648'"},
      {{"-t", "-5"}, "the timeout must be a number of milliseconds from 1 to 86400000, not '-5'"},
      {{"-q", "guess"}, "unknown quiescence mode 'guess': use announce, announce-only or timeout"},
      {{"-H", "0"},
       "the hang timeout must be a number of milliseconds from 1 to 86400000, not '0'"},
      {{"-W", "-1"}, "the primer timeout must be a number of seconds from 0 to 86400, not '-1'"},
      {{"-S", "sim"}, "the strategy sim cannot drive a test: use ioco or traces"},
      {{"-S", "IOCO"}, "unknown strategy 'IOCO': use ioco or traces"},
      {{"-d", ""}, "the suspension event may not be empty"},
      {{"-g", "greedy"}, "unknown guidance 'greedy': use coverage, check, identify or random"},
      {{"--run-length", "0"}, "the run length must be a positive integer, not '0'"},
      {{"--time", "-1"}, "the time must be a number of seconds from 0.001 to 10000000, not '-1'"},
      {{"--time", "1e3"}, "the time must be a number of seconds from 0.001 to 10000000, not '1e3'"},
      {{"--coverage", "101"}, "the coverage goal must be a percentage from 0 to 100, not '101'"},
      {{"--reset", ""}, "the reset line must be a non-empty line of text"},
      {{"-m", ""}, "the model file name may not be empty"},
  };
  for (const auto& c : cases) {
    // A fresh string for each row keeps an earlier message from satisfying a later comparison.
    std::string error;
    EXPECT_FALSE(parse_options(c.args, &error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(TesterOptions, ReadsEveryQuiescenceMode) {
  // Deduction turns the literals into const char*, so the three pairs share one type despite names
  // of different lengths, as the braced list requires.
  for (const auto& [name, mode] : {std::pair{"announce", QuiescenceMode::Announce},
                                   std::pair{"announce-only", QuiescenceMode::AnnounceOnly},
                                   std::pair{"timeout", QuiescenceMode::Timeout}}) {
    std::string error;
    const auto options = parse_options({"-q", name}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->mode, mode) << name;
    // The name must survive the round trip, so a renamed mode has to change in both the parser and
    // mode_name.
    EXPECT_EQ(mode_name(mode), name);
  }
}

TEST(TesterOptions, ReadsTheOptionsOfRunsAndGuidance) {
  std::string error;
  const auto options = parse_options(
      {"-g", "random", "--run-length", "40", "--reset=RESET", "--time", "2.5", "--coverage", "99.5",
       "-m", "m.dot", "--hide", "c2", "--summary", "s.json", "--", "impl"},
      &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->guidance, Guidance::Random);
  EXPECT_EQ(options->run_length, 40);
  EXPECT_EQ(options->reset_line, "RESET");
  // Exact comparison works because 2.5 and 99.5 have exact binary forms; a value such as 0.1 would
  // depend on rounding.
  EXPECT_EQ(options->time_s, 2.5);
  EXPECT_EQ(options->coverage_goal, 99.5);
  EXPECT_EQ(options->model, "m.dot");
  EXPECT_EQ(options->hide, "c2");
  EXPECT_EQ(options->summary, "s.json");
  // The result uses long names in an order of its own: --hide comes first although it was given
  // after -g. The model and summary options were given too but are not listed.
  EXPECT_EQ(options_fixed_by_log(*options),
            (std::vector<std::string>{"--hide", "--guidance", "--run-length", "--reset", "--time",
                                      "--coverage"}));
}

// Parsing accepts the mixture; options_fixed_by_log only names the conflicting options, here for
// -i and -s. The timeout is absent from the list, so it may differ in a replay.
TEST(TesterOptions, AReplayRefusesSettingsTheLogFixes) {
  std::string error;
  const auto options = parse_options(
      {"--replay", "run.log", "-s", "5", "-i", "A", "-t", "50", "--", "impl"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options_fixed_by_log(*options), (std::vector<std::string>{"--inputs", "--seed"}));
}

TEST(TesterOptions, ReportOptionsHaveLongFormsOnly) {
  std::string error;
  const auto options = parse_options(
      {"--report", "r.html", "--junit=r.xml", "--no-progress", "-i", "", "-o", "", "m"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->report, "r.html");
  EXPECT_EQ(options->junit, "r.xml");
  EXPECT_TRUE(options->no_progress);
  // The newline and six spaces pin the start of the help line, so a short form placed before
  // --report would make the search fail.
  EXPECT_NE(usage_text("tester").find("\n      --report FILE  "), std::string::npos);
  EXPECT_FALSE(parse_options({"--no-progress=1"}, &error));
}

TEST(TesterOptions, ReadsShardsAndJobs) {
  std::string error;
  const auto options = parse_options({"--shard", "2/4", "-j", "3", "--", "impl"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->shard, (Shard{2, 4}));
  EXPECT_EQ(options->jobs, 3u);
  EXPECT_EQ(options_fixed_by_log(*options), (std::vector<std::string>{"--shard", "--jobs"}));
  // The index may not exceed the count: 2/4 is accepted above, 5/4 is not.
  EXPECT_FALSE(parse_options({"--shard", "5/4"}, &error));
  EXPECT_FALSE(parse_options({"-j", "0"}, &error));
  // The same string served the calls before, so the exact match also shows that a new message
  // replaces the old one instead of being appended.
  EXPECT_EQ(error, "the number of jobs must be from 1 to 1024, not '0'");
  EXPECT_NE(usage_text("tester").find("tester merge SUMMARY..."), std::string::npos);
}

TEST(TesterOptions, LeavesOutNamedOptionsAndTheirValues) {
  // Names are given in long form without dashes, yet they also match the short forms, as "jobs"
  // does -j.
  const std::vector<std::string_view> names = {"jobs", "seed", "summary", "no-progress"};
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> kept;
  } cases[] = {
      {{"-j", "4", "-i", "A", "--seed=3", "--summary", "s.json", "impl", "-j", "2"},
       {"-i", "A", "impl", "-j", "2"}},
      {{"--jobs=2", "--no-progress", "-v", "--", "-s", "1"}, {"-v", "--", "-s", "1"}},
      // A value that looks like an option is still the option's value.
      {{"-o", "-s", "-s", "-n", "x"}, {"-o", "-s", "x"}},
      {{"-i", "A", "--seed"}, {"-i", "A"}},
  };
  // Filtering follows the parser's grammar. In the third row -o consumes the first "-s" and both
  // stay; the second "-s" is the seed option and goes together with its value "-n"; "x" then
  // starts the implementation. Words from there on are kept, as "-j 2" after "impl" shows, and a
  // final "--seed" lacking its value is simply dropped.
  for (const auto& c : cases) EXPECT_EQ(args_without(c.args, names), c.kept);
}

}  // namespace
}  // namespace tester
