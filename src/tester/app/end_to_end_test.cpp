// The tester run as a program against primer, the example drinks machines and
// small hostile implementations. The machines announce quiescence, so no
// verdict here depends on timing: timeouts are either generous or stand against
// implementations that never answer at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "process/process.h"
#include "tester/link/program_run.h"
#include "tester/log/run_log.h"

namespace tester {
namespace {

const std::string kTester = TESTER_BIN;
const std::string kPrimer = PRIMER_BIN;
const std::string kMachines = std::string(IMPLEMENTATIONS_DIR) + "/";
const std::string kTestData = std::string(TESTDATA_DIR) + "/";
using Json = nlohmann::json;

// The drinks-machine model, as the oracle that judges the traces the tester
// reports: the places, their transitions, and ioco's quiescence.
class DrinksModel {
 public:
  // Follows one step; false when the model does not allow it.
  bool step(StepKind kind, const std::string& event) {
    std::set<int> next;
    if (kind == StepKind::Quiescence) {
      for (int place : places_) {
        if (quiescent(place)) next.insert(place);
      }
    } else {
      for (int place : places_) {
        for (const auto& [gate, target] : kTransitions.at(place)) {
          if (gate == event && is_output(gate) == (kind == StepKind::Output)) next.insert(target);
        }
      }
    }
    if (next.empty()) return false;
    places_ = next;
    return true;
  }

  // The outputs allowed now, quiescence written as "quiescence (Delta)".
  std::set<std::string> allowed_outputs() const {
    std::set<std::string> allowed;
    for (int place : places_) {
      if (quiescent(place)) allowed.insert("quiescence (Delta)");
      for (const auto& [gate, target] : kTransitions.at(place)) {
        if (is_output(gate)) allowed.insert(gate);
      }
    }
    return allowed;
  }

 private:
  static bool is_output(const std::string& gate) { return gate == "LIQ" || gate == "CHOC"; }
  static bool quiescent(int place) {
    for (const auto& [gate, target] : kTransitions.at(place)) {
      if (is_output(gate)) return false;
    }
    return true;
  }

  inline static const std::map<int, std::vector<std::pair<std::string, int>>> kTransitions = {
      {0, {{"SHIL", 3}, {"SHIL", 2}}},
      {1, {{"SHIL", 1}, {"CHOC", 0}, {"LIQ", 0}}},
      {2, {{"SHIL", 1}}},
      {3, {{"SHIL", 3}, {"LIQ", 0}}},
  };
  std::set<int> places_ = {0};
};

struct TraceLine {
  StepKind kind;
  std::string event;
  bool rejected;
};

// The trace as the tester prints it after "Trace (seed N):".
std::vector<TraceLine> printed_trace(const std::string& out) {
  static const std::regex kLine(R"(^ +\d+  (input|output|quiescence) +(\S+).*$)");
  std::vector<TraceLine> trace;
  std::istringstream in(out.substr(out.find("Trace (seed")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) break;
    trace.push_back({*kind_from_name(match[1].str()), match[2].str(),
                     line.find("<- not allowed") != std::string::npos});
  }
  return trace;
}

// The list after "Allowed at step N: ".
std::set<std::string> printed_allowed(const std::string& out) {
  std::set<std::string> allowed;
  const std::size_t at = out.find("Allowed at step ");
  if (at == std::string::npos) return allowed;
  const std::size_t start = out.find(": ", at) + 2;
  std::string list = out.substr(start, out.find('\n', start) - start);
  for (std::size_t from = 0; from <= list.size();) {
    std::size_t comma = list.find(", ", from);
    if (comma == std::string::npos) comma = list.size();
    allowed.insert(list.substr(from, comma - from));
    from = comma + 2;
  }
  return allowed;
}

class TesterProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef __linux__
    // Processes the tester leaves behind become this process's children, so
    // that a test can see them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  }

