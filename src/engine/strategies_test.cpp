/*
 * Checks how the engine picks a strategy by name and how a channel's delta event is set, replaced
 * and unset. These settings outlast the call that makes them, so the tests first set what they
 * rely on. A refused call is judged by what it leaves unchanged and, for delta events, by the note
 * that take_notes collects.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"
#include "expr/expr.h"

namespace {

TEST(StrategiesTest, NamesAreExactAndCaseSensitive) {
  struct Case {
    const char* name;
    bool known;
    enum_operators strategy;
  };
  const Case cases[] = {
      {"ioco", true, sel_UT_StrategyIoco},
      {"traces", true, sel_UT_StrategyTraces},
      {"sim", true, sel_UT_StrategyLCSim},
      {"IOCO", false, sel_none},
      {"Traces", false, sel_none},
      {"simulation", false, sel_none},
      {"", false, sel_none},
  };
  ASSERT_TRUE(ut_set_strategy("ioco"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run in order, so sim is current by the time IOCO is refused. Comparing pointers
    // shows that a refused name leaves that very term in place.
    ut_strategy before = ut_strategy_cur();
    EXPECT_EQ(ut_set_strategy(c.name), c.known);
    if (c.known) {
      EXPECT_EQ(ut_strategy_cur()->prod_sel, c.strategy);
    } else {
      EXPECT_EQ(ut_strategy_cur(), before);
    }
  }
}

TEST(StrategiesTest, StrategyIsComparesByKind) {
  ASSERT_TRUE(ut_set_strategy("traces"));
  ut_strategies all = ut_all_strategies();
  // The list holds ioco, then traces: its head must differ from the current strategy, the head of
  // its tail must match.
  EXPECT_FALSE(ut_strategy_is(all->ut_strategy_1));
  EXPECT_TRUE(ut_strategy_is(all->ut_strategies_1->ut_strategy_1));
}

TEST(StrategiesTest, RepresentationsListAllNamesInOrder) {
  EXPECT_STREQ(ut_all_strategy_representations(), "ioco traces sim");
  EXPECT_STREQ(ut_all_strategy_representations(), "ioco traces sim");  // rebuilt, not appended
  EXPECT_EQ(length_ut_strategies(ut_all_strategies()), 3);
}

class DeltaEventTest : public ::testing::Test {
 protected:
  // Events of equal text are one shared term, so a mark left on Quiet could show up in the next
  // test.
  void TearDown() override { ut_unset_delta_event(channel_); }
  ut_channel channel_ = UT_Channel(mkcasestring("delta-test-out"));
};

TEST_F(DeltaEventTest, SettingMarksTheEventAndReplacesThePrevious) {
  ASSERT_TRUE(ut_set_delta_event(channel_, "Quiet"));
  ut_event quiet = parse_event("quiet");  // the very same shared term
  EXPECT_EQ(channel_->susp, quiet);
  EXPECT_TRUE(quiet->is_delta_event);
  EXPECT_EQ(quiet->chan, channel_);
  EXPECT_EQ(quiet->kind, nullptr);

  ASSERT_TRUE(ut_set_delta_event(channel_, "Silence !0"));
  ut_event silence = parse_event("Silence !0");
  EXPECT_EQ(ut_delta_event_cur(channel_), silence);
  EXPECT_TRUE(silence->is_delta_event);
  EXPECT_FALSE(quiet->is_delta_event);
  EXPECT_EQ(quiet->chan, channel_);  // the old event keeps its channel

  // Old and new event are one term here: clearing the old mark after setting the new one would
  // leave silence unmarked.
  ASSERT_TRUE(ut_set_delta_event(channel_, "Silence !0"));  // same text again
  EXPECT_TRUE(silence->is_delta_event);
}

TEST_F(DeltaEventTest, TextThatDoesNotParseIsReportedAndChangesNothing) {
  ASSERT_TRUE(ut_set_delta_event(channel_, "Quiet"));
  for (const char* text : {"", "!x", "G !a = b"}) {
    // Drops earlier notes, so that the comparison below sees this call's report alone.
    take_notes();
    EXPECT_FALSE(ut_set_delta_event(channel_, text));
    EXPECT_EQ(take_notes(), std::string("unparsable delta-event ") + text + "\n");
    EXPECT_EQ(channel_->susp, parse_event("Quiet"));
  }
}

TEST_F(DeltaEventTest, UnsetLeavesNoSuspensionEventAndWarnsOnQuery) {
  ASSERT_TRUE(ut_set_delta_event(channel_, "Quiet"));
  ut_event quiet = channel_->susp;
  ut_unset_delta_event(channel_);
  EXPECT_FALSE(quiet->is_delta_event);
  // Unlike replacement, unsetting also takes the channel from the event.
  EXPECT_EQ(quiet->chan, nullptr);

  take_notes();
  EXPECT_EQ(ut_delta_event_cur(channel_), nullptr);
  EXPECT_EQ(take_notes(), "missing delta-event\n");

  ut_unset_delta_event(channel_);  // unsetting twice is harmless
}

TEST(FatalDeathTest, WritesTheMessageExactlyAndExits255) {
  // The call ends the process, so it runs in a child; the anchored pattern admits no prefix.
  EXPECT_EXIT(ut_fatal("not enough memory for states table"), testing::ExitedWithCode(255),
              "^not enough memory for states table$");
}

}  // namespace
