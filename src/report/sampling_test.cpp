#include "report/sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace report {
namespace {

std::vector<CoverageSample> rising(std::int64_t count) {
  std::vector<CoverageSample> samples;
  for (std::int64_t step = 1; step <= count; ++step) samples.push_back({step, step / 3, step / 2});
  return samples;
}

std::vector<std::int64_t> steps_of(const std::vector<CoverageSample>& samples) {
  std::vector<std::int64_t> steps;
  for (const CoverageSample& sample : samples) steps.push_back(sample.step);
  return steps;
}

TEST(ThinOut, FewSamplesStayAsTheyAre) {
  const std::vector<CoverageSample> samples = rising(10);
  EXPECT_EQ(steps_of(thin_out(samples, 4)), steps_of(samples));
  EXPECT_TRUE(thin_out({}, 4).empty());
}

TEST(ThinOut, KeepsTheFirstAndLastOfEachColumn) {
  // Steps 1..20 over 3 columns of about 6.3 steps each: columns hold 1-7, 8-13
  // and 14-20.
  EXPECT_EQ(steps_of(thin_out(rising(20), 3)), (std::vector<std::int64_t>{1, 7, 8, 13, 14, 20}));
}

TEST(ThinOut, AMillionSamplesBecomeAFewHundredThatBoundTheRest) {
  const std::vector<CoverageSample> samples = rising(1000000);
  const std::vector<CoverageSample> kept = thin_out(samples, 400);
  ASSERT_LE(kept.size(), 2u * 400 + 2);
  EXPECT_GE(kept.size(), 400u);
  EXPECT_EQ(kept.front().step, 1);
  EXPECT_EQ(kept.back().step, 1000000);
  EXPECT_TRUE(std::is_sorted(
      kept.begin(), kept.end(),
      [](const CoverageSample& a, const CoverageSample& b) { return a.step < b.step; }));
  // No gap between two kept samples is wider than a column: every sample left
  // out lies between two kept ones of its own column.
  for (std::size_t i = 1; i < kept.size(); ++i)
    EXPECT_LE(kept[i].step - kept[i - 1].step, 1000000 / 400 + 1) << i;
}

TEST(ThinOut, SamplesOutOfOrderAreSortedFirst) {
  std::vector<CoverageSample> samples = rising(100000);
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
  samples[500].step = -1000;
  const std::vector<CoverageSample> kept = thin_out(samples, 5);
  EXPECT_LE(kept.size(), 12u);
  EXPECT_EQ(kept.front().step, -1000);
  EXPECT_EQ(kept.back().step, 100000);
}

TEST(ThinOut, SamplesOfOneStepOrNoColumns) {
  std::vector<CoverageSample> same(50, CoverageSample{7, 1, 2});
  EXPECT_EQ(thin_out(same, 10).size(), 2u);
  EXPECT_EQ(steps_of(thin_out(rising(30), 0)), (std::vector<std::int64_t>{1, 30}));
}

}  // namespace
}  // namespace report
