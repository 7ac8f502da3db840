/*
 * Checks the exact text of the summary line by writing it to a temporary stream and reading it
 * back. One test covers the numbers, the other the optional block name.
 */
#include "coverage/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coverage/test_streams.h"

namespace coverage {
namespace {

// A null block_name asks for the line without its id part. The temporary file is closed on return.
std::string summary_line(std::int64_t total, std::int64_t done, const std::string* block_name) {
  testing::File out(std::tmpfile());
  write_summary(out.get(), total, done, block_name);
  return testing::contents(out.get());
}

TEST(SummaryLine, SinglePrecisionPercent) {
  struct SummaryCase {
    std::int64_t total, done;
    std::string expected;
  };
  // The expected digits depend on float arithmetic: 1 of 3 gives 33.333332, where double would
  // give 33.333333. In the last case done * 100 is 3000000000, above the 32-bit maximum of
  // 2147483647, so the product needs 64 bits.
  const std::vector<SummaryCase> cases = {
      {4, 0, "LOG COVERAGE total=4 todo=4 done=0 percent=0.000000\n"},
      {4, 1, "LOG COVERAGE total=4 todo=3 done=1 percent=25.000000\n"},
      {3, 1, "LOG COVERAGE total=3 todo=2 done=1 percent=33.333332\n"},
      {3, 2, "LOG COVERAGE total=3 todo=1 done=2 percent=66.666664\n"},
      {7, 3, "LOG COVERAGE total=7 todo=4 done=3 percent=42.857143\n"},
      {3, 3, "LOG COVERAGE total=3 todo=0 done=3 percent=100.000000\n"},
      {6000, 1, "LOG COVERAGE total=6000 todo=5999 done=1 percent=0.016667\n"},
      // No block at all: nothing is covered, and the percent stays a number.
      {0, 0, "LOG COVERAGE total=0 todo=0 done=0 percent=0.000000\n"},
      // Beyond the 32-bit range of done * 100.
      {40000000, 30000000,
       "LOG COVERAGE total=40000000 todo=10000000 done=30000000 "
       "percent=75.000000\n"},
  };
  for (const SummaryCase& c : cases) {
    EXPECT_EQ(summary_line(c.total, c.done, nullptr), c.expected);
  }
}

TEST(SummaryLine, NamesTheBlock) {
  const std::string name = "blk_a";
  EXPECT_EQ(summary_line(4, 1, &name),
            "LOG COVERAGE total=4 todo=3 done=1 percent=25.000000 id=blk_a\n");
  // A name this long must come out whole, which a small fixed-size line buffer would not manage.
  const std::string long_name(3000, 'z');
  EXPECT_EQ(summary_line(1, 1, &long_name),
            "LOG COVERAGE total=1 todo=0 done=1 percent=100.000000 id=" + long_name + "\n");
}

}  // namespace
}  // namespace coverage
