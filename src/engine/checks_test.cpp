// Target checks on a small Mealy-style model counted by hand, and a mutant
// whose step into the error sink goes elsewhere: plain transition coverage
// takes that step and stops there, checks catch it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/checks.h"
#include "engine/coverage.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

// Quiescent states 0..3 and the error sink 4. Each step "state, input,
// output, next" becomes an input transition into a state of its own (from
// 10 on) and an output transition from there.
struct MealyStep {
  uint32_t from;
  const char* input;
  const char* output;
  uint32_t to;
};
constexpr uint32_t kSink = 4;
const std::vector<MealyStep> kModel = {
    {0, "a", "ok", 1},          {0, "b", "ok", 0},          {0, "r", "err", kSink},
    {1, "a", "ok", 2},          {1, "b", "ok", 0},          {1, "r", "err", kSink},
    {2, "a", "ok", 3},          {2, "b", "ok", 0},          {2, "r", "err", kSink},
    {3, "a", "ok", 0},          {3, "b", "err", kSink},     {3, "r", "err", kSink},
    {kSink, "a", "err", kSink}, {kSink, "b", "err", kSink}, {kSink, "r", "err", kSink},
};

class ChecksTest : public EngineTest {
 protected:
  void start_model(int seed = 1) {
    std::vector<Edge> edges;
    for (uint32_t i = 0; i < kModel.size(); ++i) {
      edges.push_back({kModel[i].from, kModel[i].input, 10 + i});
      edges.push_back({10 + i, kModel[i].output, kModel[i].to});
    }
    start(edges, "a,b,r", "ok,err", "ioco", seed);
  }

  /// Takes guided steps on the model itself, restarting where nothing
  /// uncovered is left, until every transition is covered; then restarts.
  static void cover_all() {
    take_notes();
    for (int given = 0; given < 400; ++given) {
      CoverageSummary coverage = ut_coverage();
      if (coverage.transitions_covered == coverage.transitions_total) break;
      GuideAdvice advice = ut_guide({});
      if (!advice.reachable || advice.input == nullptr) {
        ut_restart();
        continue;
      }
      ut_check_input(advice.input, true);
      ut_check_output(ut_random_output(UT_NoChannel()));
    }
    ut_restart();
    take_notes();
  }

  /// The mutant: step 3 b goes to 0 instead of the sink (same output).
  static std::pair<std::string, uint32_t> mutant(uint32_t state, const std::string& input) {
    for (const MealyStep& step : kModel) {
      if (step.from != state || input != step.input) continue;
      return {step.output, state == 3 && input == "b" ? 0 : step.to};
    }
    ADD_FAILURE() << "no step " << state << " " << input;
    return {"", state};
  }

  /// A guided test against the mutant: runs from the initial state, each
  /// ended when the guidance has nothing left to reach, until a run starts
  /// with nothing left or the budget is spent. True when an output of the
  /// mutant is not allowed.
  template <typename Guide>
  bool detects(Guide guide, int budget) {
    take_notes();
    bool found = false;
    uint32_t state = 0;
    for (int given = 0; given < budget && !found;) {
      GuideAdvice advice = guide();
      if (!advice.reachable) {
        if (state == 0 && current_states() == std::vector<uint32_t>{0}) break;
        ut_restart();
        state = 0;
        continue;
      }
      if (advice.input == nullptr) break;  // no step of this model is an output first
      ut_check_input(advice.input, true);
      ++given;
      auto [output, next] = mutant(state, event_text(advice.input));
      state = next;
      found = ut_check_output(event(output.c_str())) == nullptr;
    }
    take_notes();
    return found;
  }
};

