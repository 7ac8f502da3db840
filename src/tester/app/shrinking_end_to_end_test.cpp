// Shrinking a failing run to a shorter one that fails too, and what the log,
// the replay and the options make of it.

#include <gtest/gtest.h>

#include "tester/app/end_to_end_fixture.h"

namespace tester::end_to_end {
namespace {

// Shrinking: the specification is a chain of four a's, where b returns to the
// start from anywhere; the implementation answers the fourth a in a row with
// an x the specification does not allow. Random runs wander through many b
// loops before they give four a's in a row; the shortest failing run is a a a
// a.
class Shrinking : public Campaigns {
 protected:
  void SetUp() override {
    Campaigns::SetUp();
    spec_ = file("loops.aut");
    std::ofstream(spec_) << "des (0, 10, 5)\n"
                         << "(0, a, 1)\n(1, a, 2)\n(2, a, 3)\n(3, a, 4)\n(4, a, 4)\n"
                         << "(0, b, 0)\n(1, b, 0)\n(2, b, 0)\n(3, b, 0)\n(4, b, 0)\n";
    faulty_ = file("loops-faulty.aut");
    std::ofstream(faulty_) << "des (0, 11, 6)\n"
                           << "(0, a, 1)\n(1, a, 2)\n(2, a, 3)\n(3, a, 5)\n(5, x, 4)\n(4, a, 4)\n"
                           << "(0, b, 0)\n(1, b, 0)\n(2, b, 0)\n(3, b, 0)\n(4, b, 0)\n";
  }

  std::vector<std::string> shrink_args(int seed, const std::vector<std::string>& options) {
    std::vector<std::string> args = {
        "--primer", kPrimer, "-m", spec_, "-s", std::to_string(seed), "-n", "400", "-g", "random",
        "-i",       "a,b",   "-o", "x",   "-q", "announce-only"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", MODEL_PLAY_BIN, "-i", "a,b", "-o", "x", faulty_});
    return args;
  }

  // The tester's arguments for a test of `spec` against an implementation
  // command.
  std::vector<std::string> test_of(const std::string& spec, const std::string& inputs, int seed,
                                   const std::vector<std::string>& options,
                                   const std::vector<std::string>& implementation,
                                   const std::string& primer = kPrimer) {
    std::vector<std::string> args = {
        "--primer", primer, "-m", spec, "-s", std::to_string(seed), "-n", "400", "-g", "random",
        "-i",       inputs, "-o", "x",  "-q", "announce-only"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--");
    args.insert(args.end(), implementation.begin(), implementation.end());
    return args;
  }

  // An executable shell script.
  std::string script(const std::string& name, const std::string& text) {
    const std::string path = file(name);
    std::ofstream(path) << "#!/bin/sh\n" << text;
    chmod(path.c_str(), 0755);
    return path;
  }

  // The shrink record of a log.
  static Json shrink_record(const std::string& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      const Json record = Json::parse(line);
      if (record["record"] == "shrink") return record;
    }
    return Json();
  }

  static std::vector<std::string> inputs_in(const std::vector<TraceLine>& trace) {
    std::vector<std::string> inputs;
    for (const TraceLine& line : trace)
      if (line.kind == StepKind::Input) inputs.push_back(line.event);
    return inputs;
  }

  static std::int64_t inputs_of(const std::vector<TraceLine>& trace) {
    std::int64_t inputs = 0;
    for (const TraceLine& line : trace) inputs += line.kind == StepKind::Input;
    return inputs;
  }

  std::string spec_;
  std::string faulty_;
};

TEST_F(Shrinking, ALateFailureIsReportedAsItsShortestRunAndItsLogReplaysThatRun) {
  const std::regex kShrunk(R"(; shrunk from (\d+) to 4 inputs in (\d+) replays?\n)");
  int longer = 0;
  for (int seed = 1; seed <= 4; ++seed) {
    const std::string log = file("shrunk-" + std::to_string(seed) + ".log");
    const std::string summary = file("shrunk-" + std::to_string(seed) + ".json");
    const Result result = run(shrink_args(seed, {"-l", log, "--summary", summary}));
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.out, match, kShrunk)) << result.out;
    const std::int64_t original = std::stoll(match[1].str());
    const std::int64_t replays = std::stoll(match[2].str());
    std::vector<TraceLine> trace = printed_trace(result.out);
    ASSERT_FALSE(trace.empty()) << result.out;
    EXPECT_EQ(inputs_of(trace), 4) << result.out;
    EXPECT_TRUE(trace.back().rejected);
    EXPECT_EQ(trace.back().event, "x");
    EXPECT_NE(
        result.out.find("FAIL at step " + std::to_string(trace.size()) + " (output not allowed)"),
        std::string::npos)
        << result.out;

