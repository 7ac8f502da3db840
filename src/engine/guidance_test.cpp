// Guided input selection on small transition tables: which step guidance
// proposes, what it draws, and that it covers what random selection cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/coverage.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using GuidanceTest = EngineTest;

/// "a" for an input, "observe" for an output, then " (unreachable)" when no
/// uncovered transition can be reached.
std::string advice_text(GuideAdvice advice) {
  std::string text = advice.input != nullptr ? event_text(advice.input) : "observe";
  return advice.reachable ? text : text + " (unreachable)";
}

std::string guide(GuideShare share = {}) {
  return advice_text(ut_guide(share));
}

/// Steps on an enabled event; the warnings it prints are dropped.
void step(ut_event event, bool input) {
  take_notes();
  ut_event moved = input ? ut_check_input(event, true) : ut_check_output(event);
  take_notes();
  ASSERT_NE(moved, nullptr) << event_text(event);
}

void input(const char* text) {
  step(EngineTest::event(text), true);
}

void output(const char* text) {
  step(EngineTest::event(text), false);
}

TEST_F(GuidanceTest, UncoveredInputsComeFirstDrawnAmongThemselves) {
  start({{0, "a", 0}, {0, "b", 0}, {0, "c", 0}}, "a,b,c", "x");
  int draws = draws_so_far();
  // Whatever is drawn, each proposal is an uncovered input and costs one draw.
  std::vector<std::string> proposed;
  for (int i = 0; i < 3; i++) {
    GuideAdvice advice = ut_guide({});
    ASSERT_NE(advice.input, nullptr);
    EXPECT_TRUE(advice.reachable);
    proposed.push_back(event_text(advice.input));
    step(advice.input, true);
  }
  std::sort(proposed.begin(), proposed.end());
  EXPECT_EQ(proposed, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(draws_so_far(), draws + 1 + 3);
  // Everything is covered: an input or observing, drawn at random.
  EXPECT_NE(guide().find("(unreachable)"), std::string::npos);
}

TEST_F(GuidanceTest, HeadsForTheNearestUncoveredTransitionAndObservesOnTheWay) {
  // Input a leads to 1, where the outputs x (to 2) and y (back to 0) are due;
  // from 2 input b returns to 0.
  start({{0, "a", 1}, {1, "x", 2}, {1, "y", 0}, {2, "b", 0}}, "a,b", "x,y");
  EXPECT_EQ(guide(), "a");
  input("a");
  EXPECT_EQ(guide(), "observe");
  output("y");
  // a is covered now, but it is the way to x.
  EXPECT_EQ(guide(), "a");
  input("a");
  EXPECT_EQ(guide(), "observe");
  output("x");
  EXPECT_EQ(guide(), "b");
  input("b");
  EXPECT_NE(guide().find("(unreachable)"), std::string::npos);
}

TEST_F(GuidanceTest, TakesTheShorterWay) {
  // From 0: input a to 1, where input c waits; input b to 2, e to 3, where
  // input d waits.
  start({{0, "b", 2}, {2, "e", 3}, {3, "d", 3}, {0, "a", 1}, {1, "c", 1}, {1, "z", 0}}, "a,b,c,d,e",
        "z");
  input("b");
  input("e");
  ut_restart();
  input("a");
  output("z");
  // a, b, e and z are covered: c is two steps away, d three.
  EXPECT_EQ(guide(), "a");
}

TEST_F(GuidanceTest, PrefersAnInputToAnEquallyNearOutput) {
  start({{0, "a", 1}, {1, "c", 1}, {1, "z", 0}}, "a,c", "z");
  input("a");
  EXPECT_EQ(guide(), "c");
}

TEST_F(GuidanceTest, ASinkLeavesNothingReachable) {
  start({{0, "a", 1}, {0, "b", 2}, {2, "a", 0}}, "a,b", "x");
  input("a");
  // State 1 is a sink: quiescence is all there is to observe.
  GuideAdvice advice = ut_guide({});
  EXPECT_EQ(advice.input, nullptr);
  EXPECT_FALSE(advice.reachable);
  EXPECT_EQ(advice.channel, channel("out"));
  EXPECT_FALSE(ut_coverage().reachable);
  ut_restart();
  EXPECT_TRUE(ut_coverage().reachable);
  EXPECT_EQ(guide(), "b");
}

TEST_F(GuidanceTest, AShareIsCoveredFirst) {
  // Eight self-loops at 0, a0 .. a7, with stable ids 0 .. 7.
  std::vector<Edge> loops;
  std::string gates;
  for (int i = 0; i < 8; i++) {
    std::string gate = "a" + std::to_string(i);
    loops.push_back({0, gate, 0});
    gates += (i > 0 ? "," : "") + gate;
  }
  start(loops, gates.c_str(), "x");
  const GuideShare share{1, 3};
  std::vector<std::string> in_share;
  for (uint32_t id = 0; id < 8; id++) {
    if (share_of(id, share.count) == share.part) in_share.push_back("a" + std::to_string(id));
  }
  ASSERT_GT(in_share.size(), 0u);
  ASSERT_LT(in_share.size(), 8u);
  std::vector<std::string> proposed;
  for (int i = 0; i < 8; i++) {
    GuideAdvice advice = ut_guide(share);
    ASSERT_NE(advice.input, nullptr);
    proposed.push_back(event_text(advice.input));
    step(advice.input, true);
  }
  std::vector<std::string> first(proposed.begin(), proposed.begin() + in_share.size());
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, in_share);
  std::sort(proposed.begin(), proposed.end());
  EXPECT_EQ(std::unique(proposed.begin(), proposed.end()), proposed.end());
}