  void SetUp() override {
    char pattern[] = "/tmp/tester-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }

  std::string file(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }

  // Runs the tester with these arguments, its input empty; then checks that it
  // left no process behind.
  Result run(const std::vector<std::string>& args) {
    std::vector<std::string> words = {kTester};
    words.insert(words.end(), args.begin(), args.end());
    const Result result = run_program(words);
    expect_nothing_left(words);
    return result;
  }

  // Every process that the tester started has ended: what it left behind has
  // become this process's child, and must end within a minute (a hang guard;
  // the tester ends it at once).
  static void expect_nothing_left(const std::vector<std::string>& words) {
#ifdef __linux__
    for (int tries = 0; tries < 6000; ++tries) {
      int status = 0;
      const pid_t done = waitpid(-1, &status, WNOHANG);
      if (done < 0 && errno == ECHILD) return;
      if (done == 0) {
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    std::string shown;
    for (const std::string& word : words) shown += " " + word;
    ADD_FAILURE() << "the tester left processes running, run with:" << shown;
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    for (pid_t pid; children >> pid;) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
#else
    (void)words;
#endif
  }

  // The usual arguments for a run against the built-in model. The machines
  // announce quiescence, so the timeout never runs out in a sound run; it is
  // long so that a slow machine cannot make it run out either.
  std::vector<std::string> test_args(int seed, int steps, const std::string& log,
                                     const std::vector<std::string>& implementation,
                                     int timeout_ms = 60000) {
    std::vector<std::string> args = {"--primer", kPrimer,
                                     "-s",       std::to_string(seed),
                                     "-n",       std::to_string(steps),
                                     "-t",       std::to_string(timeout_ms),
                                     "-i",       "SHIL",
                                     "-o",       "LIQ,CHOC"};
    if (!log.empty()) args.insert(args.end(), {"-l", log});
    args.push_back("--");
    args.insert(args.end(), implementation.begin(), implementation.end());
    return args;
  }

  static RunLog read_log(const std::string& path) {
    std::ifstream in(path);
    return read_run_log(in, path);
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(TesterProgram, TheCorrectMachinePassesForManySeeds) {
  for (int seed = 1; seed <= 25; ++seed) {
    const std::string log = file("pass-" + std::to_string(seed) + ".log");
    const Result result = run(
        test_args(seed, 40, log, {kMachines + "drinks-machine", "--seed", std::to_string(seed)}));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("tester: seed " + std::to_string(seed) + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("PASS after 40 steps"), std::string::npos) << result.out;

    // The logged run is a run of the model, and every step has its superstate.
    const RunLog run_log = read_log(log);
    ASSERT_EQ(run_log.steps.size(), 40u);
    DrinksModel model;
    for (const StepRecord& step : run_log.steps) {
      EXPECT_TRUE(model.step(step.kind, step.event)) << "seed " << seed << " step " << step.step;
      EXPECT_GE(step.superstate.id, 0);
    }
    ASSERT_TRUE(run_log.end);
    EXPECT_EQ(run_log.end->verdict, "pass");
  }
}

class FaultyMachine : public TesterProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(FaultyMachine, FailsForMostSeedsWithARealTraceOfTheModel) {
  int failures = 0;
  for (int seed = 1; seed <= 25; ++seed) {
    const std::string log = file("fail-" + std::to_string(seed) + ".log");
    const Result result =
        run(test_args(seed, 40, log, {kMachines + GetParam(), "--seed", std::to_string(seed)}));
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.out << result.err;
    if (result.status == 0) continue;
    ++failures;

    // Every step but the last is a step of the model; the last one is not, and
    // what the tester says was allowed is what the model allows there.
    const std::vector<TraceLine> trace = printed_trace(result.out);
    ASSERT_FALSE(trace.empty()) << result.out;
    DrinksModel model;
    for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
      EXPECT_FALSE(trace[i].rejected);
      ASSERT_TRUE(model.step(trace[i].kind, trace[i].event)) << "seed " << seed << "\n"
                                                             << result.out;
    }
    EXPECT_TRUE(trace.back().rejected) << result.out;
    EXPECT_NE(trace.back().kind, StepKind::Input);
    EXPECT_EQ(printed_allowed(result.out), model.allowed_outputs()) << result.out;
    EXPECT_FALSE(model.step(trace.back().kind, trace.back().event)) << result.out;
    const std::string cause =
        trace.back().kind == StepKind::Output ? "output not allowed" : "quiescence not allowed";
    EXPECT_NE(
        result.out.find("FAIL at step " + std::to_string(trace.size()) + " (" + cause + "): "),
        std::string::npos)
        << result.out;

    // The log holds the same trace.
    const RunLog run_log = read_log(log);
    ASSERT_EQ(run_log.steps.size(), trace.size());
    for (std::size_t i = 0; i < trace.size(); ++i) {
      EXPECT_EQ(run_log.steps[i].kind, trace[i].kind);
      EXPECT_EQ(run_log.steps[i].event, trace[i].event);
    }
    ASSERT_TRUE(run_log.end);
    EXPECT_EQ(run_log.end->verdict, "fail");
    EXPECT_EQ(run_log.end->cause, cause);
  }
  EXPECT_GE(failures, 20) << GetParam() << " failed for only " << failures << " of 25 seeds";
}

INSTANTIATE_TEST_SUITE_P(Examples, FaultyMachine,
                         ::testing::Values("drinks-machine-early-choc", "drinks-machine-mute"));

TEST_F(TesterProgram, AReplayOfALogRepeatsTheRun) {
  const std::string first = file("first.log");
  const std::string second = file("second.log");
  const std::vector<std::string> mute = {kMachines + "drinks-machine-mute", "--seed", "3"};
  const Result original = run(test_args(3, 40, first, mute));
  ASSERT_EQ(original.status, 1) << original.out << original.err;

  std::vector<std::string> args = {"--primer", kPrimer, "--replay", first, "-l", second, "--"};
  args.insert(args.end(), mute.begin(), mute.end());
  const Result replayed = run(args);
  EXPECT_EQ(replayed.status, 1) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;

  const RunLog a = read_log(first);
  const RunLog b = read_log(second);
  ASSERT_EQ(a.steps.size(), b.steps.size());
  for (std::size_t i = 0; i < a.steps.size(); ++i) {
    EXPECT_EQ(a.steps[i].kind, b.steps[i].kind) << i;
    EXPECT_EQ(a.steps[i].event, b.steps[i].event) << i;
    EXPECT_EQ(a.steps[i].judgement, b.steps[i].judgement) << i;
    EXPECT_EQ(a.steps[i].superstate, b.steps[i].superstate) << i;
  }
  EXPECT_EQ(a.settings.seed, b.settings.seed);
  EXPECT_EQ(a.end->verdict, b.end->verdict);
  EXPECT_EQ(printed_trace(original.out).size(), printed_trace(replayed.out).size());

  // The same inputs given to the correct machine: it passes, and the tester
  // says where it went another way.
  const Result fixed =
      run({"--primer", kPrimer, "--replay", first, "--", kMachines + "drinks-machine"});
  EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
  EXPECT_NE(fixed.out.find("The run differs from the log:"), std::string::npos) << fixed.out;
}

TEST_F(TesterProgram, AReplayRunsWithTheGuidanceItsLogRecords) {
  // A test without -g checks; a replay follows its log whatever the default,
  // and a log made before the log recorded a guidance ran plain random choice.
  const struct {
    std::vector<std::string> options;
    bool drop_guidance;  // as written before logs recorded it
    Guidance logged;
    Guidance replayed;
  } cases[] = {
      {{}, false, Guidance::Check, Guidance::Check},
      {{"-g", "coverage"}, false, Guidance::Coverage, Guidance::Coverage},
      {{"-g", "random"}, true, Guidance::Random, Guidance::Random},
  };
  for (const auto& c : cases) {
    const std::string first = file("guided.log");
    const std::string second = file("replayed.log");
    std::vector<std::string> args = test_args(5, 30, first, {kMachines + "drinks-machine"});
    args.insert(args.begin(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(read_log(first).settings.guidance, c.logged);
    if (c.drop_guidance) {
      std::ifstream in(first);
      std::string start, rest, line;
      std::getline(in, start);
      while (std::getline(in, line)) rest += line + "\n";
      Json record = Json::parse(start);
      record.erase("guidance");
      std::ofstream(first) << record.dump() << "\n" << rest;
    }
    const Result replayed = run(
        {"--primer", kPrimer, "--replay", first, "-l", second, "--", kMachines + "drinks-machine"});
    EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
    EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
        << replayed.out;
    EXPECT_EQ(read_log(second).settings.guidance, c.replayed);
  }
}

TEST_F(TesterProgram, AReplayNeedsTheImplementationNamed) {
  const std::string log = file("run.log");
  ASSERT_EQ(run(test_args(5, 5, log, {kMachines + "drinks-machine"})).status, 0);
  const Result result = run({"--primer", kPrimer, "--replay", log});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("give the implementation's command after --replay " + log +
                            "; the logged run tested: " + kMachines + "drinks-machine"),
            std::string::npos)
      << result.err;
}

TEST_F(TesterProgram, SeesQuiescenceByTheTimeoutWhenTheMachineDoesNotAnnounceIt) {
  const std::string log = file("timeout.log");
  // Without announcements every quiescence is seen by the timeout, and an input
  // waits for one: the timeout is generous so that a slow machine still answers
  // a coin within it.
  const Result result = run(
      test_args(11, 4, log, {kMachines + "drinks-machine", "--seed", "11", "--no-announce"}, 3000));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  int by_timeout = 0;
  for (const StepRecord& step : read_log(log).steps)
    by_timeout += step.source == QuiescenceSource::Timeout;
  EXPECT_GT(by_timeout, 0);
}

TEST_F(TesterProgram, StopsWherePrimerSaysTheTestMayEndWhenAsked) {
  // Without input gates nothing but quiescence can happen at the start.
  const Result result =
      run({"--primer", kPrimer, "-s", "1", "-n", "50", "-t", "60000", "-i", "", "-o", "LIQ,CHOC",
           "--stop-at-eot", "--", kMachines + "drinks-machine"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("PASS after 1 step (primer says the test may end here)"),
            std::string::npos)
      << result.out;
}

TEST_F(TesterProgram, SetUpErrorsEndWithStatusTwoAndAClearMessage) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--primer", "/nonexistent/primer", "-s", "1", "-t", "60000", "-i", "SHIL", "-o", "LIQ,CHOC",
        "--", kMachines + "drinks-machine"},
       "tester: error: cannot start primer '/nonexistent/primer': No such file or directory"},
      {{"--primer", kPrimer, "-s", "1", "-t", "60000", "-i", "SHIL", "-o", "LIQ,CHOC", "--",
        "/nonexistent/machine"},
       "tester: error: cannot start the implementation '/nonexistent/machine': No such file or "
       "directory"},
      {{"--primer", kTestData + "odd_primer.sh", "-s", "1", "-t", "60000", "-i", "SHIL", "-o",
        "LIQ,CHOC", "--", kMachines + "drinks-machine"},
       "tester: error: unexpected answer from primer to C_COVERAGE: \"A_EOT_YES\""},
      {{"--primer", kPrimer, "-s", "1", "-t", "60000", "-i", "SHIL", "-o", "LIQ,CHOC", "-d", "!!",
        "--", kMachines + "drinks-machine"},
       "tester: error: primer reported an error: A_ERROR could not parse delta-event: \"!!\""},
      // A primer that never answers: the wait for it has a limit of one's choice.
      {{"--primer", kTestData + "silent_primer.sh", "--primer-timeout", "1", "-s", "1", "-i",
        "SHIL", "-o", "LIQ,CHOC", "--", kMachines + "drinks-machine"},
       "tester: error: primer did not answer C_COVERAGE within 1 s; a large model may need longer "
       "(see --primer-timeout)"},
      {{"--primer", kPrimer, "-s", "1", "-o", "LIQ,CHOC", "--", kMachines + "drinks-machine"},
       "tester: error: give the input gates with -i and the output gates with -o"},
      {{"-n", "many"}, "tester: the number of steps must be a positive integer, not 'many'"},
  };
  for (const auto& c : cases) {
    const Result result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.message << "\n" << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// An output file the tester cannot write is refused before the first step,
// said once on standard error naming that file: every output is written before
// the test starts (saying it did not end), so a missing folder and a device that
// takes nothing (/dev/full) are both found then.
TEST_F(TesterProgram, AnOutputThatCannotBeWrittenIsRefusedBeforeTheFirstStep) {
  ASSERT_EQ(access("/dev/full", W_OK), 0) << "the test needs /dev/full";
  const std::string missing = dir_ + "/no-such-folder/out";
  const struct {
    std::string option;
    std::string path;
    std::string machine;
    int status;
    std::string error;
  } cases[] = {
      {"--summary", missing, "drinks-machine-early-choc", 2,
       "cannot write the summary " + missing + ": No such file or directory"},
      // Every output is written before the first step (saying the test did
      // not end), so a device that takes nothing stops the test there.
      {"--summary", "/dev/full", "drinks-machine-early-choc", 2,
       "cannot write the summary /dev/full: No space left on device"},
      {"--junit", "/dev/full", "drinks-machine-early-choc", 2,
       "cannot write the report /dev/full: No space left on device"},
      {"--report", "/dev/full", "drinks-machine-early-choc", 2,
       "cannot write the report /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    const std::string context = c.option + " " + c.path + " against " + c.machine;
    const std::string html = file("ok.html");
    const std::string junit = file("ok.xml");
    const std::string summary = file("ok.json");
    std::vector<std::string> args = {c.option, c.path};
    for (const auto& [option, path] :
         {std::pair{"--report", html}, {"--junit", junit}, {"--summary", summary}}) {
      if (option != c.option) args.insert(args.end(), {option, path});
    }
    const std::vector<std::string> tail =
        test_args(7, 60, "", {kMachines + c.machine, "--seed", "4"});
    args.insert(args.end(), tail.begin(), tail.end());
    const Result result = run(args);
    EXPECT_EQ(result.status, c.status) << context << "\n" << result.out << result.err;
    const std::string error = "tester: error: " + c.error + "\n";
    const std::size_t said = result.err.find(error);
    EXPECT_NE(said, std::string::npos) << context << "\n" << result.err;
    EXPECT_EQ(result.err.find(error, said + 1), std::string::npos) << "said twice: " << result.err;
    if (c.status == 2) {
      EXPECT_EQ(result.out.find("step"), std::string::npos) << context << "\n" << result.out;
      continue;
    }
    const bool fails = c.status == 1;
    EXPECT_NE(result.out.find(fails ? "FAIL at step" : "PASS after"), std::string::npos)
        << context << "\n"
        << result.out;
    std::stringstream page, xml;
    page << std::ifstream(html).rdbuf();
    xml << std::ifstream(junit).rdbuf();
    if (c.option != "--report") {
      EXPECT_NE(page.str().find(fails ? "FAIL at step" : "PASS after"), std::string::npos)
          << context;
      EXPECT_EQ(page.str().find("ERROR"), std::string::npos) << context;
    }
    if (c.option != "--junit") {
      EXPECT_NE(xml.str().find(fails ? "<failure " : "failures=\"0\" errors=\"0\""),
                std::string::npos)
          << context << "\n"
          << xml.str();
      EXPECT_EQ(xml.str().find("<error "), std::string::npos) << context << "\n" << xml.str();
    }
    if (c.option != "--summary") {
      std::ifstream in(summary);
      EXPECT_EQ(Json::parse(in, nullptr, false).value("verdict", ""), fails ? "fail" : "pass")
          << context;
    }
  }
}

// A test never writes over what it reads, nor one of its files over another,
// nor into a log another tester is writing: refused before anything is written.
TEST_F(TesterProgram, WritesNoFileOverItsInputsOrOverAnother) {
  const std::string log = file("own.log"), model = file("own.aut"), link = file("own-link.log");
  std::ofstream(log) << "kept\n";
  std::ofstream(model) << "des (0, 1, 2)\n(0, \"SHIL\", 1)\n";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(log, link);
  const std::vector<std::string> test = {"--primer", kPrimer, "-s", "1",
                                         "-i",       "SHIL",  "-o", "LIQ,CHOC"};
  const std::string machine = kMachines + "drinks-machine";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-l", log, "--report", link, "--", machine},
       "will not write the report (--report) over " + link + ": it is also " + log +
           ", the log (-l)"},
      {{"-l", log, "--summary", log, "--", machine},
       "will not write the summary (--summary) over " + log + ": it is also the log (-l)"},
      {{"--report", log, "--junit", link, "--", machine},
       "will not write the JUnit file (--junit) over " + link + ": it is also " + log +
           ", the report (--report)"},
      {{"-m", model, "-l", model, "--", machine},
       "will not write the log (-l) over " + model + ": it is the model (-m)"},
      {{"-l", machine, "--", machine},
       "will not write the log (-l) over " + machine + ": it is the implementation"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = test;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = run(args);
    EXPECT_EQ(result.status, 2) << c.message << "\n" << result.out << result.err;
    EXPECT_NE(result.err.find("tester: error: " + c.message), std::string::npos) << result.err;
  }
  std::ifstream kept(log);
  std::string word;
  kept >> word;
  EXPECT_EQ(word, "kept");
  EXPECT_EQ(std::filesystem::file_size(model), 29u);
  EXPECT_TRUE(std::filesystem::exists(machine));
  // tester report neither.
  const Result report = run({"report", log, "--html", link});
  EXPECT_EQ(report.status, 2);
  EXPECT_NE(report.err.find("will not write the page (--html) over " + link), std::string::npos)
      << report.err;
}

// Implementations written elsewhere: whatever they do once they run is a
// verdict on them, with the trace and a cause, and nothing they started
// outlives the test. After an announced quiescence each of them gets a coin
// (seed 1 asks for it at step 2) and then misbehaves.
TEST_F(TesterProgram, HostileImplementationsGetAVerdictWithACause) {
  const std::string machine = kMachines + "drinks-machine";
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string script;  // run by /bin/sh -c
    int status;
    std::string cause;    // the FAIL line's cause; empty for a pass
    std::string written;  // for a malformed output: the bytes the log must keep
  } cases[] = {
      {"quoted output",
       {},
       "echo Delta; read c; echo '\"LIQ$\"'; cat",
       1,
       "malformed output",
       "\"LIQ$\""},
      {"dropped character",
       {},
       "echo Delta; read c; echo 'LIQ$'; cat",
       1,
       "malformed output",
       "LIQ$"},
      {"UTF-8 letter",
       {},
       "echo Delta; read c; printf 'LIQ\\303\\251\\n'; cat",
       1,
       "malformed output",
       "LIQ\xC3\xA9"},
      {"Latin-1 letter",
       {},
       "echo Delta; read c; printf 'CAF\\351\\n'; cat",
       1,
       "malformed output",
       "CAF\xE9"},
      {"stray underscore", {}, "echo Delta; read c; echo LIQ_; cat", 1, "malformed output", "LIQ_"},
      {"no event", {}, "echo Delta; read c; echo 'LIQ !!'; cat", 1, "malformed output", "LIQ !!"},
      {"empty line", {}, "echo Delta; read c; echo; cat", 1, "malformed output", ""},
      {"tab",
       {},
       "echo Delta; read c; printf 'LIQ\\tsuspension=1\\n'; cat",
       1,
       "malformed output",
       "LIQ\tsuspension=1"},
      {"leading =", {}, "echo Delta; read c; echo =LIQ; cat", 1, "malformed output", "=LIQ"},
      {"crash",
       {},
       "echo Delta; read c; ulimit -c 0; kill -SEGV $$",
       1,
       "crashed with SIGSEGV",
       ""},
      {"exit mid-run", {}, "echo Delta; read c; exit 3", 1, "exited with status 3", ""},
      {"exit 0 mid-run", {}, "echo Delta; read c; exit 0", 1, "exited with status 0", ""},
      // Announces endlessly and never reads its input.
      {"announcement flood",
       {"-H", "1000"},
       "while :; do echo Delta; done",
       1,
       "did not take its input",
       ""},
      // Announces, takes a coin, then says nothing ever again.
      {"hangs after announcing",
       {"-H", "1000"},
       "echo Delta; read c; exec sleep 300",
       1,
       "hung",
       ""},
      // Takes 1.5 s for its first drink, against a timeout of 1 s: it announces,
      // so the silence is no quiescence.
      {"slow once",
       {},
       machine + " --seed 1 | { n=0; while IFS= read -r line; do n=$((n+1)); " +
           "[ $n = 2 ] && sleep 1.5; printf '%s\\n' \"$line\"; done; }",
       0,
       "",
       ""},
      // Takes 1.5 s before its first line: only announcements count.
      {"slow to start",
       {"-q", "announce-only"},
       "sleep 1.5; exec " + machine + " --seed 1",
       0,
       "",
       ""},
      // Leaves a child behind: the tester ends it with the implementation.
      {"leaves a child", {}, "sleep 300 & exec " + machine + " --seed 1", 0, "", ""},
  };
  for (const auto& c : cases) {
    const std::string log = file(std::string("hostile-") + c.name + ".log");
    std::vector<std::string> args = {"--primer", kPrimer, "-s",   "1",  "-n",       "8",  "-t",
                                     "1000",     "-i",    "SHIL", "-o", "LIQ,CHOC", "-l", log};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--", "/bin/sh", "-c", c.script});
    const Result result = run(args);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.out << result.err;
    const RunLog run_log = read_log(log);
    ASSERT_TRUE(run_log.end) << c.name;
    if (c.status == 0) {
      EXPECT_NE(result.out.find("PASS after 8 steps"), std::string::npos) << c.name << result.out;
      continue;
    }
    EXPECT_TRUE(std::regex_search(
        result.out, std::regex("FAIL at step \\d+ \\(" +
                               std::regex_replace(c.cause, std::regex("[()]"), "\\$&") + "\\): ")))
        << c.name << "\n"
        << result.out;
    EXPECT_NE(result.out.find("Trace (seed 1):\n"), std::string::npos) << c.name;
    EXPECT_EQ(run_log.end->verdict, "fail") << c.name;
    EXPECT_EQ(run_log.end->cause, c.cause) << c.name;
    if (c.cause == "malformed output") {
      ASSERT_FALSE(run_log.steps.empty());
      EXPECT_EQ(run_log.steps.back().event, c.written) << c.name;
      EXPECT_EQ(run_log.steps.back().judgement, Judgement::Malformed) << c.name;
    }
  }
}

// A log keeps the bytes the implementation wrote, so that a replay of the same
// implementation finds the same run.
TEST_F(TesterProgram, AReplayOfBytesThatAreNoUtf8FollowsTheLog) {
  const std::string log = file("latin1.log");
  const std::vector<std::string> latin1 = {"/bin/sh", "-c",
                                           "echo Delta; read c; printf 'CAF\\351\\n'; cat"};
  ASSERT_EQ(run(test_args(1, 8, log, latin1)).status, 1);
  std::vector<std::string> args = {"--primer", kPrimer, "--replay", log, "--"};
  args.insert(args.end(), latin1.begin(), latin1.end());
  const Result replayed = run(args);
  EXPECT_EQ(replayed.status, 1) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;
}

TEST_F(TesterProgram, AReplaySaysWhenItRunsAnotherPrimer) {
  const std::string log = file("made.log");
  ASSERT_EQ(run(test_args(5, 5, log, {kMachines + "drinks-machine"})).status, 0);
  EXPECT_EQ(read_log(log).primer->path, kPrimer);

  // The same program with one more byte: another file, as another model would be.
  const std::string other = file("primer-other");
  {
    std::ifstream in(kPrimer, std::ios::binary);
    std::ofstream out(other, std::ios::binary);
    out << in.rdbuf() << '\n';
  }
  chmod(other.c_str(), 0755);
  const Result same =
      run({"--primer", kPrimer, "--replay", log, "--", kMachines + "drinks-machine"});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out.find("another primer"), std::string::npos) << same.out;
  const Result result =
      run({"--primer", other, "--replay", log, "--", kMachines + "drinks-machine"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("tester: note: the log was made with another primer or model: " +
                            kPrimer + " (sha256 "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("this replay runs " + other), std::string::npos) << result.out;
}

// Ctrl-C, a CI's timeout or a closed terminal in the middle of a run: the
// implementation, what it started and primer end with the tester.
TEST_F(TesterProgram, ATerminationSignalEndsTheRunAndEverythingItStarted) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string log = file("signal-" + std::to_string(signal_number) + ".log");
    const std::string report = file("signal.html"), junit = file("signal.xml"),
                      summary = file("signal.json");
    const std::vector<std::string> words = {
        kTester,   "--primer", kPrimer,     "-v",
        "-s",      "1",        "-n",        "100000000",
        "-i",      "SHIL",     "-o",        "LIQ,CHOC",
        "-l",      log,        "--report",  report,
        "--junit", junit,      "--summary", summary,
        "--",      "/bin/sh",  "-c",        "sleep 300 & exec " + kMachines + "drinks-machine"};
    // What an earlier test left there is not left to be taken for this one.
    for (const std::string& stale : {report, junit, summary}) std::ofstream(stale) << "PASS";
    process::SpawnOptions options;
    options.in = process::Redirect::null();
    options.out = process::Redirect::pipe();
    int status = 0;
    {
      process::Child tester(words, options);
      process::LineReader reader(tester.output());
      std::string_view line;
      // Under way once the first steps are printed.
      for (int lines = 0; lines < 10 && reader.read_line(line, 60000) == process::ReadResult::Line;)
        lines += line.find("  input  ") != std::string_view::npos;
      kill(tester.pid(), signal_number);
      while (reader.read_line(line, 60000) == process::ReadResult::Line) {
      }
      status = tester.stop(60000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number)
        << process::describe_wait_status(status);
    expect_nothing_left(words);
    const RunLog run_log = read_log(log);
    ASSERT_TRUE(run_log.end);
    EXPECT_EQ(run_log.end->verdict, "interrupted");
    EXPECT_EQ(run_log.end->cause, "interrupted by " + process::signal_name(signal_number));
    EXPECT_EQ(run_log.end->steps, static_cast<std::int64_t>(run_log.steps.size()));
    for (const std::string& written : {report, junit, summary}) {
      std::ifstream in(written);
      std::ostringstream text;
      text << in.rdbuf();
      EXPECT_NE(text.str().find("did not end"), std::string::npos) << written << ":\n"
                                                                   << text.str();
    }
  }
}

// Tests made of runs, against models read at start and played by model-play.
class Campaigns : public TesterProgram {
 protected:
  // A chain of `length` inputs a from state 0, and from each state of the
  // chain an input b into a sink: covering every b takes a run each, and a
  // random walk reaches the end of the chain once in 2^length runs.
  std::string chain_model(int length) {
    const std::string path = file("chain.aut");
    std::ofstream out(path);
    const int sink = length + 1;
    out << "des (0, " << 2 * length + 1 << ", " << sink + 1 << ")\n";
    for (int state = 0; state < length; ++state)
      out << "(" << state << ", a, " << state + 1 << ")\n";
    for (int state = 0; state <= length; ++state) out << "(" << state << ", b, " << sink << ")\n";
    return path;
  }

  std::vector<std::string> model_args(const std::string& model, int seed, int steps,
                                      const std::vector<std::string>& options,
                                      const std::vector<std::string>& player_options = {}) {
    // These tests count the steps of coverage guidance; one about another
    // guidance gives its own -g, which comes later and wins.
    std::vector<std::string> args = {
        "--primer", kPrimer, "-m", model, "-s", std::to_string(seed), "-n", std::to_string(steps),
        "-i",       "a,b",   "-o", "x",   "-q", "announce-only",     "-g", "coverage"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", MODEL_PLAY_BIN, "-i", "a,b", "-o", "x"});
    args.insert(args.end(), player_options.begin(), player_options.end());
    args.push_back(model);
    return args;
  }

  // The log's lines without the fields that hold times.
  static std::vector<std::string> log_without_times(const std::string& path) {
    static const std::regex kTime(R"(,"time_ms":\d+)");
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(std::regex_replace(line, kTime, ""));
    return lines;
  }

  static Json read_json(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in);
  }
};

TEST_F(Campaigns, GuidanceCoversAChainWithASinkWhereRandomSelectionCannot) {
  const std::string model = chain_model(8);
  // Guidance takes a^k b in run k+1: 9 runs, 45 inputs, 99 steps.
  for (int seed = 1; seed <= 3; ++seed) {
    const Result guided = run(model_args(model, seed, 120, {"-g", "coverage"}));
    ASSERT_EQ(guided.status, 0) << guided.out << guided.err;
    EXPECT_NE(guided.out.find("PASS after 120 steps in "), std::string::npos) << guided.out;
    EXPECT_NE(guided.out.find("transitions 17/17 (100.0%), states 10/10"), std::string::npos)
        << guided.out;
    const Result random = run(model_args(model, seed, 120, {"-g", "random"}));
    ASSERT_EQ(random.status, 0) << random.out << random.err;
    EXPECT_EQ(random.out.find("transitions 17/17"), std::string::npos) << random.out;
  }
}

TEST_F(Campaigns, ARunEndsAtASinkAndTheLogMarksEachRun) {
  const std::string model = chain_model(2);
  const std::string log = file("chain.log");
  const Result result = run(model_args(model, 1, 60, {"-l", log, "--coverage", "100"}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // Runs b, a a b, a b, each begun by the announced quiescence at its start;
  // the goal is reached by the last input.
  EXPECT_NE(result.out.find("PASS after 14 steps (coverage goal reached) in 3 runs, seed 1; "
                            "transitions 5/5 (100.0%), states 4/4\n"),
            std::string::npos)
      << result.out;
  const RunLog run_log = read_log(log);
  ASSERT_EQ(run_log.runs.size(), 3u);
  for (const RunMark& mark : run_log.runs) EXPECT_TRUE(mark.fresh);
  std::vector<std::int64_t> steps_per_run(3);
  for (const StepRecord& step : run_log.steps) {
    ASSERT_GE(step.run, 1);
    ++steps_per_run[step.run - 1];
  }
  EXPECT_EQ(steps_per_run, (std::vector<std::int64_t>{3, 7, 4}));
  ASSERT_TRUE(run_log.end);
  EXPECT_EQ(run_log.end->runs, 3);

  // Coverage records: at the start, where it grew, at the end of each run;
  // after each run that passed, why it ended.
  std::ifstream in(log);
  std::vector<Json> coverage;
  std::vector<std::string> endings;
  for (std::string line; std::getline(in, line);) {
    Json record = Json::parse(line);
    if (record["record"] == "coverage") coverage.push_back(record);
    if (record["record"] == "run_end") endings.push_back(record["how"]);
  }
  EXPECT_EQ(endings,
            (std::vector<std::string>{"nothing uncovered within reach",
                                      "nothing uncovered within reach", "coverage goal reached"}));
  ASSERT_FALSE(coverage.empty());
  EXPECT_EQ(coverage.front()["step"], 0);
  EXPECT_EQ(coverage.back()["step"], 14);
  EXPECT_EQ(coverage.back()["transitions"], 5);
  EXPECT_EQ(coverage.back()["transitions_total"], 5);
  for (std::size_t i = 1; i < coverage.size(); ++i)
    EXPECT_GE(coverage[i]["step"].get<int>(), coverage[i - 1]["step"].get<int>());

  // A replay starts the runs where the log does.
  const std::string again = file("again.log");
  std::vector<std::string> replay = {"--primer",     kPrimer, "--replay", log,  "-l", again, "--",
                                     MODEL_PLAY_BIN, "-i",    "a,b",      "-o", "x",  model};
  const Result replayed = run(replay);
  EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;
  EXPECT_EQ(read_log(again).runs.size(), 3u);
}

// A Mealy machine whose step 3 b should end in the error sink 4; the mutant's
// goes back to 0 with the same output. Covering every transition takes that
// step once, and then nothing uncovered is left in the sink: -g coverage
// restarts, -g check gives an input there, to which the mutant answers ok.
TEST_F(Campaigns, ChecksFindAStepIntoTheErrorSinkThatGoesElsewhere) {
  auto write = [this](const std::string& name, int mutated_target) {
    const std::string path = file(name);
    std::ofstream out(path);
    out << "digraph g {\n__start0 [label=\"\" shape=\"none\"];\n";
    const char* inputs[] = {"a", "b", "r"};
    for (int state = 0; state <= 4; ++state) {
      for (const char* input : inputs) {
        std::string output = "ok";
        int target = state;
        if (state == 4 || input[0] == 'r' || (state == 3 && input[0] == 'b')) {
          output = "err";
          target = state == 3 && input[0] == 'b' ? mutated_target : 4;
        } else if (input[0] == 'a') {
          target = (state + 1) % 4;
        } else {
          target = 0;
        }
        out << "s" << state << " -> s" << target << " [label=\"" << input << "/" << output
            << "\"];\n";
      }
    }
    out << "__start0 -> s0;\n}\n";
    return path;
  };
  const std::string model = write("model.dot", 4);
  const std::string mutant = write("mutant.dot", 0);
  auto test = [&](const std::string& implementation, const char* guidance, int seed) {
    return run({"--primer", kPrimer, "-m", model, "-s", std::to_string(seed), "-n", "100", "-i",
                "In", "-o", "Out", "-q", "announce-only", "-g", guidance, "--", MODEL_PLAY_BIN,
                implementation});
  };
  // Seeds with which -g coverage does not stumble on the fault by luck (with
  // seed 2 it tries the sink's steps right after 3 b).
  for (int seed : {1, 3, 4}) {
    const Result coverage = test(mutant, "coverage", seed);
    EXPECT_EQ(coverage.status, 0) << coverage.out << coverage.err;
    const Result check = test(mutant, "check", seed);
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("output not allowed"), std::string::npos) << check.out;
    const Result itself = test(model, "check", seed);
    EXPECT_EQ(itself.status, 0) << itself.out << itself.err;
  }
  // The checks are counted in the verdict line and the summary of -g check
  // only (the model of engine/checks_test: 16 checks).
  for (const char* guidance : {"check", "coverage"}) {
    const std::string summary = file(std::string(guidance) + ".json");
    const Result result = run({"--primer", kPrimer,         "-m", model,    "-s",        "1",
                               "-n",       "400",           "-i", "In",     "-o",        "Out",
                               "-q",       "announce-only", "-g", guidance, "--summary", summary,
                               "--",       MODEL_PLAY_BIN,  model});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const Json json = read_json(summary);
    if (std::string(guidance) == "check") {
      EXPECT_NE(result.out.find("states 20/20, checks 16/16\n"), std::string::npos) << result.out;
      EXPECT_EQ(json["checks"], Json::array({16, 16})) << json.dump();
    } else {
      EXPECT_EQ(result.out.find("checks"), std::string::npos) << result.out;
      EXPECT_FALSE(json.contains("checks")) << json.dump();
    }
  }
}

TEST_F(Campaigns, TheSeedRepeatsTheWholeTest) {
  const std::string model = chain_model(5);
  const std::string first = file("first.log");
  const std::string second = file("second.log");
  for (const std::string& log : {first, second}) {
    const Result result = run(model_args(model, 7, 300, {"-l", log}, {"--seed", "3"}));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
  }
  EXPECT_GT(read_log(first).runs.size(), 5u);
  EXPECT_EQ(log_without_times(first), log_without_times(second));
}

TEST_F(Campaigns, StopConditions) {
  const std::string model = chain_model(4);
  const struct {
    std::vector<std::string> options;
    std::string verdict;
  } cases[] = {
      {{}, "PASS after 200 steps in "},
      {{"--coverage", "100"}, "PASS after 34 steps (coverage goal reached) in 5 runs"},
      {{"--coverage", "50"}, " (coverage goal reached) in 3 runs"},
      {{"-g", "random", "--run-length", "4"}, "PASS after 200 steps in 5"},
      // The time stops a test whose budget would last for hours.
      {{"-n", "1000000000", "--time", "0.5"}, " (time is up) in "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = model_args(model, 1, 200, c.options);
    const Result result = run(args);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(c.verdict), std::string::npos) << c.verdict << "\n" << result.out;
  }
}

TEST_F(Campaigns, ARunLengthCutsEveryRun) {
  const std::string model = chain_model(6);
  const std::string log = file("cut.log");
  ASSERT_EQ(run(model_args(model, 2, 100, {"-l", log, "--run-length", "4"})).status, 0);
  std::map<std::int64_t, int> steps_per_run;
  for (const StepRecord& step : read_log(log).steps) ++steps_per_run[step.run];
  // A run cut by its length still watches the answer to its last input.
  for (const auto& [run_number, steps] : steps_per_run) EXPECT_LE(steps, 5) << run_number;
  // The report says why each run ended: the last one at the budget.
  const std::string report = file("cut.html");
  ASSERT_EQ(run({"report", log, "--html", report}).status, 0);
  std::ifstream in(report);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("<td class=\"message\">run length of 4 steps</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"message\">step budget spent</td>"), std::string::npos);
}

TEST_F(Campaigns, AResetLineStartsTheRunsAfterTheFirst) {
  const std::string model = chain_model(3);
  const std::string log = file("reset.log");
  const Result result =
      run(model_args(model, 1, 200, {"-l", log, "--reset", "RESET", "--coverage", "100"},
                     {"--reset-line", "RESET"}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("transitions 7/7 (100.0%)"), std::string::npos) << result.out;
  const RunLog run_log = read_log(log);
  ASSERT_EQ(run_log.runs.size(), 4u);
  EXPECT_TRUE(run_log.runs[0].fresh);
  for (std::size_t i = 1; i < run_log.runs.size(); ++i) EXPECT_FALSE(run_log.runs[i].fresh);
  EXPECT_EQ(run_log.settings.reset_line, "RESET");

  std::vector<std::string> replay = {"--primer",     kPrimer, "--replay", log,  "--",
                                     MODEL_PLAY_BIN, "-i",    "a,b",      "-o", "x",
                                     "--reset-line", "RESET", model};
  const Result replayed = run(replay);
  EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;
}

TEST_F(Campaigns, TheSummaryHoldsTheOutcome) {
  const std::string passing = file("pass.json");
  ASSERT_EQ(
      run(model_args(chain_model(2), 1, 60, {"--summary", passing, "--coverage", "100"})).status,
      0);
  const Json pass = read_json(passing);
  EXPECT_EQ(pass["verdict"], "pass");
  EXPECT_EQ(pass["seed"], 1);
  EXPECT_EQ(pass["runs"], 3);
  EXPECT_EQ(pass["steps"], 14);
  EXPECT_EQ(pass["inputs"], 6);
  EXPECT_EQ(pass["coverage"]["states"], Json::array({4, 4}));
  EXPECT_EQ(pass["coverage"]["transitions"], Json::array({5, 5}));
  EXPECT_FALSE(pass.contains("trace"));

  // The built-in model explores itself, so its totals are known too; the
  // failing run's trace is the one reported.
  const std::string failing = file("fail.json");
  std::vector<std::string> args =
      test_args(7, 50, "", {kMachines + "drinks-machine-early-choc", "--seed", "2"});
  args.insert(args.begin(), {"--summary", failing});
  const Result result = run(args);
  ASSERT_EQ(result.status, 1) << result.out << result.err;
  const Json fail = read_json(failing);
  EXPECT_EQ(fail["verdict"], "fail");
  const std::vector<TraceLine> trace = printed_trace(result.out);
  ASSERT_EQ(fail["trace"].size(), trace.size());
  for (std::size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(fail["trace"][i]["kind"], std::string(kind_name(trace[i].kind)));
    EXPECT_EQ(fail["trace"][i]["event"], trace[i].event);
  }
  EXPECT_TRUE(fail["coverage"]["transitions"][1].is_number());
}

TEST_F(Campaigns, ModelOptionsAreCheckedAndRepeated) {
  const Result hidden =
      run({"--primer", kPrimer, "--hide", "a", "-i", "a", "-o", "x", "--", "true"});
  EXPECT_EQ(hidden.status, 2);
  EXPECT_NE(hidden.err.find("--hide names gates of a model given with --model"), std::string::npos)
      << hidden.err;
  // A failure against a model says how to repeat it with the model.
  const std::string model = chain_model(2);
  const Result with_model =
      run({"--primer", kPrimer, "-m", model, "-i", "a,b", "-o", "x", "-s", "1", "-n", "20", "--",
           "/bin/sh", "-c", "echo Delta; read c; echo x; cat"});
  EXPECT_EQ(with_model.status, 1) << with_model.out << with_model.err;
  EXPECT_NE(with_model.out.find("--model " + model), std::string::npos) << with_model.out;
}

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
    const Result replayed = run({"--primer", kPrimer, "--replay", log, "--", MODEL_PLAY_BIN, "-i",
                                 "a,b", "-o", "x", faulty_});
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

// Shards of one test, run one by one here, and their merge.
TEST_F(Campaigns, ShardsShareOutTheTestAndMergeIntoOne) {
  const std::string model = chain_model(3);
  std::vector<std::string> summaries;
  std::set<int> seeds;
  std::int64_t steps = 0;
  for (const std::string shard : {"1/2", "2/2"}) {
    summaries.push_back(file("shard-" + shard.substr(0, 1) + ".json"));
    const Result result =
        run(model_args(model, 5, 41, {"--shard", shard, "--summary", summaries.back()}));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("tester: shard " + shard + " of the test with seed 5"),
              std::string::npos)
        << result.out;
    const Json summary = read_json(summaries.back());
    EXPECT_EQ(summary["shard"], Json::array({shard[0] - '0', 2}));
    EXPECT_EQ(summary["test_seed"], 5);
    EXPECT_EQ(summary["finished"], true);
    EXPECT_TRUE(summary["test"].get<std::string>().starts_with("sha256:"));
    EXPECT_EQ(summary["covered"]["transitions"].size(), summary["coverage"]["transitions"][0]);
    seeds.insert(summary["seed"].get<int>());
    steps += summary["steps"].get<std::int64_t>();
  }
  EXPECT_EQ(seeds.size(), 2u);
  EXPECT_EQ(steps, 41);

  const std::string merged = file("merged.json");
  std::vector<std::string> merge = {"merge"};
  merge.insert(merge.end(), summaries.begin(), summaries.end());
  merge.insert(merge.end(), {"--summary", merged});
  const Result result = run(merge);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(read_json(merged)["verdict"], "pass");
  EXPECT_EQ(read_json(merged)["steps"], 41);
}

// Input a (id 0, part 0 of 2) leads to 1, where b (id 1, part 1) loops. Shard
// 1/2 aims at a; once it is taken, none of its part can be reached any more,
// and the run ends rather than take b, the other shard's. The next run aims at
// the rest.
TEST_F(Campaigns, AShardsRunEndsWhenItsOwnPartIsOutOfReach) {
  // One walk over the model takes a a (into the loop at 1), then, from the
  // initial state again, b b: the first shard's part is a a, the second's b b.
  const std::string model = file("two.aut");
  std::ofstream(model) << "des (0, 4, 3)\n(0, a, 1)\n(1, a, 1)\n(0, b, 2)\n(2, b, 0)\n";
  const std::string log = file("shard.log");
  const Result result = run(model_args(model, 3, 40, {"--shard", "2/2", "-l", log}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::vector<std::string> runs;
  for (const StepRecord& step : read_log(log).steps) {
    if (step.kind != StepKind::Input) continue;
    if (runs.size() < static_cast<std::size_t>(step.run)) runs.resize(step.run);
    runs[step.run - 1] += step.event;
  }
  ASSERT_GE(runs.size(), 2u) << result.out;
  EXPECT_EQ(runs[0], "bb");
  EXPECT_EQ(runs[1], "aa");
}

TEST_F(Campaigns, AFailingShardSaysHowToRepeatItAndFailsTheMerge) {
  const std::string summary = file("shard.json");
  std::vector<std::string> args =
      test_args(7, 60, "", {kMachines + "drinks-machine-early-choc", "--seed", "2"});
  args.insert(args.begin(), {"--shard", "2/3", "--summary", summary});
  const Result result = run(args);
  ASSERT_EQ(result.status, 1) << result.out << result.err;
  const Json fail = read_json(summary);
  EXPECT_EQ(fail["verdict"], "fail");
  EXPECT_EQ(fail["finished"], true);
  EXPECT_FALSE(fail["message"].get<std::string>().empty());
  EXPECT_FALSE(fail["allowed"].empty());
  // The repeat command names the test's seed and budget and the shard.
  const std::vector<std::string> command = fail["command"];
  ASSERT_GE(command.size(), 3u);
  EXPECT_EQ(command[1], "--shard");
  EXPECT_EQ(command[2], "2/3");
  const auto seed = std::find(command.begin(), command.end(), "--seed");
  ASSERT_NE(seed, command.end());
  EXPECT_EQ(seed[1], "7");
  const auto steps = std::find(command.begin(), command.end(), "--steps");
  ASSERT_NE(steps, command.end());
  EXPECT_EQ(steps[1], "60");
  EXPECT_NE(result.out.find("To repeat this run: " + kTester + " --shard 2/3"), std::string::npos)
      << result.out;

  const Result merged = run({"merge", summary});
  EXPECT_EQ(merged.status, 1) << merged.out << merged.err;
}

TEST_F(Campaigns, AShardWithoutAVerdictIsNamedByTheMerge) {
  // The implementation cannot start: the shard ends in an error, and its
  // summary says it did not finish.
  const std::string summary = file("shard.json");
  std::vector<std::string> args = test_args(3, 20, "", {file("no-such-machine")});
  args.insert(args.begin(), {"--shard", "1/2", "--summary", summary});
  const Result result = run(args);
  ASSERT_EQ(result.status, 2) << result.out << result.err;
  const Json error = read_json(summary);
  EXPECT_EQ(error["verdict"], "error");
  EXPECT_EQ(error["finished"], false);
  const Result merged = run({"merge", summary});
  EXPECT_EQ(merged.status, 2) << merged.out << merged.err;
  EXPECT_NE(merged.out.find("INCOMPLETE"), std::string::npos) << merged.out;
}

TEST_F(Campaigns, ShardSetUpErrors) {
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--shard", "1/2", "-n", "10"}, "needs the test's seed: give every shard the same --seed"},
      {{"--shard", "1/4", "-s", "1", "-n", "3"}, "leaves some of the 4 shards without a step"},
      {{"--shard", "1/2", "-s", "1", "--replay", "x.log"}, "leave out --seed, --shard"},
      {{"-j", "2", "--shard", "1/2", "-s", "1"}, "-j runs the shards itself"},
      {{"-j", "2", "--replay", "x.log"}, "-j cannot replay a log"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--primer", kPrimer};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (std::find(c.options.begin(), c.options.end(), "--replay") == c.options.end())
      args.insert(args.end(), {"-i", "SHIL", "-o", "LIQ,CHOC"});
    args.insert(args.end(), {"--", kMachines + "drinks-machine"});
    const Result result = run(args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(Campaigns, JobsRunTheShardsAtOnceAndMergeThem) {
  const std::string summary = file("all.json");
  std::vector<std::string> args = test_args(11, 30, "", {kMachines + "drinks-machine"});
  args.insert(args.begin(), {"-j", "2", "--summary", summary});
  const Result pass = run(args);
  ASSERT_EQ(pass.status, 0) << pass.out << pass.err;
  EXPECT_NE(pass.out.find("--- shard 2/2"), std::string::npos) << pass.out;
  EXPECT_NE(pass.out.find("PASS after 30 steps"), std::string::npos) << pass.out;
  const Json merged = read_json(summary);
  EXPECT_EQ(merged["verdict"], "pass");
  EXPECT_EQ(merged["shards"], 2);
  EXPECT_EQ(read_json(file("all.shard-1-of-2.json"))["shard"], Json::array({1, 2}));
  files_.push_back(file("all.shard-1-of-2.json"));
  files_.push_back(file("all.shard-2-of-2.json"));

  std::vector<std::string> faulty =
      test_args(7, 60, "", {kMachines + "drinks-machine-early-choc", "--seed", "2"});
  faulty.insert(faulty.begin(), {"-j", "3"});
  const Result fail = run(faulty);
  EXPECT_EQ(fail.status, 1) << fail.out << fail.err;
  EXPECT_NE(fail.out.find("FAIL in shard"), std::string::npos) << fail.out;
}

}  // namespace
}  // namespace tester