    // The log: the run as found, the shrink record, the shrunk run marked.
    std::ifstream in(log);
    std::int64_t logged_inputs = 0;
    bool shrink_seen = false;
    bool shrunk_run_seen = false;
    for (std::string line; std::getline(in, line);) {
      const Json record = Json::parse(line);
      if (record["record"] == "step" && record["kind"] == "input" && !shrink_seen) ++logged_inputs;
      if (record["record"] == "shrink") {
        shrink_seen = true;
        EXPECT_EQ(record["original_inputs"], original);
        EXPECT_EQ(record["inputs"], 4);
        EXPECT_EQ(record["replays"], replays);
      }
      if (record["record"] == "run" && record.value("shrunk", false)) {
        EXPECT_TRUE(shrink_seen);
        shrunk_run_seen = true;
      }
    }
    EXPECT_TRUE(shrink_seen);
    if (original == 4) continue;
    ++longer;
    EXPECT_TRUE(shrunk_run_seen);
    EXPECT_GE(logged_inputs, original);
    EXPECT_NE(result.out.find("cannot be repeated from the seed"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("To replay the shrunk run from its log: "), std::string::npos)
        << result.out;
    const Json shrunk_summary = read_json(summary);
    ASSERT_EQ(shrunk_summary["trace"].size(), trace.size());
    EXPECT_EQ(shrunk_summary["shrink"]["inputs"], 4);

    // The log is read, and replayed, as the shrunk run alone: the same failure.
    const RunLog read_back = read_log(log);
    EXPECT_TRUE(read_back.shrunk);
    ASSERT_EQ(read_back.steps.size(), trace.size());
    const Result replayed = run({"--primer", kPrimer, "--replay", log, "-m", spec_, "--",
                                 MODEL_PLAY_BIN, "-i", "a,b", "-o", "x", faulty_});
    EXPECT_EQ(replayed.status, 1) << replayed.out << replayed.err;
    EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
        << replayed.out;
    const std::vector<TraceLine> again = printed_trace(replayed.out);
    ASSERT_EQ(again.size(), trace.size()) << replayed.out;
    for (std::size_t i = 0; i < trace.size(); ++i) {
      EXPECT_EQ(again[i].kind, trace[i].kind);
      EXPECT_EQ(again[i].event, trace[i].event);
      EXPECT_EQ(again[i].rejected, trace[i].rejected);
    }
  }
  EXPECT_GE(longer, 2) << "the failure came early for most seeds; the test shows little";
}

// An implementation that answers its last input late: its x to the fourth a
// in a row comes only once it reads the next line, be it an input or the
// reset line. Shrinking with --reset must never judge that x in the candidate
// after a passing "a a a a": each candidate starts a fresh implementation, so
// the shortest failing run is four a's and one more input. The lateness is in
// what the script reads, not in time.
TEST_F(Shrinking, AnAnswerLeftFromOneCandidateIsNeverJudgedInTheNext) {
  const std::string late = script("late.sh",
                                  "n=0; late=\n"
                                  "echo Delta\n"
                                  "while IFS= read -r line; do\n"
                                  "  if [ -n \"$late\" ]; then echo x; late=; fi\n"
                                  "  case $line in\n"
                                  "    a) n=$((n+1)); if [ $n = 4 ]; then late=1; fi ;;\n"
                                  "    *) n=0 ;;\n"
                                  "  esac\n"
                                  "  echo Delta\n"
                                  "done\n");
  for (int seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    const std::string log = file("late-" + std::to_string(seed) + ".log");
    // One run for the whole budget: the reset line is sent by shrinking alone.
    const Result result = run(test_of(
        spec_, "a,b", seed, {"--reset", "RESET", "--run-length", "1000", "-l", log}, {late}));
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    const std::vector<TraceLine> trace = printed_trace(result.out);
    ASSERT_FALSE(trace.empty()) << result.out;
    const std::vector<std::string> inputs = inputs_in(trace);
    ASSERT_EQ(inputs.size(), 5u) << result.out;
    EXPECT_EQ(std::vector<std::string>(inputs.begin(), inputs.begin() + 4),
              (std::vector<std::string>{"a", "a", "a", "a"}))
        << result.out;
    EXPECT_EQ(trace.back().event, "x");
    EXPECT_TRUE(trace.back().rejected);
    // The shrunk run fails again from a fresh start.
    const Result replayed = run({"--primer", kPrimer, "--replay", log, "-m", spec_, "--", late});
    EXPECT_EQ(replayed.status, 1) << replayed.out << replayed.err;
    EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
        << replayed.out;
  }
}

TEST_F(Shrinking, NoShrinkReportsTheRunAsFound) {
  const Result found = run(shrink_args(1, {"--no-shrink"}));
  ASSERT_EQ(found.status, 1) << found.out << found.err;
  EXPECT_EQ(found.out.find("shrunk"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("To repeat this run: "), std::string::npos) << found.out;
  const Result shrunk = run(shrink_args(1, {}));
  ASSERT_EQ(shrunk.status, 1) << shrunk.out << shrunk.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(shrunk.out, match, std::regex(R"(shrunk from (\d+) to)")))
      << shrunk.out;
  // The run as found is the one the shrinking started from.
  EXPECT_EQ(inputs_of(printed_trace(found.out)), std::stoll(match[1].str())) << found.out;
}

TEST_F(Shrinking, AShorterWayThroughTheModelIsFoundWithPrimersInputs) {
  // c leads from the start straight to the third state: c a a fails, four
  // inputs shorter than a a a a, and no run as found needs to hold it where
  // dropping inputs would find it.
  const std::string spec = file("shortcut.aut");
  std::ofstream(spec) << "des (0, 11, 5)\n"
                      << "(0, a, 1)\n(1, a, 2)\n(2, a, 3)\n(3, a, 4)\n(4, a, 4)\n(0, c, 2)\n"
                      << "(0, b, 0)\n(1, b, 0)\n(2, b, 0)\n(3, b, 0)\n(4, b, 0)\n";
  const std::string faulty = file("shortcut-faulty.aut");
  std::ofstream(faulty) << "des (0, 12, 6)\n"
                        << "(0, a, 1)\n(1, a, 2)\n(2, a, 3)\n(3, a, 5)\n(5, x, 4)\n(4, a, 4)\n"
                        << "(0, c, 2)\n(0, b, 0)\n(1, b, 0)\n(2, b, 0)\n(3, b, 0)\n(4, b, 0)\n";
  const std::vector<std::string> implementation = {MODEL_PLAY_BIN, "-i", "a,b,c",
                                                   "-o",           "x",  faulty};
  int by_other_inputs = 0;
  for (int seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string log = file("shortcut-" + std::to_string(seed) + ".log");
    const Result result =
        run(test_of(spec, "a,b,c", seed, {"-l", log, "--verbose"}, implementation));
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    const std::vector<TraceLine> trace = printed_trace(result.out);
    EXPECT_EQ(inputs_in(trace), (std::vector<std::string>{"c", "a", "a"})) << result.out;
    ASSERT_FALSE(trace.empty());
    EXPECT_TRUE(trace.back().rejected);
    const Json record = shrink_record(log);
    ASSERT_TRUE(record.is_object());
    by_other_inputs += record["shortcut_replays"].get<int>() > 0;
    // Asking primer costs no replay, but resets and steps of primer.
    EXPECT_GT(record["model_queries"].get<int>(), 0);
    EXPECT_GE(record["model_walks"].get<int>(), record["model_queries"].get<int>());
    // --verbose tells each replay in a line, and what shrinking cost.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.out, match, std::regex(R"(in (\d+) replays?\n)")));
    const int replays = std::stoi(match[1].str());
    EXPECT_EQ(record["replays"], replays);
    static const std::regex kReplayLine(
        R"( {8}shrink replay (\d+): \d+ inputs?, (fails after \d+|passes|input \d+ not allowed there))");
    int lines = 0;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) {
      if (!std::regex_match(line, match, kReplayLine)) continue;
      EXPECT_EQ(std::stoi(match[1].str()), ++lines);
    }
    EXPECT_EQ(lines, replays) << result.out;
    EXPECT_NE(result.out.find("        shrinking took " + std::to_string(replays) + " replay"),
              std::string::npos)
        << result.out;
  }
  EXPECT_GE(by_other_inputs, 1) << "every run as found held the shorter way: the test shows little";
  // Without --verbose, no line of it.
  const Result quiet = run(test_of(spec, "a,b,c", 1, {}, implementation));
  EXPECT_EQ(quiet.out.find("shrink replay"), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.out.find("shrinking took"), std::string::npos) << quiet.out;
}

TEST_F(Shrinking, TheTriesDecideForAnImplementationThatFailsOneTimeInTwoAndNoFailureIsLost) {
  // The implementation is the faulty player or the correct one by turns, as a
  // count of its starts decides (the test's own run is start 1, faulty).
  const std::string count = file("starts");
  const auto implementation = [&](const std::string& faulty_when) {
    std::ofstream(count) << "0\n";
    return script("turns.sh", "n=$(($(cat '" + count + "') + 1)); echo $n > '" + count +
                                  "'\n"
                                  "if " +
                                  faulty_when + "; then model=" + faulty_ +
                                  "; else model=" + spec_ + "; fi\nexec " + MODEL_PLAY_BIN +
                                  " -i a,b -o x \"$model\"\n");
  };
  struct Case {
    const char* what;
    std::string faulty_when;
    const char* tries;
  };
  const std::vector<Case> cases = {
      {"every other start fails, 1 try", "[ $((n % 2)) = 1 ]", "1"},
      {"every other start fails, 2 tries", "[ $((n % 2)) = 1 ]", "2"},
      {"only the first start fails, 3 tries", "[ $n = 1 ]", "3"},
  };
  std::map<std::string, std::int64_t> shrunk_to;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string player = implementation(c.faulty_when);
    const Result flaky = run(test_of(spec_, "a,b", 2, {"--shrink-tries", c.tries}, {player}));
    ASSERT_EQ(flaky.status, 1) << flaky.out << flaky.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(flaky.out, match,
                                  std::regex(R"(; shrunk from (\d+) to (\d+) inputs? in (\d+))")))
        << flaky.out;
    const std::int64_t original = std::stoll(match[1].str());
    const std::int64_t reported = std::stoll(match[2].str());
    // Whatever the replays did, a failing run is reported: the run as found
    // at worst.
    const std::vector<TraceLine> trace = printed_trace(flaky.out);
    ASSERT_FALSE(trace.empty()) << flaky.out;
    EXPECT_TRUE(trace.back().rejected);
    EXPECT_EQ(trace.back().event, "x");
    EXPECT_EQ(inputs_of(trace), reported);
    EXPECT_LE(reported, original);
    EXPECT_GE(reported, 4);
    EXPECT_GT(std::stoll(match[3].str()), 0);
    shrunk_to[c.what] = reported;
    if (std::string(c.what).rfind("only the first", 0) == 0) {
      EXPECT_EQ(reported, original);
    }
  }
  // Two tries meet a faulty process for every candidate; one try misses
  // half of them.
  EXPECT_EQ(shrunk_to["every other start fails, 2 tries"], 4);
  EXPECT_GT(shrunk_to["every other start fails, 1 try"], 4);
}