TEST_F(GuidanceTest, AShareOutOfReachIsToldApartFromEverythingOutOfReach) {
  // Input a leads into 1, which only b leaves, back to 1; input c into 2,
  // which only d leaves. Ids in the order of the list: a 0, c 1, b 2, d 3.
  start({{0, "a", 1}, {0, "c", 2}, {1, "b", 1}, {2, "d", 2}}, "a,b,c,d", "x");
  ASSERT_EQ(share_of(0, 2), 0u);
  ASSERT_EQ(share_of(1, 2), 1u);
  ASSERT_EQ(share_of(2, 2), 0u);
  ASSERT_EQ(share_of(3, 2), 1u);
  EXPECT_TRUE(ut_share_reachable({1, 2}));
  input("a");
  // From 1 only b (share 0) is left: share 1 is out of reach, the rest is not.
  int draws = draws_so_far();
  EXPECT_FALSE(ut_share_reachable({1, 2}));
  EXPECT_TRUE(ut_share_reachable({0, 2}));
  EXPECT_TRUE(ut_share_reachable({0, 1}));
  EXPECT_TRUE(ut_coverage().reachable);
  EXPECT_EQ(draws_so_far(), draws + 1) << "asking draws nothing (counting draws one)";
  ut_restart();
  EXPECT_TRUE(ut_share_reachable({1, 2}));
}

TEST_F(GuidanceTest, AShareSplitByAWalkIsAStretchOfIt) {
  // Two loops of inputs out of 0, a b and c d, 2 steps each: the walk takes
  // a b c d. Two parts of the whole walk: a b, then c d. With a budget of 4
  // steps, pieces of at most 2: a, b, c, d, and a is the way into b: a b in
  // part 1. Part 0 has 0 steps left after its piece (a: 2 of its 2), part 1
  // -2 (b and the way in: 4), so c and then d go to part 0.
  start({{0, "a", 1}, {1, "b", 0}, {0, "c", 2}, {2, "d", 0}}, "a,b,c,d", "x");
  using Split = GuideShare::Split;
  const GuideShare whole_first{0, 2, Split::walk, 0};
  const GuideShare whole_second{1, 2, Split::walk, 0};
  const GuideShare short_first{0, 2, Split::walk, 4};
  const GuideShare short_second{1, 2, Split::walk, 4};
  EXPECT_EQ(guide(whole_second), "c");
  EXPECT_EQ(guide(short_first), "c");
  input("c");
  EXPECT_TRUE(ut_share_reachable(short_first));
  EXPECT_TRUE(ut_share_reachable(short_second));
  input("d");
  EXPECT_FALSE(ut_share_reachable(short_first));
  EXPECT_FALSE(ut_share_reachable(whole_second));
  EXPECT_TRUE(ut_share_reachable(whole_first));
  EXPECT_TRUE(ut_share_reachable(short_second));
  EXPECT_TRUE(guidance_distances_agree_with_a_new_search());
}