TEST_F(ChecksTest, EachStateIsCheckedByTheInputsThatTellItFromTheOthers) {
  start_model();
  // 0, 1 and 2 answer ok, ok, err to a, b, r; 3 ok, err, err; the sink err
  // to all; the states between an input and its output refuse every input.
  // b tells 0..2 from all others; 3 needs a (against the sink) and b (against
  // 0..2); a alone tells the sink.
  const std::vector<uint32_t> b = checks::inputs_for(1);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(checks::inputs_for(0), b);
  EXPECT_EQ(checks::inputs_for(2), b);
  const std::vector<uint32_t> three = checks::inputs_for(3);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[1], b[0]);
  const std::vector<uint32_t> sink = checks::inputs_for(kSink);
  ASSERT_EQ(sink.size(), 1u);
  EXPECT_EQ(sink[0], three[0]);
  EXPECT_TRUE(checks::inputs_for(10).empty());
  // A check per output step and input of its target: 3 + 3 + 4 + 3 + 3.
  CheckSummary summary = ut_checks();
  EXPECT_TRUE(summary.known);
  EXPECT_EQ(summary.total, 16u);
  EXPECT_EQ(summary.done, 0u);
  EXPECT_TRUE(summary.reachable);
}

TEST_F(ChecksTest, AnInputRightAfterATransitionChecksItAndOutputsBetweenKeepItPending) {
  start_model();
  // With every transition covered before the checks exist, none is done.
  cover_all();
  EXPECT_EQ(ut_checks().done, 0u);
  ut_check_input(event("a"), true);
  EXPECT_EQ(checks::pending(), model_graph::kNone);  // into a state without checks
  ut_check_output(event("ok"));
  ASSERT_NE(checks::pending(), model_graph::kNone);  // 0 a ok 1: checked by b
  ut_check_output(event("Delta"));
  ASSERT_NE(checks::pending(), model_graph::kNone);
  EXPECT_TRUE(ut_checks().pending);
  // Nothing is left uncovered: the check's input is proposed.
  GuideAdvice advice = ut_guide_checked({}, true);
  EXPECT_TRUE(advice.reachable);
  ASSERT_NE(advice.input, nullptr);
  EXPECT_EQ(event_text(advice.input), "b");
  ut_check_input(event("b"), true);
  EXPECT_EQ(ut_checks().done, 1u);
  ut_check_output(event("ok"));
  // Another input than a check's ends the pending transition unchecked.
  ASSERT_NE(checks::pending(), model_graph::kNone);  // 1 b ok 0
  ut_check_input(event("a"), true);
  EXPECT_EQ(ut_checks().done, 1u);
  ut_check_output(event("ok"));
  // A reset forgets what was pending; the counts stay.
  ut_restart();
  EXPECT_EQ(checks::pending(), model_graph::kNone);
  EXPECT_EQ(ut_checks().done, 1u);
}

TEST_F(ChecksTest, ChecksCatchARedirectedStepThatTransitionCoverageMisses) {
  // Seeds with which plain coverage covers the sink's own steps before it
  // takes 3 b: the first time it takes 3 b it then has nothing left to aim
  // at and restarts. (With seed 2 it takes 3 b first and tries the sink's
  // steps right after, by luck.)
  for (int seed : {1, 3, 4, 5}) {
    start_model(seed);
    EXPECT_FALSE(detects([] { return ut_guide({}); }, 400)) << "seed " << seed;
    EXPECT_EQ(ut_coverage().transitions_covered, ut_coverage().transitions_total);
    TearDown();

    start_model(seed);
    EXPECT_TRUE(detects([] { return ut_guide_checked({}, true); }, 400)) << "seed " << seed;
    TearDown();
  }
}

TEST_F(ChecksTest, EveryCheckIsDoneOnTheModelItself) {
  start_model();
  take_notes();
  int given = 0;
  for (; given < 400; ++given) {
    GuideAdvice advice = ut_guide_checked({}, true);
    if (!advice.reachable) {
      if (current_states() == std::vector<uint32_t>{0}) break;
      ut_restart();
      continue;
    }
    ASSERT_NE(advice.input, nullptr);
    ut_event input = advice.input;
    ut_check_input(input, true);
    // The model's own output: the one output the menu offers.
    ut_check_output(ut_random_output(UT_NoChannel()));
  }
  take_notes();
  EXPECT_LT(given, 400);
  CheckSummary summary = ut_checks();
  EXPECT_EQ(summary.done, summary.total);
  EXPECT_FALSE(summary.reachable);
  EXPECT_EQ(ut_coverage().transitions_covered, ut_coverage().transitions_total);
  EXPECT_TRUE(guidance_distances_agree_with_a_new_search());
}

