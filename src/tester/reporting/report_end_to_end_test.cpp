// The tester's reports as a user gets them: a failing and a passing test of
// the drinks machines write a page and a JUnit file, "tester report LOG" makes
// the same files from the log, a hand-made log of several runs gives one test
// case per run, and what cannot be written or read is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/junit_reader.h"
#include "tester/link/program_run.h"

namespace tester {
namespace {

using Json = nlohmann::json;

const std::string kTester = TESTER_BIN;
const std::string kPrimer = PRIMER_BIN;
const std::string kMachines = std::string(IMPLEMENTATIONS_DIR) + "/";
const std::string kTestData = std::string(TESTDATA_DIR) + "/";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// Runs the tester; its standard error goes to `err_fd` when one is given.
Result run_tester(const std::vector<std::string>& args, int err_fd = -1) {
  std::vector<std::string> words = {kTester};
  words.insert(words.end(), args.begin(), args.end());
  return run_program(words, err_fd, {{"TERM", "xterm"}, {"COLUMNS", "100"}});
}

void expect_valid_junit(const report::JunitReader& junit) {
  ASSERT_TRUE(junit.parsed()) << junit.text();
  const std::vector<std::string> errors = junit.schema_errors(JUNIT_SCHEMA);
  EXPECT_TRUE(errors.empty()) << errors.front() << "\n" << junit.text();
}

// What was written to standard error before the speed line that ends every
// test ("tester: 1 run in 0.4 s (...)").
std::string without_speed_line(const std::string& text) {
  const std::size_t start = text.rfind("tester: ");
  if (start == std::string::npos || text.find(" runs/s, ", start) == std::string::npos) return text;
  return text.substr(0, start);
}

class TesterReports : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tester-report-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const char* name :
         {"t.log", "t.html", "t.xml", "t.json", "again.html", "again.xml", "m.xml"})
      unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(TesterReports, FailingAndPassingTestsWriteThePageAndTheJunitFileOfTheirLog) {
  struct Case {
    std::string machine;
    int seed;
    int status;
    std::string banner;
    long failures;
  };
  const std::vector<Case> cases = {
      {"drinks-machine-early-choc", 7, 1, "<header class=\"banner fail\">", 1},
      {"drinks-machine", 42, 0, "<header class=\"banner pass\">", 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.machine);
    const Result result = run_tester({"--primer", kPrimer,
                                      "-s",       std::to_string(test.seed),
                                      "-n",       "50",
                                      "-i",       "SHIL",
                                      "-o",       "LIQ,CHOC",
                                      "-l",       path("t.log"),
                                      "--report", path("t.html"),
                                      "--junit",  path("t.xml"),
                                      "--",       kMachines + test.machine,
                                      "--seed",   "2"});
    ASSERT_EQ(result.status, test.status) << result.out << result.err;
    // Standard error is no terminal here: no progress line, only the speed line.
    EXPECT_EQ(without_speed_line(result.err), "");

    const std::string page = read_file(path("t.html"));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find(test.banner), std::string::npos);
    EXPECT_NE(page.find("--seed " + std::to_string(test.seed)), std::string::npos);

    const report::JunitReader junit(read_file(path("t.xml")));
    expect_valid_junit(junit);
    // Named after the implementation's command, without its folder.
    EXPECT_EQ(junit.string("/testsuites/testsuite/@name"), test.machine + " --seed 2");
    EXPECT_EQ(junit.count("//testcase"), 1);
    EXPECT_EQ(junit.string("//testcase/@name"), "run 1 (seed " + std::to_string(test.seed) + ")");
    EXPECT_EQ(junit.count("//testcase/failure"), test.failures);
    EXPECT_EQ(junit.string("//property[@name='seed']/@value"), std::to_string(test.seed));
    // The built-in model has 8 transitions.
    const std::string transitions = junit.string("//property[@name='coverage.transitions']/@value");
    EXPECT_EQ(transitions.substr(transitions.find('/')), "/8");
    if (test.failures > 0) {
      EXPECT_NE(junit.string("//failure/@message").find("the output CHOC"), std::string::npos);
      EXPECT_NE(junit.string("//failure").find("CHOC  <- not allowed"), std::string::npos);
    }

    // The same files again, later, from the log alone.
    const Result again = run_tester(
        {"report", path("t.log"), "--html", path("again.html"), "--junit", path("again.xml")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(path("again.html")), page);
    EXPECT_EQ(read_file(path("again.xml")), junit.text());
  }
}

// A DOT model is shown as the Mealy machine written in it: its states by
// name, its steps "input / output" (also from labels in lines), coverage as
// its steps and states; an .aut model as the transition system it is. The
// test runs until it covers what the model can reach, so the figures are
// those whatever the machine's speed.
TEST_F(TesterReports, DotModelsAreShownAsTheMachinesWrittenInThem) {
  const std::string dot_data = std::string(REPORTING_TESTDATA_DIR) + "/";
  const struct {
    std::string model;
    std::vector<std::string> play;       // how model-play plays it
    std::string figures;                 // the model section's first line
    std::vector<std::string> shown;      // texts of the page
    std::vector<std::string> drawn;      // texts of the drawing, when Graphviz is installed
    std::vector<std::string> not_shown;  // texts the page must not have
    std::string machine;                 // the summary's coverage of the machine, or null
  } cases[] = {
      {dot_data + "turnstile.dot",
       {},
       "<p>A Mealy machine of 3 states, 5 steps. Taken: 4/5 (80.0%); states entered: 2/3 "
       "(66.6%).</p>",
       {"<div class=\"label\">Machine steps</div><div class=\"value\">80.0%</div>"
        "<div class=\"sub\">4 of 5</div>",
        "steps of the machine <span class=\"value\">4/5 (80.0%)</span>"},
       {">locked</text>", ">unlocked</text>", ">jammed</text>", ">coin / unlock &amp; beep</text>",
        ">push / Empty</text>", ">kick / Empty</text>"},
       {"transitions <span", ">Transitions</div>"},
       R"({"states":[2,3],"steps":[4,5]})"},
      {dot_data + "handshake.dot",
       {},
       "<p>A Mealy machine of 2 states, 4 steps. Taken: 4/4 (100.0%); states entered: 2/2 "
       "(100.0%).</p>",
       {},
       {">s0</text>", ">ClientHello / ServerHello / Cer…</text>", ">Finished / Alert</text>",
        ">Close / Alert</text>", ">Ping / Empty</text>"},
       {},
       R"({"states":[2,2],"steps":[4,4]})"},
      {kTestData + "mqtt-symbols.aut",
       {"-i", "In", "-o", "Out"},
       "<p>4 states, 5 transitions. Taken: 5/5 (100.0%); states entered: 4/4 (100.0%).</p>",
       {"<div class=\"label\">Transitions</div>"},
       {">In ! ConnectC2</text>"},
       {"Mealy", "Machine steps"},
       "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    std::vector<std::string> args = {
        "--primer",   kPrimer,        "-m", c.model,       "-i",       "In",
        "-o",         "Out",          "-n", "2000",        "-s",       "3",
        "--coverage", "100",          "-l", path("t.log"), "--report", path("t.html"),
        "--summary",  path("t.json"), "--", MODEL_PLAY_BIN};
    args.insert(args.end(), c.play.begin(), c.play.end());
    args.push_back(c.model);
    const Result result = run_tester(args);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string page = read_file(path("t.html"));
    EXPECT_NE(page.find(c.figures), std::string::npos) << page;
    // The summary keeps primer's counts and adds the machine's.
    const Json summary = Json::parse(read_file(path("t.json")));
    EXPECT_TRUE(summary["coverage"].contains("transitions"));
    EXPECT_EQ(summary.value("machine", Json()).dump(), c.machine);
    for (const std::string& text : c.shown) EXPECT_NE(page.find(text), std::string::npos) << text;
    for (const std::string& text : c.not_shown)
      EXPECT_EQ(page.find(text), std::string::npos) << text;
    if (page.find("Graphviz is not installed") == std::string::npos) {
      for (const std::string& text : c.drawn) EXPECT_NE(page.find(text), std::string::npos) << text;
    }
    // The same page later from the log, the model given again.
    const Result again =
        run_tester({"report", path("t.log"), "--html", path("again.html"), "--model", c.model});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(path("again.html")), page);
    // Without it the model the log names is not opened: a DOT model's page
    // shows what primer explored and says how to see the machine.
    const Result alone = run_tester({"report", path("t.log"), "--html", path("alone.html")});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string shown = read_file(path("alone.html"));
    if (c.machine == "null") {
      EXPECT_EQ(shown, page);
    } else {
      EXPECT_EQ(shown.find("Mealy machine of"), std::string::npos);
      EXPECT_NE(shown.find("tester report LOG --model FILE"), std::string::npos);
    }
  }
}

