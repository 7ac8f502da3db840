/*
 * Tests marking blocks as covered and writing the marks back to the data file. The Marking tests
 * put a table straight into a Coverage, then compare the summary lines printed and the counts left
 * behind. The WriteBack tests go through init_coverage, MarkCov and done_coverage with a real
 * file, which is rewritten or removed after the last mark, so the result shows whether marks land
 * on the file's later contents. The final test puts a pipe in the file's place and expects an
 * error.
 */
#include "coverage/coverage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "coverage/test_streams.h"

namespace coverage {
namespace {

// A run over a given table, its summaries collected in memory.
class Marking : public ::testing::Test {
 protected:
  void SetUp() override {
    // std::tmpfile returns null when it cannot create a file; a fatal failure here keeps the test
    // body from running without a stream.
    ASSERT_NE(out_, nullptr);
    coverage_.out = out_.get();
  }

  // Sets the fields that must agree with each other: one zero mark per block, and done as the
  // number of blocks with a count above zero. For {0, "a"} and {5, "b"} that is two marks and done
  // 1.
  void use_table(std::vector<Block> blocks, const std::string& mode) {
    coverage_.mode = parse_mode(mode);
    // Sized before the blocks are moved away on the next line.
    coverage_.marks.assign(blocks.size(), 0);
    coverage_.table.blocks = std::move(blocks);
    coverage_.done = 0;
    for (const Block& block : coverage_.table.blocks) coverage_.done += block.count > 0;
  }
  // Everything printed since the last call.
  std::string printed() {
    // Reading to the end leaves the position there, so the next summary is appended; seen_ cuts
    // off what earlier calls returned.
    const std::string text = testing::contents(out_.get());
    const std::string fresh = text.substr(seen_);
    seen_ = text.size();
    return fresh;
  }

