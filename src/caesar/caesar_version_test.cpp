/*
 * Checks that the version check returns for ranges holding 2.3 and otherwise ends the program with
 * status 1 and a report on stderr.
 */
#include <gtest/gtest.h>

#include "caesar/caesar_table.h"

namespace {

TEST(CheckVersion, AcceptsARangeHoldingTheKitVersion) {
  CAESAR_CHECK_VERSION(2.3, 2.3);
  CAESAR_CHECK_VERSION(1.0, 3.0);
  CAESAR_CHECK_VERSION(2.3, 9.9);
}

TEST(CheckVersionDeathTest, RejectsARangeWithoutTheKitVersion) {
  const struct {
    double lowest;
    double highest;
    const char* report;
  } cases[] = {
      {2.4, 3.0, "accepts versions 2.4 to 3 only"},
      {1.0, 2.2, "accepts versions 1 to 2.2 only"},
      {3.0, 1.0, "accepts versions 3 to 1 only"},
  };
  // The reversed range 3 to 1 holds no version, so it is rejected too; %g prints 3.0 as 3.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        CAESAR_CHECK_VERSION(c.lowest, c.highest), ::testing::ExitedWithCode(1),
        std::string("^caesar kit: version mismatch: this kit has version 2.3, .*") + c.report);
  }
}

}  // namespace