TEST_F(TesterReports, TheNameOfTheTestIsKeptByItsLogAndMayBeGivenAgain) {
  const struct {
    std::vector<std::string> test_name;    // --name for the test
    std::vector<std::string> report_name;  // --name for tester report
    std::string suite;                     // in the JUnit file tester report writes
  } cases[] = {
      {{}, {}, "example.aut vs drinks-machine"},
      {{"--name", "nightly drinks"}, {}, "nightly drinks"},
      {{"--name", "nightly drinks"}, {"--name", "drinks <again>"}, "drinks <again>"},
      {{}, {"--name=later"}, "later"},
  };
  // The built-in model as a file.
  const std::string model = kTestData + "../../../../examples/models/example.aut";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suite);
    std::vector<std::string> args = {
        "--primer", kPrimer, "-s", "3",        "-n", "10",          "-m",      model,
        "-i",       "SHIL",  "-o", "LIQ,CHOC", "-l", path("t.log"), "--junit", path("t.xml")};
    args.insert(args.end(), c.test_name.begin(), c.test_name.end());
    args.insert(args.end(), {"--", kMachines + "drinks-machine"});
    const Result result = run_tester(args);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const report::JunitReader written(read_file(path("t.xml")));
    EXPECT_EQ(written.string("/testsuites/testsuite/@name"),
              c.test_name.empty() ? "example.aut vs drinks-machine" : c.test_name[1]);

    std::vector<std::string> report = {"report", path("t.log"), "--junit", path("again.xml")};
    report.insert(report.end(), c.report_name.begin(), c.report_name.end());
    ASSERT_EQ(run_tester(report).status, 0);
    const report::JunitReader again(read_file(path("again.xml")));
    expect_valid_junit(again);
    EXPECT_EQ(again.string("/testsuites/testsuite/@name"), c.suite);
    EXPECT_EQ(again.string("//testcase/@classname"), c.suite);
    EXPECT_EQ(again.string("//testcase/@name"), "run 1 (seed 3)");
  }
  const Result empty = run_tester({"report", path("t.log"), "--junit", path("m.xml"), "--name="});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("tester report: the test's name may not be empty"), std::string::npos)
      << empty.err;
}

