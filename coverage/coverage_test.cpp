/*
 * Checks how marks change a table and which summary each one prints. A test fills the table with
 * use_table, calls MarkCov, then compares printed() and the counts left in the blocks.
 * init_coverage is not called, so its opening summary is absent from the expected text.
 */
#include "coverage/coverage.h"

#include <gtest/gtest.h>

#include <string>

#include "coverage/test_streams.h"

namespace coverage {
namespace {

// A run over a given table, its summaries collected in memory.
class Marking : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(out_, nullptr);
    coverage_.out = out_.get();
  }

  void use_table(std::vector<Block> blocks, const std::string& mode) {
    coverage_.mode = parse_mode(mode);
    coverage_.table.blocks = std::move(blocks);
    coverage_.done = 0;
    // MarkCov raises done only when a count leaves 0, so blocks that start covered have to be
    // tallied here.
    for (const Block& block : coverage_.table.blocks) coverage_.done += block.count > 0;
  }
  // Everything printed since the last call.
  std::string printed() {
    const std::string text = testing::contents(out_.get());
    const std::string fresh = text.substr(seen_);
    seen_ = text.size();
    return fresh;
  }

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
  // b starts at 5, so done begins at 1 and marking b prints nothing; a prints once, on going from
  // 0 to 1.
  use_table({{0, "a"}, {5, "b"}}, "I");
  MarkCov(coverage_, "b");
  MarkCov(coverage_, "a");
  MarkCov(coverage_, "a");
  EXPECT_EQ(printed(), "LOG COVERAGE total=2 todo=0 done=2 percent=100.000000 id=a\n");
  EXPECT_EQ(coverage_.table.blocks[0].count, 2);
  EXPECT_EQ(coverage_.table.blocks[1].count, 6);
}

TEST_F(Marking, IncrementalCountStopsAtTheTop) {
  use_table({{2147483646, "a"}}, "I");
  // The first mark reaches 2147483647; the other two must leave it there, as one more increment
  // would overflow a signed integer.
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
  use_table({{0, "a"}}, "DI");
  MarkCov(coverage_, "a");
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(coverage_.table.blocks[0].count, 0);
}

}  // namespace
}  // namespace coverage
