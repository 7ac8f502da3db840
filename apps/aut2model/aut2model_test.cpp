/*
 * Checks run_aut2model in-process by its exit status, the text it writes to the error stream and
 * the files it leaves behind. The fixture gives a test its own temporary folder with fixed input
 * and output paths; compile() writes the input text, adds the two paths to the options and hands
 * them to run(), which keeps the messages in err_. Another run replaces err_, so messages must be
 * checked before the next run. Two tables drive parameterized tests, one for malformed input files
 * and one for output paths that must be refused.
 */
#include "aut2model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// SetUp makes the folder and TearDown deletes it with its contents, so pipes, folders and models
// left by one test cannot disturb another, even when tests run side by side.
class Aut2Model : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's in place, so the pattern must be a writable
    // string; afterwards it holds the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "aut2model.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    input_ = (dir_ / "spec.aut").string();
    output_ = (dir_ / "model.cpp").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // compiler opens the file. Binary mode keeps the bytes as the test spells them.
  void write_input(const std::string& text) { std::ofstream(input_, std::ios::binary) << text; }

  int run(std::vector<std::string> args) {
    std::ostringstream err;
    int status = run_aut2model(args, err);
    err_ = err.str();
    return status;
  }

  // The paths go after the options, input first, because the compiler takes its first plain word
  // as the input and its second as the output.
  int compile(const std::string& text, std::vector<std::string> options = {}) {
    write_input(text);
    options.push_back(input_);
    options.push_back(output_);
    return run(options);
  }

  std::string output_text() const { return contents(output_); }

  // The label texts at the end of the table file, each ended by a NUL byte.
  std::string label_texts(std::size_t numbers) const {
    // The caller passes the size of the number tables in bytes. A table file shorter than that
    // makes substr throw, which fails the test.
    return contents((dir_ / "model.tables").string()).substr(numbers);
  }

  // A file that cannot be opened gives an empty string, the same as an empty file, so tests that
  // care about the difference also ask whether the file exists.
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

// The 40 bytes skipped are 4 * 4 for the index plus 3 * 8 for the transitions. The expected labels
// need an explicit length, 5 + 2 + 8 = 15, because a plain literal would end at the first NUL.
// "TEA !2" comes back as "TEA ! 2": labels are stored as printed events, not as spelled in the
// input.
TEST_F(Aut2Model, CompilesQuietly) {
  ASSERT_EQ(compile("des (0, 3, 3)\n(0, \"COIN\", 1)\n(1, \"i\", 2)\n(2, \"TEA !2\", 0)\n"), 0)
      << err_;
  EXPECT_EQ(err_, "");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "model.tables"));
  // 4 index entries and 3 transitions of 8 bytes, then the labels.
  EXPECT_EQ(label_texts(40), std::string("COIN\0i\0TEA ! 2\0", 15));
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct BadFile {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of letters
  // and digits.
  const char* name;
  std::string text;
  const char* diagnostic;  // the first line on stderr after the file name
};

class Aut2ModelErrors : public Aut2Model, public testing::WithParamInterface<BadFile> {};

// Every malformed file: one line naming file and line, status 1, and the
// previous output left exactly as it was.
TEST_P(Aut2ModelErrors, ReportsAndGeneratesNothing) {
  // An output from an earlier run, which a failed run must neither truncate nor replace.
  std::ofstream(output_) << "previous";
  EXPECT_EQ(compile(GetParam().text), 1);
  // Compares the whole text, so a second message or a missing line end fails too.
  EXPECT_EQ(err_, input_ + GetParam().diagnostic + "\n");
  EXPECT_EQ(output_text(), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "model.tables"));
  // Just the input and the previous output may be in the folder; a temporary file left behind
  // would make the count 3.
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
        BadFile{"NestedTooDeeply",
                "des (0, 1, 2)\n(0, \"G !a" + repeated(" + a", 5000) + "\", 1)\n",
                ":2: error: label nested too deeply: 'G !a + a + a + a + a + a + a + a + a + a + "
                "a + a + a + a + a...' is printed with more nested applications than primer "
                "reads"},
        BadFile{"TrailingGarbage", "des (0, 1, 2)\n(0, a, 1))\n",
                ":2: error: unexpected text after the transition: ')' (a transition reads "
                "'(source, label, target)')"}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// "C2" hides the label c2(x), so gates match without regard to letter case, and the empty items
