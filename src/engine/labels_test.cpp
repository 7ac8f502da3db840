#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"
#include "expr/expr.h"

namespace {

using LabelsTest = EngineTest;
using States = std::vector<uint32_t>;

TEST_F(LabelsTest, GatesMatchWithoutRegardToCaseAndOutputsWin) {
  start({{0, "Shil", 1}, {0, "liq", 1}, {0, "Both", 1}}, "SHIL,both", "LIQ,BOTH");
  struct Case {
    const char* event;
    const char* channel;
  };
  for (const Case& c : {Case{"shil", "in"}, Case{"LIQ", "out"}, Case{"both", "out"}}) {
    SCOPED_TRACE(c.event);
    ut_event e = event(c.event);
    EXPECT_EQ(e->chan, channel(c.channel));
    EXPECT_EQ(e->kind, channel(c.channel)->iokind);
  }
}

TEST_F(LabelsTest, UndeclaredGateWarnsAtEveryTransitionWhenBothListsAreGiven) {
  std::string out = start({{0, "u", 1}, {0, "u", 2}, {0, "a", 1}}, "a", "x");
  EXPECT_EQ(out, "unknown channel u\nunknown channel u\n");
  EXPECT_EQ(event("u")->chan, nullptr);
  EXPECT_EQ(event("u")->kind, nullptr);
  EXPECT_EQ(menu_text(), "Delta a u");  // in the menu, yet never offered
  EXPECT_EQ(draws_so_far(), 1);         // only a's channel was drawn
}

TEST_F(LabelsTest, UndeclaredGateIsSilentWhenAListIsEmpty) {
  for (const auto& [inputs, outputs] : {std::pair{"", "x"}, std::pair{"a", ""}}) {
    EXPECT_EQ(start({{0, "u", 0}}, inputs, outputs), "");
    EXPECT_EQ(event("u")->chan, nullptr);
    TearDown();
  }
}

TEST_F(LabelsTest, OneDrawPerDeclaredEventForTheWholeRun) {
  start({{0, "a", 0}, {0, "x", 0}, {0, "u", 0}}, "a", "x,y");
  EXPECT_EQ(draws_so_far(), 2);
  take_notes();  // u's warnings come again
  ut_check_input(event("a"), true);
  ut_check_input(event("a"), true);
  EXPECT_EQ(take_notes(), "unknown channel u\nunknown channel u\n");
  EXPECT_EQ(draws_so_far(), 3);  // the check above drew the one before
}

TEST_F(LabelsTest, OffersInLabelsGiveTheEventADriverWouldParse) {
  start({{0, "G !1 !f(x, y)", 1}, {1, "G ?v", 0}}, "G", "x");
  ut_event parsed = parse_event("g !1 !F( X,Y )");
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(menu_text(), "Delta G !1 !f(x,y)");
  EXPECT_EQ(parsed->dest, event("G !1 !f(x, y)")->dest);
  EXPECT_EQ(successors(parsed), States{1});
  EXPECT_EQ(parsed->chan, channel("in"));
  EXPECT_EQ(ut_check_input(parsed, true), parsed);
  EXPECT_EQ(menu_text(), "Delta G !v");
}

TEST_F(LabelsTest, CharactersTheLexerDropsAreEchoedAtEveryParse) {
  // The lexer writes the quotes it drops; the label is parsed for each of
  // its transitions, as the text would be without any remembering.
  testing::internal::CaptureStderr();
  std::string out = start({{0, "Q !\"v\"", 0}, {0, "Q !\"v\"", 0}}, "Q", "x");
  out += testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "\"\"\"\"");
  EXPECT_EQ(menu_text(), "Delta Q !v");
  EXPECT_EQ(successors(event("Q !v")), (States{0, 0}));
}

TEST_F(LabelsTest, LabelEqualToTheSuspensionEventIsThatEvent) {
  std::string out = start({{0, "delta", 1}}, "a", "x");
  EXPECT_EQ(out, "");  // its channel is already known: no warning, no draw
  ut_event delta = event("Delta");
  EXPECT_EQ(delta->kind, UT_EnumOutput());
  // An output on the channel: state 0 is not quiescent, Delta leads to 1.
  EXPECT_EQ(successors(delta), States{1});
  EXPECT_EQ(draws_so_far(), 0);
}

TEST(IsinGatesTest, ComparesGatesAsTerms) {
  ut_gate a = UT_External(mknocasestring("GateA"));
  ut_gates list = Consut_gates(a, Nilut_gates());
  EXPECT_TRUE(isin_ut_gates(UT_External(mknocasestring("gatea")), list));
  EXPECT_FALSE(isin_ut_gates(UT_External(mknocasestring("GateB")), list));
  EXPECT_FALSE(isin_ut_gates(a, Nilut_gates()));
  freelist_ut_gates(list);
}

}  // namespace
