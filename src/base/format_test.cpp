/*
 * Pins the exact text of each formatter, mostly at the values where its form changes or its input
 * is out of range. Expected strings show which functions cut and which round, so a change of
 * either breaks a case here.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace report {
namespace {

TEST(Format, Thousands) {
  EXPECT_EQ(thousands(0), "0");
  EXPECT_EQ(thousands(999), "999");
  EXPECT_EQ(thousands(1000), "1,000");
  EXPECT_EQ(thousands(1234567), "1,234,567");
  EXPECT_EQ(thousands(-1234), "-1,234");
  // The least value has no positive counterpart in 64 bits, so this fails if the digits are taken
  // from a negated value.
  EXPECT_EQ(thousands(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
}

TEST(Format, Durations) {
  EXPECT_EQ(duration(0), "0.00 s");
  EXPECT_EQ(duration(0.427), "0.42 s");
  EXPECT_EQ(duration(12.36), "12.3 s");
  EXPECT_EQ(duration(185), "3m 05s");
  EXPECT_EQ(duration(7385), "2h 03m");
  EXPECT_EQ(duration(-1), "0.00 s");
  EXPECT_EQ(duration(std::numeric_limits<double>::quiet_NaN()), "0.00 s");
  EXPECT_EQ(duration(std::numeric_limits<double>::infinity()), "0.00 s");
  // Capped at 1e12 s: 277777777 whole hours leave 2800 s, which is 46 whole minutes.
  EXPECT_EQ(duration(1e300), "277777777h 46m");  // 30,000 years at most
}

TEST(Format, Rates) {
  EXPECT_EQ(rate(100, 0), "–");
  EXPECT_EQ(rate(0, 2), "0");
  EXPECT_EQ(rate(42104, 10), "4,210");
  // 12.54 per second lies between 10 and 100, hence one decimal.
  EXPECT_EQ(rate(1254, 100), "12.5");
  EXPECT_EQ(rate(314, 1000), "0.31");
}

TEST(Format, PercentNeverRoundsUpToAll) {
  EXPECT_EQ(percent(1534, 1546), "99.2%");
  EXPECT_EQ(percent(1545, 1546), "99.9%");
  // 999.999 tenths are cut to 999; rounding would give 100.0%.
  EXPECT_EQ(percent(999999, 1000000), "99.9%");
  EXPECT_EQ(percent(1546, 1546), "100.0%");
  EXPECT_EQ(percent(0, 10), "0.0%");
  EXPECT_EQ(percent(1, 3000), "<0.1%");
  EXPECT_EQ(percent(1, 1000), "0.1%");
  EXPECT_EQ(percent(3, 0), "");
  EXPECT_EQ(coverage_text(188, 188), "188/188 (100.0%)");
  EXPECT_EQ(coverage_text(1534, std::nullopt), "1,534");
}

TEST(Format, DecimalSeconds) {
  EXPECT_EQ(decimal_seconds(0), "0");
  EXPECT_EQ(decimal_seconds(0.0123), "0.012");
  EXPECT_EQ(decimal_seconds(1234.5), "1234.5");
  EXPECT_EQ(decimal_seconds(3), "3");
  EXPECT_EQ(decimal_seconds(-2), "0");
}

}  // namespace
}  // namespace report