// around "zz" are skipped without a warning. Unknown gates are warned about, but the run still
// succeeds.
TEST_F(Aut2Model, WarnsOfHiddenGatesThatDoNotOccur) {
  ASSERT_EQ(
      compile("des (0, 2, 2)\n(0, \"c2(x)\", 1)\n(1, s4, 0)\n", {"--hide", "C2,c7", "--hide=,zz,"}),
      0);
  EXPECT_EQ(err_, input_ + ": warning: hidden gate 'c7' does not occur in the file\n" + input_ +
                      ": warning: hidden gate 'zz' does not occur in the file\n");
  // Two states need 3 index entries of 4 bytes and two transitions take 2 * 8, so the labels start
  // at 28. The hidden label is stored as "i".
  EXPECT_EQ(label_texts(28), std::string("i\0s4\0", 5));
}

// Paths where the generated files must not go. Nothing may be written or
// replaced, not even the table file beside a refused source.
struct RefusedOutput {
  const char* name;
  const char* input;   // within the test's folder; created with a valid model
  const char* output;  // within the test's folder
  const char* made;    // what to create at a path before the run ("" for nothing)
  // Says what is created at `made` before the run; with kNothing, `made` is not used.
  enum { kNothing, kDirectory, kPipe } kind;
  const char* message;  // after "aut2model: will not write over DIR/"
};

class Aut2ModelRefusedOutputs : public Aut2Model,
                                public testing::WithParamInterface<RefusedOutput> {};

