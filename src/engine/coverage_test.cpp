// Coverage counts and restarted runs on small transition tables whose counts
// can be worked out by hand.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/coverage.h"
#include "engine/coverage_detail_text.h"
#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"
#include "engine/model_graph.h"

namespace {

using CoverageTest = EngineTest;
using States = std::vector<uint32_t>;

// Inputs a and b, output x, an undeclared gate u. The list is not grouped by
// source, so the table numbers its transitions by their places here:
//   0 a 1 (id 0), 0 i 2 (id 1), 2 x 0 (id 2), 1 b 1 (id 3), 1 u 3 (id 4),
//   3 a 0 (id 5), 1 x 0 (id 6).
// A test reaches states 0, 1 and 2 (state 3 only through u) and can take the
// five transitions of those states that are not on u.
const std::vector<Edge> kHandCounted = {{0, "a", 1}, {0, "i", 2}, {2, "x", 0}, {1, "b", 1},
                                        {1, "u", 3}, {3, "a", 0}, {1, "x", 0}};

std::string summary() {
  return printed(ut_print_coverage);
}

/// Steps on the event, which must be enabled; the warnings it prints are dropped.
void step(const char* text) {
  take_notes();
  ut_event event = EngineTest::event(text);
  bool done = event->kind != nullptr && event->kind->prod_sel == sel_UT_EnumInput
                  ? ut_check_input(event, true) != nullptr
                  : ut_check_output(event) != nullptr;
  take_notes();
  ASSERT_TRUE(done) << text;
}

TEST_F(CoverageTest, CountsStatesAndTransitionsAsTheSuperstateMoves) {
  start(kHandCounted, "a,b", "x");
  // The closure of 0 holds 2 and takes the internal step.
  EXPECT_EQ(summary(), "states=2/3\ttransitions=1/5\treachable=1");
  step("a");
  EXPECT_EQ(summary(), "states=3/3\ttransitions=2/5\treachable=1");
  step("x");  // from 1 only: 1 x 0
  EXPECT_EQ(summary(), "states=3/3\ttransitions=3/5\treachable=1");
  step("x");  // now from 2
  step("a");
  step("b");
  EXPECT_EQ(summary(), "states=3/3\ttransitions=5/5\treachable=0");
  EXPECT_EQ(coverage_detail_text(ut_coverage_detail()),
            "state\tid=0\tcount=3\n"
            "state\tid=1\tcount=3\n"
            "state\tid=2\tcount=3\n"
            "transition\tid=0\tsource=0\ttarget=1\tkind=input\tcount=2\tlabel=a\n"
            "transition\tid=1\tsource=0\ttarget=2\tkind=internal\tcount=3\tlabel=i\n"
            "transition\tid=2\tsource=2\ttarget=0\tkind=output\tcount=1\tlabel=x\n"
            "transition\tid=3\tsource=1\ttarget=1\tkind=input\tcount=1\tlabel=b\n"
            "transition\tid=6\tsource=1\ttarget=0\tkind=output\tcount=1\tlabel=x\n");
}

TEST_F(CoverageTest, AStepTakesEveryTransitionBehindItsEventUnlessSimDrawsOne) {
  // From the closure {0, 1}, a leads along 0 a 2, 1 a 2 and 1 a 3.
  const std::vector<Edge> fan_out = {{0, "i", 1}, {0, "a", 2}, {1, "a", 2}, {1, "a", 3}};
  struct Case {
    const char* strategy;
    const char* after;
  };
  for (const Case& c : {Case{"ioco", "states=4/4\ttransitions=4/4\treachable=0"},
                        Case{"traces", "states=4/4\ttransitions=4/4\treachable=0"},
                        // The draw keeps state 3, the first of the list (3, 2, 2).
                        Case{"sim", "states=3/4\ttransitions=2/4\treachable=0"}}) {
    SCOPED_TRACE(c.strategy);
    start(fan_out, "a", "x", c.strategy);
    EXPECT_EQ(summary(), "states=2/4\ttransitions=1/4\treachable=1");
    step("a");
    EXPECT_EQ(summary(), c.after);
    TearDown();
  }
}

TEST_F(CoverageTest, ObservedQuiescenceTakesNoTransition) {
  start({{0, "a", 1}, {1, "x", 0}}, "a", "x");
  step("Delta");
  EXPECT_EQ(summary(), "states=1/2\ttransitions=0/2\treachable=1");
  EXPECT_EQ(coverage_detail_text(ut_coverage_detail()).substr(0, 18), "state\tid=0\tcount=2");
}

TEST_F(CoverageTest, ResetReturnsToTheInitialSuperstateAndKeepsCoverage) {
  // 3 and 1 are quiescent; the closure of 0 is {0, 3}.
  start({{0, "a", 1}, {1, "b", 2}, {2, "x", 0}, {0, "i", 3}, {3, "c", 3}}, "a,b,c", "x");
  step("a");
  step("Delta");
  ASSERT_EQ(current_states(), States{1});
  ASSERT_TRUE(Global_previous_was_delta(channel("out"))->was_delta);
  int draws = draws_so_far();
  take_notes();
  ut_restart();
  EXPECT_EQ(take_notes(), "");
  EXPECT_EQ(current_states(), (States{0, 3}));
  EXPECT_EQ(menu_text(), "Delta c a");
  // A new run has observed no quiescence yet.
  EXPECT_FALSE(Global_previous_was_delta(channel("out"))->was_delta);
  // The initial superstate counts once more, its internal step too.
  EXPECT_EQ(summary(), "states=3/4\ttransitions=2/5\treachable=1");
  EXPECT_EQ(coverage_detail_text(ut_coverage_detail()),
            "state\tid=0\tcount=2\n"
            "state\tid=1\tcount=2\n"
            "state\tid=2\tcount=0\n"
            "state\tid=3\tcount=2\n"
            "transition\tid=0\tsource=0\ttarget=1\tkind=input\tcount=1\tlabel=a\n"
            "transition\tid=1\tsource=1\ttarget=2\tkind=input\tcount=0\tlabel=b\n"
            "transition\tid=2\tsource=2\ttarget=0\tkind=output\tcount=0\tlabel=x\n"
            "transition\tid=3\tsource=0\ttarget=3\tkind=internal\tcount=2\tlabel=i\n"
            "transition\tid=4\tsource=3\ttarget=3\tkind=input\tcount=0\tlabel=c\n");
  // A reset draws nothing: the generator goes on where it was.
  EXPECT_EQ(draws_so_far(), draws + 1);
}

TEST_F(CoverageTest, ResetToASinkStateWarnsAsAtStart) {
  const std::string warning = "sink states 1\n";
  EXPECT_EQ(start({}, "a", "x"), warning);
  take_notes();
  ut_restart();
  EXPECT_EQ(take_notes(), warning);
  EXPECT_EQ(summary(), "states=1/1\ttransitions=0/0\treachable=0");
}

TEST_F(CoverageTest, TotalsLeaveOutWhatATestCannotReach) {
  // 1 is reached only through the undeclared gate u; 2 not at all.
  start({{0, "u", 1}, {1, "a", 0}, {2, "a", 0}, {0, "a", 0}}, "a", "");
  EXPECT_EQ(summary(), "states=1/1\ttransitions=0/1\treachable=1");
}

// The counts of every state and transition, by id and table position.
struct Counts {
  std::vector<uint32_t> states;
  std::vector<uint32_t> transitions;
};

Counts counts_now() {
  Counts counts;
  for (uint32_t s = 0; s < model_graph::state_count(); ++s) {
    counts.states.push_back(s < coverage_detail::counts().state_hits.size()
                                ? coverage_detail::counts().state_hits[s]
                                : 0);
  }
  for (uint32_t t = 0; t < model_graph::transition_end(); ++t) {
    counts.transitions.push_back(coverage_hits(t));
  }
  return counts;
}

// Large enough for a history beyond the processor's caches, where the targets
// of internal steps wait for their part of the history index before they join
// the superstate: every step still counts each state of the new superstate
// once, each internal step of those states once, and the visible transitions
// behind the event (under "sim" the one whose target was drawn) once.
TEST_F(CoverageTest, LargeSuperstatesCountAsTheirStatesAndTransitionsSay) {
  constexpr uint32_t kStates = 60000;
  std::mt19937 random(11);
  auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::vector<Edge> edges;
  for (uint32_t s = 1; s < kStates; ++s) edges.push_back({below(s), "i", s});
  for (uint32_t s = 0; s < kStates; ++s) {
    if (s % 3 == 0) edges.push_back({s, "i", below(kStates)});
    if (s % 2 == 0) edges.push_back({s, "a", below(kStates)});
    if (s % 5 == 0) edges.push_back({s, "x", below(kStates)});
  }
  std::shuffle(edges.begin(), edges.end(), random);  // ids differ from table positions
  for (const char* strategy : {"ioco", "sim"}) {
    SCOPED_TRACE(strategy);
    start(edges, "a", "x", strategy);
    Counts before{std::vector<uint32_t>(kStates, 0), {}};
    before.transitions.assign(model_graph::transition_end(), 0);
    std::vector<uint32_t> previous;  // the superstate before the step
    const char* stepped = nullptr;
    for (int round = 0; round < 6; ++round) {
      const std::vector<uint32_t> members = current_states();
      Counts expected = before;
      for (uint32_t s : members) {
        expected.states[s]++;
        for (uint32_t t = model_graph::first(s); t < model_graph::end(s); ++t) {
          if (model_graph::kind(t) == model_graph::Kind::internal) expected.transitions[t]++;
        }
      }
      const model_graph::Kind visible = stepped == nullptr || *stepped == 'a'
                                            ? model_graph::Kind::input
                                            : model_graph::Kind::output;
      uint32_t drawn = 0;  // visible transitions counted under "sim"
      for (uint32_t s : previous) {
        for (uint32_t t = model_graph::first(s); t < model_graph::end(s); ++t) {
          if (model_graph::kind(t) != visible) continue;
          if (std::string(strategy) == "ioco") {
            expected.transitions[t]++;
          } else if (model_graph::target(t) == members.front() &&
                     coverage_hits(t) == before.transitions[t] + 1) {
            expected.transitions[t]++;
            drawn++;
          }
        }
      }
      if (!previous.empty() && std::string(strategy) == "sim") {
        EXPECT_EQ(drawn, 1u) << round;
      }
      const Counts now = counts_now();
      ASSERT_EQ(now.states, expected.states) << round;
      ASSERT_EQ(now.transitions, expected.transitions) << round;

      before = now;
      previous = members;
      stepped = successors(event("a")).empty() ? "x" : "a";
      if (successors(event(stepped)).empty()) break;
      step(stepped);
    }
    TearDown();
  }
}

}  // namespace
