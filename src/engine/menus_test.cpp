#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using MenusTest = EngineTest;
using States = std::vector<uint32_t>;

/// The events of a fresh list as text; the cells are released.
std::string take_text(ut_events list) {
  std::string text = EngineTest::list_text(list);
  freelist_ut_events(list);
  return text;
}

TEST_F(MenusTest, FiltersByKindAndChannel) {
  use_channels({{"in", false, ""}, {"in2", false, ""}, {"out", true, "Delta"}});
  // Seed 1 gives the input channels (in2, in) to a, b, c as in, in2, in2.
  start({{0, "a", 1}, {0, "b", 1}, {0, "c", 1}, {0, "x", 1}, {0, "u", 1}}, "a,b,c", "x");
  ASSERT_EQ(event("a")->chan, channel("in"));
  ASSERT_EQ(event("b")->chan, channel("in2"));
  ASSERT_EQ(menu_text(), "u x c b a");

  EXPECT_EQ(take_text(ut_inputs(UT_NoChannel())), "c b a");
  EXPECT_EQ(take_text(ut_inputs(yes(channel("in")))), "a");
  EXPECT_EQ(take_text(ut_inputs(yes(channel("in2")))), "c b");
  EXPECT_EQ(take_text(ut_outputs(UT_NoChannel())), "x");
  EXPECT_EQ(take_text(ut_outputs(yes(channel("in")))), "");
  EXPECT_FALSE(ut_eot());
}

TEST_F(MenusTest, SuspensionEventsAreOutputsThatDoNotKeepTheTestGoing) {
  start({{0, "a", 1}, {1, "i", 1}}, "a", "x");
  EXPECT_EQ(take_text(ut_inputs(UT_NoChannel())), "a");
  EXPECT_EQ(take_text(ut_outputs(UT_NoChannel())), "Delta");
  EXPECT_EQ(take_text(ut_outputs(yes(channel("out")))), "Delta");
  EXPECT_FALSE(ut_eot());  // an input is enabled

  ut_check_input(event("a"), true);  // state 1 only loops internally
  EXPECT_EQ(menu_text(), "");
  EXPECT_TRUE(ut_eot());
}

TEST_F(MenusTest, EotWithOnlyQuiescence) {
  start({{0, "u", 0}}, "a", "");
  EXPECT_EQ(menu_text(), "Delta u");
  EXPECT_TRUE(ut_eot());
}

TEST_F(MenusTest, ChecksAcceptOnlyEnabledEventsOfTheirDirection) {
  use_channels({{"in", false, ""}, {"in2", false, ""}, {"out", true, "Delta"}});
  start({{0, "a", 1}, {0, "x", 2}, {1, "x", 0}}, "a", "x");
  ASSERT_EQ(event("a")->chan, channel("in"));

  EXPECT_EQ(ut_check_input(event("x"), true), nullptr);
  EXPECT_EQ(ut_check_output(event("a")), nullptr);
  EXPECT_EQ(ut_check_output(event("Delta")), nullptr);  // x is enabled: not quiescent
  EXPECT_EQ(ut_check_input(event("nothing"), true), nullptr);
  EXPECT_EQ(current_states(), States{0});

  // The channel option of a given event is not consulted.
  EXPECT_EQ(ut_next_input(yes(event("a")), yes(channel("in2")), false), event("a"));
  EXPECT_EQ(current_states(), States{0});  // no move
  EXPECT_EQ(ut_next_input(yes(event("a")), yes(channel("in2")), true), event("a"));
  EXPECT_EQ(current_states(), States{1});
  EXPECT_EQ(ut_next_output(yes(event("x")), UT_NoChannel()), event("x"));
  EXPECT_EQ(current_states(), States{0});
}

TEST_F(MenusTest, RandomChoicesDrawOnceAndStepOnlyWhenAsked) {
  // Draws for the channels of a, b, x: 16838, 5758, 10113.
  start({{0, "a", 1}, {0, "b", 2}, {0, "x", 3}, {1, "y", 0}}, "a,b", "x,y");
  ASSERT_EQ(menu_text(), "x b a");

  // 17515 / 32768 * 2 >= 1: position 2 of the inputs (b a).
  EXPECT_EQ(ut_next_input(UT_NoEvent(), UT_NoChannel(), false), event("a"));
  EXPECT_EQ(current_states(), States{0});
  // 31051: position 2 again; this time the superstate moves.
  EXPECT_EQ(ut_random_input(UT_NoChannel(), true), event("a"));
  EXPECT_EQ(current_states(), States{1});
  EXPECT_EQ(draws_so_far(), 6);  // the channel of y came in the step's expansion
}

