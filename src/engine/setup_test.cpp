#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using SetupTest = EngineTest;

TEST_F(SetupTest, SeedZeroIsChosenFromTheClockAndShown) {
  long before = static_cast<long>(time(nullptr));
  std::string out = start({{0, "a", 0}}, "a", "x", "ioco", 0);
  long after = static_cast<long>(time(nullptr));
  std::smatch match;
  ASSERT_TRUE(std::regex_match(out, match, std::regex("seed chosen (-?[0-9]+)\n"))) << out;
  long seed = std::stol(match[1]);
  EXPECT_GE(seed, static_cast<long>(static_cast<int>(before)));
  EXPECT_LE(seed, static_cast<long>(static_cast<int>(after)));
}

TEST_F(SetupTest, GivenSeedPrintsNothingAndReproducesTheRun) {
  std::string first;
  for (int run = 0; run < 2; run++) {
    EXPECT_EQ(start({{0, "a", 0}, {0, "b", 0}, {0, "x", 0}}, "a,b", "x", "ioco", 42), "");
    std::string trace;
    for (int step = 0; step < 5; step++) {
      trace += event_text(ut_next_input(UT_NoEvent(), UT_NoChannel(), true)) + " ";
    }
    trace += std::to_string(get_random(1000));
    if (run == 0) {
      first = trace;
    } else {
      EXPECT_EQ(trace, first);
    }
    TearDown();
  }
}

TEST_F(SetupTest, ChannelListsByKindAreReversed) {
  use_channels(
      {{"in", false, ""}, {"out", true, "Delta"}, {"in2", false, ""}, {"out2", true, "Delta2"}});
  start({{0, "a", 0}}, "a", "x");
  EXPECT_EQ(length_ut_channels(engine_core().the_channels), 4);
  ut_channels inputs = engine_core().the_input_channels;
  ASSERT_EQ(length_ut_channels(inputs), 2);
  EXPECT_EQ(inputs->ut_channel_1, channel("in2"));
  EXPECT_EQ(inputs->ut_channels_1->ut_channel_1, channel("in"));
  ut_channels outputs = engine_core().the_output_channels;
  ASSERT_EQ(length_ut_channels(outputs), 2);
  EXPECT_EQ(outputs->ut_channel_1, channel("out2"));
  EXPECT_EQ(outputs->ut_channels_1->ut_channel_1, channel("out"));
}

TEST_F(SetupTest, StartsWithTheInitialStateAndItsClosure) {
  start({{0, "a", 0}, {2, "i", 0}, {2, "i", 1}}, "a", "x", "ioco", 1, 2);
  EXPECT_EQ(current_states(), (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_EQ(engine_core().Stats.ini_nr_states, 1);
  EXPECT_EQ(engine_core().Stats.all_nr_states, 3);
  EXPECT_EQ(engine_core().Stats.max_nr_states, 3);
  EXPECT_EQ(engine_core().Stats.nr_statematches_initial, 0);
}

}  // namespace
