/*
 * Checks what the engine's start leaves behind: the seed, the channel lists, the first superstate
 * and its counts, and a clean slate after an earlier engine. Models are given to start() as edges,
 * and the notes written during the start come back as its result. Tests that need special channels
 * call use_channels before start(), since the start sorts the channels into lists.
 */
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
  // The clock is read on both sides of the start, so the seed lies between the readings even if a
  // second passes. The bounds are narrowed to int because the engine narrows the time the same
  // way.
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
    // One more draw compares the generator's position, which would differ if a run had made the
    // same choices with another number of draws.
    trace += std::to_string(get_random(1000));
    if (run == 0) {
      first = trace;
    } else {
      EXPECT_EQ(trace, first);
    }
    // The second start() needs the first engine gone. The test framework calls TearDown again
    // after the test, so it has to bear a repeated call.
    TearDown();
  }
}

// The start puts each channel in front of its list, so in, out, in2, out2 become (in2, in) and
// (out2, out).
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
  // The last argument makes 2 the initial state. Its internal steps add 0 and 1, so one state
  // counts as initial and three in all.
  start({{0, "a", 0}, {2, "i", 0}, {2, "i", 1}}, "a", "x", "ioco", 1, 2);
  EXPECT_EQ(current_states(), (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_EQ(engine_core().Stats.ini_nr_states, 1);
  EXPECT_EQ(engine_core().Stats.all_nr_states, 3);
  EXPECT_EQ(engine_core().Stats.max_nr_states, 3);
  EXPECT_EQ(engine_core().Stats.nr_statematches_initial, 0);
}

// A fresh engine keeps nothing of the old one, not even what the old one
// wrote into shared terms: events lose their successor lists, channels and
// kinds, channels their was_delta flags, superstate identifiers their
// numbers. The generator starts as if seeded with 1 and no strategy is
// current. What the program set (a suspension event's channel) stays.
TEST_F(SetupTest, AFreshEngineTakesBackWhatTheOldOneGaveSharedTerms) {
  start({{0, "a", 1}, {1, "x", 0}}, "a", "x");
  ut_event a = event("a");
  ut_event x = event("x");
  ut_event delta = event("Delta");
  ut_check_input(a, true);
  // Printing gives this superstate identifier 0. Were the numbers kept, the requests at the end of
  // the test could not start again at 0.
  EXPECT_EQ(printed(ut_print_superstate), "super=0\tinit=1\ttrans=");
  ut_check_output(x);
  EXPECT_EQ(ut_check_output(delta), delta);
  // These conditions must hold first, or finding the flag and the lists cleared afterwards would
  // prove nothing.
  ASSERT_TRUE(Global_previous_was_delta(channel("out"))->was_delta);
  ASSERT_NE(a->dest, nullptr);
  ASSERT_NE(delta->dest, nullptr);
  // Moves the generator on, so that zero draws at the end shows it was really set back.
  get_random(2);

  engine_start_afresh();
  for (ut_event event : {a, x}) {
    SCOPED_TRACE(event_text(event));
    EXPECT_EQ(event->dest, nullptr);
    EXPECT_EQ(event->chan, nullptr);
    EXPECT_EQ(event->kind, nullptr);
  }
  EXPECT_EQ(delta->dest, nullptr);
  EXPECT_EQ(delta->chan, channel("out"));
  EXPECT_FALSE(Global_previous_was_delta(channel("out"))->was_delta);
  EXPECT_EQ(ut_strategy_cur(), nullptr);
  EXPECT_EQ(caesar_menu()->prod_sel, sel_Nilut_events);
  EXPECT_EQ(mksuperint("0"), 0);
  EXPECT_EQ(mksuperint("1"), 1);
  EXPECT_EQ(draws_so_far(), 0);
}

}  // namespace