// Deferred, a check is done where it costs coverage nothing: after 0 a ok 1
// the inputs a, b and r of state 1 are all uncovered, and b, the check of
// state 1, is the one proposed, whatever the seed; undeferred guidance draws
// among the three.
TEST_F(ChecksTest, DeferredGuidanceDoesThePendingCheckOnItsWayToUncoveredTransitions) {
  std::set<std::string> undeferred;
  for (int seed = 1; seed <= 8; ++seed) {
    for (bool defer : {true, false}) {
      start_model(seed);
      take_notes();
      ut_checks();
      ut_check_input(event("a"), true);
      ut_check_output(event("ok"));
      GuideAdvice advice = ut_guide_checked({}, false, defer);
      take_notes();
      ASSERT_TRUE(advice.reachable);
      ASSERT_NE(advice.input, nullptr);
      if (defer) {
        EXPECT_EQ(event_text(advice.input), "b") << "seed " << seed;
        ut_check_input(advice.input, true);
        EXPECT_EQ(ut_checks().done, 1u);
      } else {
        undeferred.insert(event_text(advice.input));
      }
      TearDown();
    }
  }
  EXPECT_GT(undeferred.size(), 1u);
}

// Deferred, the check of a step into the sink waits while the run has nothing
// uncovered left; aiming at open checks, the steps that no run has looked
// past (given an input right after) come first.
TEST_F(ChecksTest, DeferredChecksWaitAtASinkAndBeginWithStepsNoRunLookedPast) {
  std::set<std::string> undeferred;
  for (int seed = 1; seed <= 6; ++seed) {
    for (bool defer : {true, false}) {
      start_model(seed);
      cover_all();
      take_notes();
      ASSERT_EQ(ut_checks().done, 0u);
      // 0 r err 4 into the sink, checked by a: left for later when deferred.
      ut_check_input(event("r"), true);
      ut_check_output(event("err"));
      GuideAdvice at_sink = ut_guide_checked({}, false, defer);
      EXPECT_EQ(at_sink.reachable, !defer) << "seed " << seed;
      ut_restart();
      // An input after 0 a ok 1 and after 0 b ok 0 that is not their check
      // (b): both are looked past, their checks still open.
      for (const char* first : {"a", "b"}) {
        ut_check_input(event(first), true);
        ut_check_output(event("ok"));
        ut_check_input(event("a"), true);
        ut_check_output(event("ok"));
        ut_restart();
      }
      EXPECT_EQ(ut_checks().done, 0u);
      GuideAdvice next = ut_guide_checked({}, true, defer);
      take_notes();
      ASSERT_TRUE(next.reachable);
      ASSERT_NE(next.input, nullptr);
      if (defer) {
        EXPECT_EQ(event_text(next.input), "r") << "seed " << seed;
      } else {
        undeferred.insert(event_text(next.input));
      }
      EXPECT_TRUE(guidance_distances_agree_with_a_new_search());
      TearDown();
    }
  }
  EXPECT_GT(undeferred.size(), 1u);
}

}  // namespace

namespace {

// In rounds, the runs on the model itself do every check and end, the
// distances to the round kept up as checks are done and rounds end.
TEST_F(ChecksTest, ChecksInRoundsAreAllDoneOnTheModelItself) {
  start_model();
  take_notes();
  int given = 0;
  for (; given < 400; ++given) {
    GuideAdvice advice = ut_guide_in_rounds({});
    if (!advice.reachable) {
      if (current_states() == std::vector<uint32_t>{0}) break;
      ut_restart();
      continue;
    }
    ASSERT_NE(advice.input, nullptr);
    ut_check_input(advice.input, true);
    ut_check_output(ut_random_output(UT_NoChannel()));
    ASSERT_TRUE(guidance_distances_agree_with_a_new_search()) << "after " << given << " inputs";
  }
  take_notes();
  EXPECT_LT(given, 400);
  CheckSummary summary = ut_checks(true);
  EXPECT_EQ(summary.done, summary.total);
  EXPECT_FALSE(summary.reachable);
}

}  // namespace