TEST_P(Aut2ModelRefusedOutputs, LeaveEverythingAsItWas) {
  const RefusedOutput& c = GetParam();
  const std::string model = "des (0, 1, 2)\n(0, a, 1)\n";
  std::ofstream(dir_ / c.input, std::ios::binary) << model;
  if (c.kind == RefusedOutput::kDirectory) std::filesystem::create_directory(dir_ / c.made);
  if (c.kind == RefusedOutput::kPipe) {
    ASSERT_EQ(mkfifo((dir_ / c.made).c_str(), 0600), 0);
  }
  // Taken after the input and the obstacle exist, so a difference from the second listing is the
  // compiler's doing.
  std::vector<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    before.push_back(entry.path().filename().string());
  }

  EXPECT_EQ(run({(dir_ / c.input).string(), (dir_ / c.output).string()}), 1);
  // Joining paths does not normalize them, so "./same.aut" keeps its "./" and the message must
  // show the path as it was given.
  EXPECT_EQ(err_, "aut2model: will not write over " + (dir_ / c.message).string() + "\n");
  std::vector<std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    after.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so both lists are sorted before they are compared.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(contents((dir_ / c.input).string()), model);
  // The list of names would look the same if a regular file had taken the pipe's place, so the
  // type is checked as well.
  if (c.kind == RefusedOutput::kPipe) {
    struct stat pipe;
    ASSERT_EQ(stat((dir_ / c.made).c_str(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
  }
}

// The first three rows are caught by overwrites_input, which compares device and inode and so sees
// through another spelling of the path; it also covers m.tables, derived from m.cpp. The other
// rows pass that check and are refused once the model is loaded, when write_model is called.
INSTANTIATE_TEST_SUITE_P(
    Table, Aut2ModelRefusedOutputs,
    testing::Values(RefusedOutput{"InputItself", "same.aut", "same.aut", "",
                                  RefusedOutput::kNothing, "same.aut: it is the input file"},
                    RefusedOutput{"InputByAnotherPath", "same.aut", "./same.aut", "",
                                  RefusedOutput::kNothing, "./same.aut: it is the input file"},
                    RefusedOutput{"InputAsTheTables", "m.tables", "m.cpp", "",
                                  RefusedOutput::kNothing, "m.tables: it is the input file"},
                    RefusedOutput{"Directory", "spec.aut", "out", "out", RefusedOutput::kDirectory,
                                  "out: it is a directory"},
                    RefusedOutput{"TablesAreADirectory", "spec.aut", "m.cpp", "m.tables",
                                  RefusedOutput::kDirectory, "m.tables: it is a directory"},
                    RefusedOutput{"Pipe", "spec.aut", "m.cpp", "m.cpp", RefusedOutput::kPipe,
                                  "m.cpp: it is not a regular file"}),
    [](const testing::TestParamInfo<RefusedOutput>& info) { return info.param.name; });

// The name's literal is split after \xE9 because a hex escape takes in as many hex digits as
// follow, and the "d" would become part of it.
TEST_F(Aut2Model, MessagesShowNoRawBytes) {
  // A file name with a line end and a byte that is not UTF-8: the message stays
  // one line of valid text; well-formed UTF-8 is shown as it is.
  const std::string name =
      "b\xE9"
      "d\nn\xC3\xA9.aut";
  std::ofstream(dir_ / name, std::ios::binary) << "des (0, 1, 2)\n(0, \"G !\xFF\", 1)\n";
  EXPECT_EQ(run({(dir_ / name).string(), output_}), 1);
  // The stray byte and the line end appear as \xE9 and \x0A, while the two bytes of the
  // well-formed character pass unchanged.
  EXPECT_EQ(err_, (dir_ / "b\\xE9d\\x0An\xC3\xA9.aut").string() +
                      ":2: error: label 'G !\\xFF' is not an event: it holds a byte above 0x7F "
                      "(only ASCII is read), which events cannot contain\n");
}

TEST_F(Aut2Model, WarnsOfALabelThatIsTheDefaultSuspensionEvent) {
  // Only the very event: offers make another event, and a hidden gate is no event.
  ASSERT_EQ(compile("des (0, 3, 2)\n(0, delta, 1)\n(1, \"DELTA\", 0)\n(1, \"Delta !1\", 0)\n"), 0);
  // "delta" and "DELTA" differ only in case and give a single warning, in the spelling that came
  // first.
  EXPECT_EQ(err_, input_ +
                      ": warning: label 'delta' is also primer's default suspension event: unless "
                      "primer is started with -d naming another event, the model's steps on it are "
                      "taken as quiescence\n");
  // Hiding turns the label into "i" before the labels are checked, so nothing is left to warn
  // about.
  ASSERT_EQ(compile("des (0, 1, 2)\n(0, Delta, 1)\n", {"--hide", "delta"}), 0);
  EXPECT_EQ(err_, "");
}

TEST_F(Aut2Model, CommandLineMistakes) {
  // A valid model with one state and no transitions, so the failures below come from the command
  // line and not from the input.
  write_input("des (0, 0, 1)\n");
  EXPECT_EQ(run({input_}), 2);
  EXPECT_EQ(err_,
            "usage: aut2model [--hide GATE[,GATE...]] [--quiet-outputs LIST] [--output-separator "
            "TEXT]\n                 INPUT.aut|INPUT.dot OUTPUT.cpp\n");
  EXPECT_EQ(run({"--hide"}), 2);
  EXPECT_EQ(run({"--frob", input_, output_}), 2);
  EXPECT_NE(err_.find("unknown or incomplete option '--frob'"), std::string::npos) << err_;
  // A malformed value is status 1, not 2: the parser names no bad word for it, so parse_options
  // prints the error without the usage text and leaves the status at 1.
  EXPECT_EQ(run({"--hide", "c2 c3", input_, output_}), 1);
  EXPECT_EQ(err_, "aut2model: --hide: 'c2 c3' is not a gate name\n");
  // Only the start of the message is compared, since the rest is the system's own error text.
  EXPECT_EQ(run({(dir_ / "none.aut").string(), output_}), 1);
  EXPECT_EQ(err_.rfind("aut2model: cannot open " + (dir_ / "none.aut").string() + ": ", 0), 0u)
      << err_;
  EXPECT_EQ(run({dir_.string(), output_}), 1);  // read as a directory, not as an empty file
  EXPECT_EQ(err_, "aut2model: cannot read " + dir_.string() + ": Is a directory\n");
  EXPECT_FALSE(std::filesystem::exists(output_));
  // A pipe is refused, not waited on.
  const std::string pipe = (dir_ / "pipe.aut").string();
  // Nobody has the pipe open for writing, so a plain blocking open would hang the test here.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(run({pipe, output_}), 1);
  EXPECT_EQ(err_,
            "aut2model: " + pipe + ": cannot read the file: it is a pipe, not a model file\n");
  EXPECT_FALSE(std::filesystem::exists(output_));
  EXPECT_EQ(run({"--help"}), 0);
}

}  // namespace