TEST_F(GuidanceTest, SharesSplitIdsEvenly) {
  std::vector<int> parts(4, 0);
  for (uint32_t id = 0; id < 4000; id++) parts[share_of(id, 4)]++;
  for (int count : parts) EXPECT_NEAR(count, 1000, 100);
  EXPECT_EQ(share_of(12345, 1), 0u);
}

// Distances kept up to date step by step agree with a whole new search, on
// random models with internal steps (cycles of them included) and outputs
// that take the way they like, with and without a share.
TEST_F(GuidanceTest, DistancesKeptUpToDateAgreeWithANewSearch) {
  std::mt19937 random(7);
  const char* labels[] = {"i", "a", "b", "c", "x", "y"};
  for (int model = 0; model < 20; model++) {
    SCOPED_TRACE(model);
    std::vector<Edge> edges;
    const uint32_t states = 30;
    for (uint32_t s = 0; s < states; s++) {
      for (int k = 0; k < 3; k++) {
        edges.push_back({s, labels[random() % 6], static_cast<uint32_t>(random() % states)});
      }
    }
    start(edges, "a,b,c", "x,y");
    GuideShare share = model % 2 == 0 ? GuideShare{} : GuideShare{1, 3};
    int disagreements = 0;
    take_notes();
    for (int steps = 0; steps < 300; steps++) {
      GuideAdvice advice = ut_guide(share);
      if (!guidance_distances_agree_with_a_new_search()) disagreements++;
      if (!advice.reachable) {
        ut_restart();
      } else if (advice.input != nullptr) {
        ut_check_input(advice.input, true);
      } else if (ut_random_output(UT_NoChannel()) == nullptr) {
        ut_restart();
      }
    }
    take_notes();
    EXPECT_EQ(disagreements, 0);
    TearDown();
  }
}

// A chain 0 a 1 a ... a n, where b leads from every state of the chain into a
// sink. A random walk reaches the end of the chain with probability 2^-n per
// run; guidance follows the covered a's to the first uncovered transition.
class ChainWithSinkTest : public EngineTest {
 protected:
  static constexpr uint32_t kLength = 16;
  static constexpr int kBudget = 600;  // inputs, over all runs

  void start_chain() {
    std::vector<Edge> edges;
    const uint32_t sink = kLength + 1;
    for (uint32_t s = 0; s < kLength; s++) edges.push_back({s, "a", s + 1});
    for (uint32_t s = 0; s <= kLength; s++) edges.push_back({s, "b", sink});
    start(edges, "a,b", "x");
  }

  /// Gives inputs chosen by the selector until the budget is spent or every
  /// transition is covered; a run ends in the sink, then the next starts.
  template <typename Select>
  int inputs_to_cover_all(Select select) {
    take_notes();
    int given = 0;
    while (given < kBudget && ut_coverage().transitions_covered < 2 * kLength + 1) {
      ut_event chosen = select();
      if (chosen == nullptr) {
        ut_restart();
        continue;
      }
      ut_check_input(chosen, true);
      given++;
    }
    take_notes();
    return given;
  }
};

TEST_F(ChainWithSinkTest, GuidanceCoversEverythingWhereRandomSelectionCannot) {
  start_chain();
  int guided = inputs_to_cover_all([] {
    GuideAdvice advice = ut_guide({});
    return advice.reachable ? advice.input : nullptr;
  });
  EXPECT_LT(guided, kBudget);
  RecordProperty("guided_inputs", guided);
  EXPECT_EQ(ut_coverage().transitions_covered, ut_coverage().transitions_total);
  TearDown();

  start_chain();
  int random = inputs_to_cover_all([] { return ut_random_input(UT_NoChannel(), false); });
  EXPECT_EQ(random, kBudget);
  EXPECT_LT(ut_coverage().transitions_covered, ut_coverage().transitions_total);
}

}  // namespace
