/*
 * Runs the whole compiler in process through run_aut2model, with real files in a fresh temporary
 * directory for each test. The fixture writes the input, builds the argument list and keeps the
 * exit status and the diagnostics for the assertions; results are then read back from disk. One
 * parameterized suite covers malformed input, and the plain tests cover a clean run, hidden gates
 * and the command line.
 */
#include "tools/aut2model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class Aut2Model : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable string, and dir_
    // may be taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "aut2model.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    input_ = (dir_ / "spec.aut").string();
    output_ = (dir_ / "model.cpp").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // compiler opens it.
  void write_input(const std::string& text) { std::ofstream(input_, std::ios::binary) << text; }

  // Each run replaces err_, so an assertion on it sees the latest run only.
  int run(std::vector<std::string> args) {
    std::ostringstream err;
    int status = run_aut2model(args, err);
    err_ = err.str();
    return status;
  }

  // The two paths go after the options, input first, because parse_options takes the files by
  // position.
  int compile(const std::string& text, std::vector<std::string> options = {}) {
    write_input(text);
    options.push_back(input_);
    options.push_back(output_);
    return run(options);
  }

  std::string output_text() const { return contents(output_); }

  // The label texts at the end of the table file, each ended by a NUL byte.
  std::string label_texts(std::size_t numbers) const {
    // The caller passes the byte size of the numeric tables; substr throws if the file is shorter,
    // as it is when missing.
    return contents((dir_ / "model.tables").string()).substr(numbers);
  }

  // A file that cannot be opened reads as an empty string.
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
  std::string input_;
  std::string output_;
  std::string err_;
};

// The expected string needs its explicit length, 5 + 2 + 8 = 15, since the NUL bytes inside would
// otherwise end it early. The label "TEA !2" comes out respaced as "TEA ! 2".
TEST_F(Aut2Model, CompilesQuietly) {
  ASSERT_EQ(compile("des (0, 3, 3)\n(0, \"COIN\", 1)\n(1, \"i\", 2)\n(2, \"TEA !2\", 0)\n"), 0)
      << err_;
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "model.tables"));
  // 4 index entries and 3 transitions of 8 bytes, then the labels.
  EXPECT_EQ(label_texts(40), std::string("COIN\0i\0TEA ! 2\0", 15));
}

struct BadFile {
  // Becomes the test name suffix, so it must be unique and alphanumeric.
  const char* name;
  const char* text;
  const char* diagnostic;  // the first line on stderr after the file name
};

class Aut2ModelErrors : public Aut2Model, public testing::WithParamInterface<BadFile> {};

// Every malformed file: one line naming file and line, status 1, and the
// previous output left exactly as it was.
TEST_P(Aut2ModelErrors, ReportsAndGeneratesNothing) {
  std::ofstream(output_) << "previous";
  EXPECT_EQ(compile(GetParam().text), 1);
  EXPECT_EQ(err_, input_ + GetParam().diagnostic + "\n");
  EXPECT_EQ(output_text(), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "model.tables"));
  // Only the input and the old output remain, so no temporary file is left behind either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Aut2ModelErrors,
    testing::Values(
        BadFile{"Empty", "",
                ":1: error: empty file: expected the header 'des (initial, transitions, states)'"},
        BadFile{"BadHeader", "des 0, 0, 1\n",
                ":1: error: bad header: expected '(', found '0, 0, 1' (the header reads "
                "'des (initial, transitions, states)')"},
        BadFile{"CountsDiffer", "des (0, 2, 2)\n(0, a, 1)\n",
                ":2: error: the file ends after 1 transitions, but the header declares 2"},
        BadFile{"StateOutOfRange", "des (0, 1, 2)\n(0, a, 2)\n",
                ":2: error: target state 2 is out of range: the header declares 2 states (0 to 1)"},
        BadFile{"UnterminatedQuote", "des (0, 1, 2)\n(0, \"a !x, 1)\n",
                ":2: error: unterminated quoted label '\"a !x, 1)'"},
        BadFile{"NotAnEvent", "des (0, 2, 2)\n(0, a, 1)\n\n(1, \"a !\", 0)\n",
                ":4: error: label 'a !' is not an event: expected a gate followed by offers, such "
                "as 'G !v ?w', or the function form 'G(v1, v2)'"},
        BadFile{"TrailingGarbage", "des (0, 1, 2)\n(0, a, 1))\n",
                ":2: error: unexpected text after the transition: ')' (a transition reads "
                "'(source, label, target)')"}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// C2 hides c2(x), so gates match without regard to case, and the empty items around zz are
// skipped.
TEST_F(Aut2Model, WarnsOfHiddenGatesThatDoNotOccur) {
  ASSERT_EQ(
      compile("des (0, 2, 2)\n(0, \"c2(x)\", 1)\n(1, s4, 0)\n", {"--hide", "C2,c7", "--hide=,zz,"}),
      0);
  EXPECT_EQ(err_, input_ + ": warning: hidden gate 'c7' does not occur in the file\n" + input_ +
                      ": warning: hidden gate 'zz' does not occur in the file\n");
  // Two states take 3 index entries of 4 bytes and two transitions 16 bytes, so the labels start
  // at 28; the hidden label is stored as i.
  EXPECT_EQ(label_texts(28), std::string("i\0s4\0", 5));
}

TEST_F(Aut2Model, CommandLineMistakes) {
  write_input("des (0, 0, 1)\n");
  EXPECT_EQ(run({input_}), 2);
  EXPECT_EQ(err_,
            "usage: aut2model [--hide GATE[,GATE...]] [--quiet-outputs LIST] [--output-separator "
            "TEXT]\n                 INPUT.aut|INPUT.dot OUTPUT.cpp\n");
  // With no list after it, --hide falls through to the branch for incomplete options.
  EXPECT_EQ(run({"--hide"}), 2);
  EXPECT_EQ(run({"--frob", input_, output_}), 2);
  EXPECT_NE(err_.find("unknown or incomplete option '--frob'"), std::string::npos) << err_;
  // A bad gate name leaves the status at its initial 1, unlike the usage errors, which set 2.
  EXPECT_EQ(run({"--hide", "c2 c3", input_, output_}), 1);
  EXPECT_EQ(err_, "aut2model: --hide: 'c2 c3' is not a gate name\n");
  EXPECT_EQ(run({(dir_ / "none.aut").string(), output_}), 1);
  EXPECT_EQ(err_.rfind("aut2model: cannot open " + (dir_ / "none.aut").string() + ": ", 0), 0u)
      << err_;
  EXPECT_EQ(run({dir_.string(), output_}), 1);  // read as a directory, not as an empty file
  EXPECT_EQ(err_, "aut2model: cannot read " + dir_.string() + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(output_));
  EXPECT_EQ(run({"--help"}), 0);
}

}  // namespace