TEST_F(Shrinking, ASetUpErrorStopsShrinkingAndKeepsTheShortestFailureSoFar) {
  // The implementation removes itself at its second start; primer ends when
  // it is first asked for the inputs it enables, which only shrinking does.
  const std::string count = file("starts");
  std::ofstream(count) << "0\n";
  const std::string vanishing =
      script("vanishing.sh", "n=$(($(cat '" + count + "') + 1)); echo $n > '" + count +
                                 "'\n[ $n = 2 ] && rm -f \"$0\"\nexec " + MODEL_PLAY_BIN +
                                 " -i a,b -o x '" + faulty_ + "'\n");
  const std::string ending_primer = script("ending-primer.sh",
                                           "while IFS= read -r line; do\n"
                                           "  case \"$line\" in C_INPUTS*) exit 0;; esac\n"
                                           "  printf '%s\\n' \"$line\"\n"
                                           "done | exec " +
                                               kPrimer + " \"$@\"\n");
  struct Case {
    const char* what;
    std::vector<std::string> implementation;
    std::string primer;
    std::string reason;  // after "shrinking stopped: "
  };
  const std::vector<Case> cases = {
      {"the implementation cannot be started",
       {vanishing},
       kPrimer,
       "cannot start the implementation '" + vanishing + "'"},
      {"primer ends",
       {MODEL_PLAY_BIN, "-i", "a,b", "-o", "x", faulty_},
       ending_primer,
       "primer to C_INPUTS"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string log = file("stopped-" + std::to_string(i) + ".log");
    const std::string summary = file("stopped-" + std::to_string(i) + ".json");
    const Result result = run(
        test_of(spec_, "a,b", 2, {"-l", log, "--summary", summary}, c.implementation, c.primer));
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("; shrinking stopped: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(c.reason), std::string::npos) << result.out;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.out, match,
                                  std::regex(R"(; shrunk from (\d+) to (\d+) inputs? in (\d+))")))
        << result.out;
    const std::vector<TraceLine> trace = printed_trace(result.out);
    ASSERT_FALSE(trace.empty()) << result.out;
    EXPECT_TRUE(trace.back().rejected);
    EXPECT_EQ(inputs_of(trace), std::stoll(match[2].str()));
    EXPECT_LE(std::stoll(match[2].str()), std::stoll(match[1].str()));
    const Json record = shrink_record(log);
    EXPECT_NE(record.value("stopped", "").find(c.reason), std::string::npos) << record;
    EXPECT_EQ(read_json(summary)["verdict"], "fail");
    EXPECT_TRUE(read_json(summary)["shrink"].contains("stopped"));
  }
}

TEST_F(Shrinking, OptionsAreCheckedAndNotGivenWithAReplay) {
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--shrink-tries", "0"}, "the shrink tries must be an integer from 1 to 1000, not '0'"},
      {{"--shrink-time", "soon"}, "the shrink time must be a number of seconds"},
      {{"--replay", "some.log", "--no-shrink"}, "leave out --no-shrink"},
      {{"--replay", "some.log", "--shrink-tries", "2"}, "leave out --shrink-tries"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--primer", kPrimer};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--", "true"});
    const Result result = run(args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace tester::end_to_end
