// The tester program with implementations that speak the model's own symbols
// (--io symbols), and the confirmation of a failure by replays (--confirm).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "tester/link/program_run.h"

namespace tester {
namespace {

// Runs the built tester as a child process and judges it by its exit status, its printed text and
// the files it leaves. The fixture gives each test a fresh temporary folder, and its static
// helpers put the tester and `--primer` ahead of a test's own arguments. What follows `--` is the
// implementation under test: a shell script, a sample program or the model player. The tests
// expect status 0 for a pass, 1 for a failure found and 2 for refused options, and look for fixed
// phrases to tell one cause from another.
const std::string kTester = TESTER_BIN;
const std::string kPrimer = PRIMER_BIN;
const std::string kModelPlay = MODEL_PLAY_BIN;
// The folder names end in a slash so that a test can append a bare file name.
const std::string kMachines = std::string(IMPLEMENTATIONS_DIR) + "/";
const std::string kTestData = std::string(TESTDATA_DIR) + "/";
const std::string kSymbolsModel = kTestData + "symbols.dot";
using Json = nlohmann::json;

// A file that cannot be opened gives an empty string, not an error. A check that some text is
// absent would then pass, so it needs a check for present text on the same file beside it.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Symbols : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not a
  // pointer to a literal. A failed ASSERT here keeps the test body from running without a folder.
  void SetUp() override {
    char pattern[] = "/tmp/tester-symbols-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  // The caller's arguments go last, so that a `--` among them still ends the tester's own options
  // and starts the implementation's command.
  static Result run(const std::vector<std::string>& args) {
    std::vector<std::string> words = {kTester, "--primer", kPrimer};
    words.insert(words.end(), args.begin(), args.end());
    return run_program(words);
  }

  // A test of the symbols fixture against a shell script speaking symbols.
  static Result run_script(const std::string& script, const std::vector<std::string>& options) {
    // A fixed seed and step count keep the run repeatable.
    std::vector<std::string> args = {"-m", kSymbolsModel, "--io", "symbols", "-i", "In",
                                     "-o", "Out",         "-s",   "1",       "-n", "20"};
    // The extra options must go in before `--`; after it they would be words of the
    // implementation's command.
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", "/bin/sh", "-c", script});
    return run(args);
  }

  std::string dir_;
};

// Answers the symbols the fixture expects, but "BTLE|BTLE_DATA" to the first
// "ping pong" in s0, where "café" is due.
constexpr const char* kWrongAnswer =
    "echo Delta; while read -r l; do case $l in "
    "'CONNECT(c1)') echo 'c1_ConnectionClosed__Pub(c2,my_topic,bye)'; echo 'a|b';; "
    "'ping pong') echo 'BTLE|BTLE_DATA';; esac; echo Delta; done";

TEST_F(Symbols, SymbolsNeedingEncodingTravelBothWaysAndAreShownAsWritten) {
  // Shrinking is switched off so that the outputs describe the failure as it was first found.
  const Result result = run_script(
      kWrongAnswer, {"-l", file("log"), "--report", file("page.html"), "--junit", file("junit.xml"),
                     "--summary", file("summary.json"), "--no-shrink"});
  // An ASSERT, because the files checked below say nothing useful unless the run ended in a
  // failure.
  ASSERT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_TRUE(has(result.out, "output not allowed")) << result.out;
  EXPECT_TRUE(has(result.out, "BTLE|BTLE_DATA")) << result.out;
  EXPECT_TRUE(has(result.out, "café")) << result.out;          // what was allowed
  EXPECT_TRUE(has(result.out, "--io symbols")) << result.out;  // the repeat command
  for (const char* name : {"log", "page.html", "junit.xml", "summary.json"}) {
    SCOPED_TRACE(name);
    const std::string text = read_file(file(name));
    // Encoded event text is written with "0x", as in the "event text" case of the next test. None
    // of it may show where a user reads symbols.
    EXPECT_FALSE(has(text, "0x")) << text;
    // Also proves that the file was written: the check above would pass on an empty or missing
    // one.
    EXPECT_TRUE(has(text, "BTLE|BTLE_DATA"));
  }
  for (const char* name : {"log", "page.html"}) {
    SCOPED_TRACE(name);
    const std::string text = read_file(file(name));
    EXPECT_TRUE(has(text, "ping pong"));
    EXPECT_TRUE(has(text, "café"));
  }
  const std::string log = read_file(file("log"));
  // The replay below is given no `--io`, so it speaks symbols only if the log carries the mode.
  // The model and the command are given again because a replay does not take them from the log.
  EXPECT_TRUE(has(log, "\"io\":\"symbols\"")) << log;

  // The replay speaks symbols again and fails alike.
  const Result replay =
      run({"--replay", file("log"), "-m", kSymbolsModel, "--", "/bin/sh", "-c", kWrongAnswer});
  EXPECT_EQ(replay.status, 1) << replay.out << replay.err;
  EXPECT_TRUE(has(replay.out, "BTLE|BTLE_DATA")) << replay.out;
}

TEST_F(Symbols, PlayedModelPassesAndAnUnknownSymbolIsMalformed) {
  // Tester and player read the same model, so the 60 steps must meet no disallowed output. The
  // second `--io symbols` stands after `--` and belongs to the player.
  const Result played =
      run({"-m", kSymbolsModel, "--io", "symbols", "-i", "In", "-o", "Out", "-s", "3", "-n", "60",
           "--coverage", "100", "--", kModelPlay, "--io", "symbols", kSymbolsModel});
  EXPECT_EQ(played.status, 0) << played.out << played.err;

  struct Case {
    const char* name;
    const char* script;
    const char* expected;
  };
  // Each script sends the valid "Delta", waits for one input and then writes one bad line. The
  // closing `cat` keeps it running until its input ends, so the bad line is what fails and not an
  // early exit. The first two phrases end in a newline, which pins that no reason follows; the tab
  // case must go on with one.
  const Case cases[] = {
      {"unknown symbol", "echo Delta; read -r l; echo 'no such(symbol)'; cat",
       "wrote \"no such(symbol)\", which is no output symbol of the model\n"},
      {"event text instead of symbol", "echo Delta; read -r l; echo 'Out !0x636166c3a9'; cat",
       "which is no output symbol of the model\n"},
      {"tab", "echo Delta; read -r l; printf 'a\\tb\\n'; cat",
       "which is no output symbol of the model: it holds a tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = run_script(c.script, {"--no-shrink"});
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_TRUE(has(result.out, "(malformed output)")) << result.out;
    EXPECT_TRUE(has(result.out, c.expected)) << result.out;
  }
}

TEST_F(Symbols, OptionsAreChecked) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  // In the cases without `-m` the refusal comes from the options alone; the last one names a model
  // file that does not exist, and its name must appear in the message.
  const Case cases[] = {
      {{"--io", "symbols", "-i", "a", "-o", "x", "--", "true"}, "give the model with --model"},
      {{"--io", "words", "-i", "a", "-o", "x", "--", "true"}, "unknown io mode 'words'"},
      {{"--quiet-outputs", "none", "-i", "a", "-o", "x", "--", "true"}, "give the model too"},
      {{"--confirm", "0", "-i", "a", "-o", "x", "--", "true"}, "confirmations must be"},
      {{"-m", kTestData + "missing.dot", "--io", "symbols", "-i", "In", "-o", "Out", "--", "true"},
       "missing.dot"},
  };
  for (const Case& c : cases) {
    // Calls run and not run_script, which would add the model and the gates whose absence or value
    // is being tested.
    const Result result = run(c.args);
    EXPECT_EQ(result.status, 2) << result.out << result.err;
    EXPECT_TRUE(has(result.out + result.err, c.expected)) << result.out << result.err;
  }
}

TEST_F(Symbols, ReadingOptionsReachPrimerAndTheLog) {
  // asml-m54 joins outputs with "__": read so, its own player passes.
  const std::string model = std::string(LEARNED_DIR) + "/asml-m54.dot";
  // The separator is given twice, once to the tester and once after `--` to the player, since both
  // must split the model's outputs alike.
  const Result result = run({"-m",        model,     "--output-separator",
                             "__",        "--io",    "symbols",
                             "-i",        "In",      "-o",
                             "Out",       "-s",      "2",
                             "-n",        "100",     "-l",
                             file("log"), "--",      kModelPlay,
                             "--io",      "symbols", "--output-separator",
                             "__",        model});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  const std::string log = read_file(file("log"));
  // The log keeps the separators as a list. The replay below leaves the option out for the tester
  // and repeats it only for the player, so its pass rests on this entry.
  EXPECT_TRUE(has(log, "\"output_separators\":[\"__\"]")) << log;
  const Result replay = run({"--replay", file("log"), "-m", model, "--", kModelPlay, "--io",
                             "symbols", "--output-separator", "__", model});
  EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
}

TEST_F(Symbols, ConfirmSaysStableOrFlaky) {
  // `--seed 2` follows `--` and so goes to the machine, not to the tester, whose own seed is 7.
  // All three replays have to fail for the verdict to be stable.
  const Result stable = run({"-s",        "7",
                             "-n",        "50",
                             "-i",        "SHIL",
                             "-o",        "LIQ,CHOC",
                             "--confirm", "3",
                             "--summary", file("stable.json"),
                             "-l",        file("stable.log"),
                             "--junit",   file("stable.xml"),
                             "--",        kMachines + "drinks-machine-early-choc",
                             "--seed",    "2"});
  ASSERT_EQ(stable.status, 1) << stable.out << stable.err;
  // The leading semicolon and the closing newline pin the verdict to the end of its line.
  EXPECT_TRUE(has(stable.out, "; stable 3/3\n")) << stable.out;
  const Json summary = Json::parse(read_file(file("stable.json")));
  // Compares the whole object, so a field added to "confirm" fails this test as well as a changed
  // value.
  EXPECT_EQ(summary["confirm"], Json::parse(R"({"replays":3,"fails":3,"stable":true})"));
  EXPECT_TRUE(has(read_file(file("stable.log")), "\"record\":\"confirm\""));
  EXPECT_TRUE(has(read_file(file("stable.xml")), "stable 3/3"));

  // Fails on every other start: each replay is a fresh start, so 2 of 4 fail;
  // no shorter candidate fails twice in two replays.
  const std::string model = file("ax.aut");
  // The unnamed stream closes at the end of the statement, so the model is complete on disk before
  // the tester starts. Its header gives start state 0, 2 transitions and 2 states: input a leads
  // to state 1 and output x leads back.
  std::ofstream(model) << "des (0, 2, 2)\n(0, a, 1)\n(1, x, 0)\n";
  // The script is handed a path inside this test's fresh folder, so nothing from an earlier test
  // run is there at its first start.
  const Result flaky =
      run({"-m", model, "-s", "1", "-n", "6", "-i", "a", "-o", "x", "--confirm", "4", "--report",
           file("flaky.html"), "--", kTestData + "flaky.sh", file("count")});
  ASSERT_EQ(flaky.status, 1) << flaky.out << flaky.err;
  EXPECT_TRUE(has(flaky.out, "; flaky 2/4\n")) << flaky.out;
  EXPECT_TRUE(has(read_file(file("flaky.html")), "flaky 2/4"));
}

}  // namespace
}  // namespace tester