TEST_F(MenusTest, RandomOutputMayChooseQuiescenceAndAlwaysSteps) {
  start({{0, "a", 1}, {1, "x", 0}}, "a", "x");
  // One draw for a's channel; 5758 / 32768 * 1: the one output, Delta.
  EXPECT_EQ(ut_next_output(UT_NoEvent(), UT_NoChannel()), event("Delta"));
  EXPECT_TRUE(Global_previous_was_delta(channel("out"))->was_delta);
  EXPECT_EQ(draws_so_far(), 2);
}

TEST_F(MenusTest, NothingToChooseGivesNullWithoutDrawing) {
  start({{0, "i", 1}}, "a", "x", "traces");
  EXPECT_EQ(menu_text(), "");
  EXPECT_EQ(ut_random_input(UT_NoChannel(), true), nullptr);
  EXPECT_EQ(ut_random_output(UT_NoChannel()), nullptr);
  EXPECT_EQ(take_text(ut_inputs(UT_NoChannel())), "");
  EXPECT_TRUE(ut_eot());
  EXPECT_EQ(draws_so_far(), 0);
}

TEST_F(MenusTest, InputOrOutputDrawsAsTheCaseRequires) {
  ut_channel in = channel("in");
  ut_channel out = channel("out");
  struct Case {
    const char* what;
    bool observe_quiescence_first;
    ut_channel_option option;
    ut_sug_in_out_put_t suggestion;
    ut_channel expected;
    int draws;  // after the one draw for a's channel
  };
  const Case cases[] = {
      {"given channel", false, yes(in), UT_Sug_EnumOutput(), in, 0},
      {"inputs wanted", false, UT_NoChannel(), UT_Sug_EnumInput(), in, 1},
      {"outputs wanted", false, UT_NoChannel(), UT_Sug_EnumOutput(), out, 1},
      // 5758 / 32768 * 2 < 1 selects the inputs, then one draw for the channel.
      {"no preference", false, UT_NoChannel(), UT_Sug_None(), in, 2},
      // Quiescence just observed on every output channel: straight to inputs.
      {"after quiescence", true, UT_NoChannel(), UT_Sug_None(), in, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start({{0, "a", 0}}, "a", "x");
    int before = 1;
    if (c.observe_quiescence_first) ut_check_output(event("Delta"));
    EXPECT_EQ(ut_input_or_output(c.option, c.suggestion), c.expected);
    EXPECT_EQ(draws_so_far() - before, c.draws);
    TearDown();
  }
}

TEST_F(MenusTest, InputOrOutputWithoutInputsIsAnOutputChannel) {
  start({{0, "x", 0}}, "a", "x");
  EXPECT_EQ(ut_input_or_output(yes(channel("in")), UT_Sug_EnumInput()), channel("out"));
  EXPECT_EQ(draws_so_far(), 2);  // x's channel, then the choice among outputs
}

TEST_F(MenusTest, ListChannels) {
  use_channels({{"in", false, ""}, {"out", true, "Delta"}, {"in2", false, ""}});
  start({{0, "a", 0}}, "a", "x");
  EXPECT_EQ(list_channels(UT_NoChannel(), UT_Sug_None()), engine_core().the_channels);
  EXPECT_EQ(list_channels(UT_NoChannel(), UT_Sug_EnumInput()), engine_core().the_input_channels);
  EXPECT_EQ(list_channels(UT_NoChannel(), UT_Sug_EnumOutput()), engine_core().the_output_channels);
  ut_channels one = list_channels(yes(channel("in2")), UT_Sug_EnumOutput());
  EXPECT_EQ(length_ut_channels(one), 1);
  EXPECT_EQ(one->ut_channel_1, channel("in2"));
  EXPECT_NE(one, engine_core().the_channels);
  freelist_ut_channels(one);
}

TEST(TakeEventDeathTest, RunningOffTheListIsFatal) {
  ut_event e = EngineTest::event("TakeEventGate");
  ut_events list = Consut_events(e, Consut_events(e, Nilut_events()));
  EXPECT_EQ(take_event(list, 2), e);
  EXPECT_EXIT(take_event(list, 5);, testing::ExitedWithCode(255),
                                  "internal error: take_event reached end-of list with value 3\n"
                                  "assertion failed: take_event reached end-of-list$");
  freelist_ut_events(list);
}

}  // namespace