TEST_F(TesterReports, HandMadeLogOfSeveralRunsGivesOneTestCasePerRun) {
  const Result result =
      run_tester({"report", kTestData + "multi_run.log", "--junit", path("m.xml")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("FAIL at step 2 of run 3 (output not allowed)", 0), 0u) << result.out;
  const report::JunitReader junit(read_file(path("m.xml")));
  expect_valid_junit(junit);
  EXPECT_EQ(junit.count("//testcase"), 3);
  EXPECT_EQ(junit.string("//testcase[3]/@name"), "run 3 (seed 42)");
  EXPECT_EQ(junit.count("//testcase[1]/failure"), 0);
  EXPECT_EQ(junit.count("//testcase[3]/failure"), 1);
  EXPECT_EQ(junit.string("//property[@name='coverage.transitions']/@value"), "4/8");
  EXPECT_EQ(junit.string("//property[@name='runs']/@value"), "3");
}

// A log is a file from elsewhere: the cause and the message it holds reach the
// terminal with their control bytes escaped.
TEST_F(TesterReports, ControlBytesOfALogNeverReachTheTerminal) {
  std::string log = read_file(kTestData + "multi_run.log");
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\"cause\":\"output not allowed\"",
                                            "\"cause\":\"\\u001b[2Jgone\""},
        {"\"message\":\"the implementation",
         "\"message\":\"\\u001b]0;owned\\u0007the implementation"}}) {
    const std::size_t at = log.rfind(from);
    ASSERT_NE(at, std::string::npos) << from;
    log.replace(at, from.size(), to);
  }
  std::ofstream(path("t.log"), std::ios::binary) << log;
  const Result result = run_tester({"report", path("t.log"), "--junit", path("t.xml")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x07'), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(\\x1B[2Jgone): \\x1B]0;owned\\x07the implementation"),
            std::string::npos)
      << result.out;
}