  // Owns the stream that coverage_.out points to; declared first, so it is closed after coverage_
  // is destroyed.
  testing::File out_{std::tmpfile()};
  std::size_t seen_ = 0;
  Coverage coverage_;
};

TEST_F(Marking, FirstMarkCoversRepeatsAreReported) {
  use_table({{0, "a"}, {0, "b"}}, "");
  MarkCov(coverage_, "b");
  MarkCov(coverage_, "b");
  EXPECT_EQ(printed(),
            "LOG COVERAGE total=2 todo=1 done=1 percent=50.000000 id=b\n"
            "LOG COVERAGE total=2 todo=1 done=1 percent=50.000000 id=b\n");
  EXPECT_EQ(coverage_.table.blocks[1].count, 1);
}

TEST_F(Marking, IncrementalCountsRepeatsSilently) {
  use_table({{0, "a"}, {5, "b"}}, "I");
  // b starts at 5 and is already covered, so this mark only raises it to 6. The first mark of a
  // prints the single line, the second is silent.
  MarkCov(coverage_, "b");
  MarkCov(coverage_, "a");
  MarkCov(coverage_, "a");
  EXPECT_EQ(printed(), "LOG COVERAGE total=2 todo=0 done=2 percent=100.000000 id=a\n");
  EXPECT_EQ(coverage_.table.blocks[0].count, 2);
  EXPECT_EQ(coverage_.table.blocks[1].count, 6);
}

TEST_F(Marking, IncrementalCountStopsAtTheTop) {
  use_table({{2147483646, "a"}}, "I");
  // The first mark reaches the 32-bit maximum, and the other two must leave it there instead of
  // overflowing.
  for (int i = 0; i < 3; ++i) MarkCov(coverage_, "a");
  EXPECT_EQ(coverage_.table.blocks[0].count, 2147483647);
}

TEST_F(Marking, UnknownNamesAndEmptyTablesChangeNothing) {
  use_table({{0, "a"}, {0, "c"}}, "");
  MarkCov(coverage_, "b");
  MarkCov(coverage_, "");
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(coverage_.done, 0);

  use_table({}, "");
  MarkCov(coverage_, "a");
  EXPECT_EQ(printed(), "");
}

TEST_F(Marking, ModeDMarksNothing) {
  // D wins over I: the mark is neither counted nor reported.
  use_table({{0, "a"}}, "DI");
  MarkCov(coverage_, "a");
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(coverage_.table.blocks[0].count, 0);
}

// ---- Write-back onto what the file holds by then ----

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

// A run loads the file, another run changes it, then the first writes back.
struct Meanwhile {
  const char* name;
  const char* mode;
  std::string loaded;
  std::vector<std::string> marks;
  std::optional<std::string> meanwhile;  // none: the file is removed
  std::string written;
};

// Names the case: gtest would otherwise print the bytes of the whole object,
// padding and unused storage included.
void PrintTo(const Meanwhile& meanwhile, std::ostream* out) {
  *out << meanwhile.name;
}

class WriteBack : public ::testing::TestWithParam<Meanwhile> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the directory's name.
    std::string pattern = (fs::temp_directory_path() / "coverage-merge-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(WriteBack, AppliesTheMarksToTheFileAsItIsThen) {
  const Meanwhile& c = GetParam();
  const fs::path data = dir_ / "cov.dat";
  write_file(data, c.loaded);
  testing::File out(std::tmpfile());
  Coverage coverage;
  coverage.out = out.get();
  ASSERT_TRUE(init_coverage(coverage, Settings{c.mode, data.string()}));
  for (const std::string& mark : c.marks) MarkCov(coverage, mark);
  if (c.meanwhile) {
    write_file(data, *c.meanwhile);
  } else {
    // With no file left, the result has to come from the loaded table: b 5 and one mark give b 6.
    fs::remove(data);
  }
  EXPECT_EQ(done_coverage(coverage), std::nullopt);
  EXPECT_EQ(read_file(data), c.written);
}

// Without I, a block that is covered by then keeps its count, so b 7 stays 7. With I, marks are
// added to the later count: b 2 marked twice gives b 4. In BlocksAddedAndRemoved the mark of a is
// dropped with its block, c goes from 1 to 3, and the later file's order and its new block d are
// kept. The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteBack,
    ::testing::Values(
        Meanwhile{"Unchanged", "C", "a 0\nb 0\n", {"b", "b"}, "a 0\nb 0\n", "a 0\nb 1\n"},
        Meanwhile{"OtherBlockCovered", "C", "a 0\nb 0\n", {"b"}, "a 1\nb 0\n", "a 1\nb 1\n"},
        Meanwhile{"SameBlockCovered", "C", "a 0\nb 0\n", {"b"}, "a 0\nb 7\n", "a 0\nb 7\n"},
        Meanwhile{
            "IncrementalAdds", "CI", "a 0\nb 0\n", {"b", "a", "b"}, "a 4\nb 2\n", "a 5\nb 4\n"},
        Meanwhile{"IncrementalStopsAtTheTop",
                  "CI",
                  "a 0\n",
                  {"a", "a", "a"},
                  "a 2147483646\n",
                  "a 2147483647\n"},
        Meanwhile{"BlocksAddedAndRemoved",
                  "CI",
                  "a 0\nb 0\nc 0\n",
                  {"a", "c", "c"},
                  "c 1\nb 0\nd 3\n",
                  "c 3\nb 0\nd 3\n"},
        Meanwhile{"FileRemoved", "CI", "a 0\nb 5\n", {"b"}, std::nullopt, "a 0\nb 6\n"}),
    [](const ::testing::TestParamInfo<Meanwhile>& info) { return info.param.name; });

TEST(WriteBackRefusals, ADataFileReplacedByAPipeIsLeftAlone) {
  std::string pattern = (fs::temp_directory_path() / "coverage-pipe-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path data = fs::path(pattern) / "cov.dat";
  write_file(data, "a 0\n");
  testing::File out(std::tmpfile());
  Coverage coverage;
  coverage.out = out.get();
  ASSERT_TRUE(init_coverage(coverage, Settings{"C", data.string()}));
  MarkCov(coverage, "a");
  fs::remove(data);
  // Nothing writes to this pipe, so a write-back that opened it for reading in blocking mode would
  // hang here.
  ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0);
  EXPECT_EQ(done_coverage(coverage), "data file is not a regular file");
  EXPECT_TRUE(fs::is_fifo(data));
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace coverage