TEST_F(TesterReports, SetUpErrorAfterTheSettingsIsReported) {
  const Result result = run_tester({"--primer", kPrimer, "-s", "3", "-i", "SHIL", "-o", "LIQ,CHOC",
                                    "--junit", path("t.xml"), "--", path("no-such-program")});
  ASSERT_EQ(result.status, 2) << result.out << result.err;
  const report::JunitReader junit(read_file(path("t.xml")));
  expect_valid_junit(junit);
  EXPECT_EQ(junit.count("//error"), 1) << junit.text();
  EXPECT_EQ(junit.string("/testsuites/@errors"), "1");
}

TEST_F(TesterReports, RefusedWithTheCause) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string missing_dir = path("no-such-dir") + "/t.html";
  const std::vector<Case> cases = {
      {"report file that cannot be written",
       {"--primer", kPrimer, "-i", "SHIL", "-o", "LIQ,CHOC", "--report", missing_dir, "--",
        kMachines + "drinks-machine"},
       "tester: error: cannot write the report " + missing_dir + ": No such file or directory\n"},
      {"malformed log",
       {"report", kTestData + "odd_primer.sh", "--html", path("t.html")},
       "tester report: error: " + kTestData + "odd_primer.sh:1: not a JSON value: "},
      {"no output asked for",
       {"report", kTestData + "multi_run.log"},
       "tester report: give --html FILE, --junit FILE or both\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Result result = run_tester(test.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.substr(0, test.message.size()), test.message) << result.err;
  }
  EXPECT_FALSE(exists(path("t.html")));
}

// A pseudo-terminal for the tester's standard error.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int slave() const { return slave_; }
  // Everything written to the terminal so far.
  std::string screen() {
    std::string text;
    char chunk[4096];
    pollfd ready = {master_, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(TesterProgress, ProgressLineOnATerminalOnlyAndNotWithNoProgress) {
  // The machine starts only after 0.4 s, so the first step comes after the
  // progress line's first redraw is due, however fast the machine is.
  const std::vector<std::string> slow_machine = {
      "/bin/sh", "-c", "sleep 0.4; exec \"$0\" \"$@\"", kMachines + "drinks-machine",
      "--seed",  "2"};
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off ? "--no-progress" : "progress");
    Terminal terminal;
    ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
    std::vector<std::string> args = {"--primer", kPrimer, "-s",   "5",  "-n",
                                     "3",        "-i",    "SHIL", "-o", "LIQ,CHOC"};
    if (off) args.push_back("--no-progress");
    args.push_back("--");
    args.insert(args.end(), slow_machine.begin(), slow_machine.end());
    const Result result = run_tester(args, terminal.slave());
    ASSERT_EQ(result.status, 0) << result.out;
    const std::string screen = without_speed_line(terminal.screen());
    if (off) {
      EXPECT_EQ(screen, "");
    } else {
      // Drawn in place and cleared at the end.
      EXPECT_NE(screen.find("/3 steps | 1 run"), std::string::npos) << screen;
      EXPECT_EQ(screen.rfind("\r\x1b[K"), screen.size() - 4) << screen;
    }
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
  }
}

// Ctrl-C while the progress line is drawn: the message takes the line's place
// instead of being written after it.
TEST(TesterProgress, InterruptedWhileDrawnWipesTheLineFirst) {
  Terminal terminal;
  ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
  const std::vector<std::string> words = {kTester,
                                          "--primer",
                                          kPrimer,
                                          "-s",
                                          "5",
                                          "-n",
                                          "100000000",
                                          "-i",
                                          "SHIL",
                                          "-o",
                                          "LIQ,CHOC",
                                          "--",
                                          "/bin/sh",
                                          "-c",
                                          "sleep 0.4; exec \"$0\" \"$@\"",
                                          kMachines + "drinks-machine",
                                          "--seed",
                                          "2"};
  process::SpawnOptions options;
  options.in = process::Redirect::null();
  options.out = process::Redirect::null();
  options.err = process::Redirect::to_fd(terminal.slave());
  process::Child tester(words, options);
  std::string screen;
  // A hang guard only: the line is drawn a quarter of a second after the start.
  for (int tries = 0; tries < 6000 && screen.find(" steps | ") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    screen += terminal.screen();
  }
  ASSERT_NE(screen.find(" steps | "), std::string::npos) << screen;
  kill(tester.pid(), SIGINT);
  const int status = tester.stop(60000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130);
  screen += terminal.screen();
  EXPECT_NE(screen.find("\r\x1b[Ktester: interrupted by SIGINT"), std::string::npos) << screen;
}

}  // namespace
}  // namespace tester
