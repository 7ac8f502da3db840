#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/coverage_internal.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using ExpansionTest = EngineTest;
using Successors = std::vector<uint32_t>;

TEST_F(ExpansionTest, ClosesUnderInternalStepsExpandingEachStateOnce) {
  std::string out =
      start({{0, "i", 1}, {0, "i", 2}, {1, "i", 2}, {1, "i", 0}, {2, "a", 3}}, "a", "x");
  EXPECT_EQ(out, "");
  EXPECT_EQ(current_states(), (Successors{0, 1, 2}));
  EXPECT_EQ(menu_text(), "Delta a");
  EXPECT_EQ(successors(event("a")), Successors{3});
  EXPECT_EQ(successors(event("Delta")), Successors{2});
  EXPECT_EQ(printed(ut_print_statistics),
            " #statesini 1 #statesall 3 #statesexp 3 #statesmaxrun 3 #statesmatchini 0"
            " #statesmatchexp 2 #statesmatchall 2 #sinkstates 0 #events 2 #eventsmax 2"
            " #eventsexp 5");
}

TEST_F(ExpansionTest, InternalSelfLoopCountsAsMatchAndBlocksQuiescence) {
  start({{0, "i", 0}, {0, "a", 1}}, "a", "x");
  EXPECT_EQ(current_states(), Successors{0});
  EXPECT_EQ(menu_text(), "a");
  EXPECT_EQ(engine_core().Stats.nr_statematches_expanding, 1);
  EXPECT_EQ(engine_core().Stats.exp_nr_states, 1);
}

TEST_F(ExpansionTest, SinkStatesAreCountedWarnedAndQuiescent) {
  std::string out = start({{0, "i", 1}, {0, "i", 2}}, "a", "x");
  EXPECT_EQ(out, "sink states 2\n");
  EXPECT_EQ(engine_core().Stats.nr_sink_states, 2);
  EXPECT_EQ(menu_text(), "Delta");
  EXPECT_EQ(successors(event("Delta")), (Successors{2, 1}));  // newest first
}

TEST_F(ExpansionTest, TracesDetectsNoQuiescence) {
  std::string out = start({{0, "i", 1}, {0, "a", 2}}, "a", "x", "traces");
  EXPECT_EQ(out, "sink states 1\n");
  EXPECT_EQ(menu_text(), "a");
}

TEST_F(ExpansionTest, QuiescenceDependsOnTheTransitionsOfTheState) {
  struct Case {
    const char* what;
    std::vector<Edge> edges;
    const char* menu;
    Successors delta_successors;
  };
  const Case cases[] = {
      {"input only", {{0, "a", 1}}, "Delta a", {0}},
      {"output on the channel", {{0, "x", 1}}, "x", {}},
      {"input and output", {{0, "a", 1}, {0, "x", 1}}, "x a", {}},
      {"undeclared gate", {{0, "u", 1}}, "Delta u", {0}},
      {"internal step to a sink", {{0, "i", 1}}, "Delta", {1}},
      // The suspension event of a channel is an output on it, also as a label.
      {"suspension event as a label", {{0, "Delta", 1}}, "Delta", {1}},
      {"suspension event as a label after quiescence",
       {{0, "i", 1}, {0, "i", 2}, {1, "a", 3}, {2, "Delta", 3}},
       "Delta a",
       {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.edges, "a", "x");
    EXPECT_EQ(menu_text(), c.menu);
    // The suspension event leads back to the quiescent state itself.
    EXPECT_EQ(successors(event("Delta")), c.delta_successors);
    TearDown();
  }
}

TEST_F(ExpansionTest, QuiescenceIsPerOutputChannel) {
  use_channels({{"in", false, ""}, {"out", true, "Delta"}, {"out2", true, "Delta2"}});
  // Seed 1 draws 16838 for y: position 2 of the output channels (out2, out).
  start({{0, "y", 1}}, "a", "y");
  EXPECT_EQ(event("y")->chan, channel("out"));
  EXPECT_EQ(menu_text(), "Delta2 y");
  EXPECT_EQ(successors(event("Delta2")), Successors{0});
}

TEST_F(ExpansionTest, MenuListsFirstOccurrencesInReverseAndSharesEvents) {
  start({{0, "i", 1}, {0, "b", 2}, {0, "a", 3}, {1, "a", 4}, {1, "c", 5}, {1, "a", 4}}, "a,b,c",
        "x");
  EXPECT_EQ(menu_text(), "Delta c a b");
  EXPECT_EQ(successors(event("a")), (Successors{4, 4, 3}));
  EXPECT_EQ(successors(event("b")), Successors{2});
  EXPECT_EQ(successors(event("Delta")), Successors{1});
  EXPECT_EQ(engine_core().Stats.nr_events, 4);
  EXPECT_EQ(engine_core().Stats.max_nr_events, 3);
  EXPECT_EQ(engine_core().Stats.exp_nr_events, 6);
}

TEST_F(ExpansionTest, EventsOutsideTheMenuHaveNoSuccessorList) {
  start({{0, "a", 1}, {1, "b", 0}}, "a,b", "x");
  EXPECT_NE(event("a")->dest, nullptr);
  EXPECT_EQ(event("b")->dest, nullptr);
}

// The expansion keeps what it learns of the first 65,536 labels of a model in a
// memo; a transition whose label lies beyond is classified, and its event
// found, anew each time. Both ways give the same superstate, menu, counters
// and coverage.
TEST_F(ExpansionTest, LabelsBeyondTheMemoExpandAsLabelsWithinIt) {
  const std::vector<Edge> reachable = {{0, "i !1", 1}, {0, "i !2", 2}, {1, "a !1", 3},
                                       {2, "a !1", 4}, {2, "x !2", 4}, {2, "i !1", 1}};
  struct Seen {
    std::vector<uint32_t> states;
    std::string menu;
    std::vector<std::vector<uint32_t>> successors;  // of "a !1", "x !2" and Delta
    std::string statistics;
    std::vector<uint32_t> hits;  // of the reachable transitions
  };
  auto expand_after = [this, &reachable](uint32_t filler_labels) {
    // Labels are numbered by first appearance, so the filler's come first;
    // their transitions, from a state no run reaches, come last in the table.
    std::vector<Edge> edges;
    for (uint32_t n = 0; n < filler_labels; ++n) {
      edges.push_back({9, "f !" + std::to_string(n), 9});
    }
    edges.insert(edges.end(), reachable.begin(), reachable.end());
    start(edges, "a", "x");
    Seen seen{current_states(), menu_text(), {}, printed(ut_print_statistics), {}};
    for (const char* text : {"a !1", "x !2", "Delta"}) {
      seen.successors.push_back(successors(event(text)));
    }
    for (uint32_t t = 0; t < reachable.size(); ++t) seen.hits.push_back(coverage_hits(t));
    TearDown();
    return seen;
  };
  const Seen within = expand_after(0);
  EXPECT_EQ(within.states, (Successors{0, 1, 2}));
  EXPECT_EQ(within.menu, "x !2 Delta a !1");
  EXPECT_EQ(within.successors, (std::vector<Successors>{{4, 3}, {4}, {1}}));
  EXPECT_EQ(within.hits, (std::vector<uint32_t>{1, 1, 0, 0, 0, 1}));

  const Seen beyond = expand_after(65536);
  EXPECT_EQ(beyond.states, within.states);
  EXPECT_EQ(beyond.menu, within.menu);
  EXPECT_EQ(beyond.successors, within.successors);
  EXPECT_EQ(beyond.statistics, within.statistics);
  EXPECT_EQ(beyond.hits, within.hits);
}

// The superstate of a plain breadth-first closure in which every internal
// step's target joins at once: its states in the order they joined and the
// number of targets that were in it already.
struct Closure {
  std::vector<uint32_t> order;
  int matches = 0;
};

Closure plain_closure(const std::vector<Edge>& edges, uint32_t states,
                      const std::vector<uint32_t>& seeds, int* seed_matches) {
  std::vector<std::vector<uint32_t>> internal_targets(states);
  for (const Edge& edge : edges) {
    if (edge.label == "i") internal_targets[edge.from].push_back(edge.to);
  }
  Closure closure;
  std::vector<bool> member(states, false);
  *seed_matches = 0;
  for (uint32_t seed : seeds) {
    if (member[seed]) {
      ++*seed_matches;
      continue;
    }
    member[seed] = true;
    closure.order.push_back(seed);
  }
  for (size_t next = 0; next < closure.order.size(); ++next) {
    for (uint32_t target : internal_targets[closure.order[next]]) {
      if (member[target]) {
        closure.matches++;
      } else {
        member[target] = true;
        closure.order.push_back(target);
      }
    }
  }
  return closure;
}

std::vector<int32_t> as_vector(const ut_superstate_t& numbers) {
  return {numbers.array, numbers.array + numbers.count};
}

std::vector<int32_t> sorted(std::vector<int32_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Large enough for a history beyond the processor's caches, where the targets
// of internal steps wait for their part of the history index before they
// join. The step on a then enters states seen before, in another order, so
// that their history numbers are not ascending.
TEST_F(ExpansionTest, LargeClosuresAreThoseOfAPlainBreadthFirstSearch) {
  constexpr uint32_t kStates = 40000;
  std::mt19937 random(7);
  auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  std::vector<Edge> edges;
  for (uint32_t s = 1; s < kStates; ++s) edges.push_back({below(s), "i", s});
  for (uint32_t s = 0; s < kStates; ++s) {
    if (s % 3 == 0) {
      edges.push_back({s, "i", below(kStates)});
      edges.push_back({s, "i", below(kStates)});
    }
    if (s % 5 == 0) edges.push_back({s, "a", below(kStates)});
    if (s % 7 == 0) edges.push_back({s, "x", below(kStates)});
  }
  start(edges, "a", "x");

  int seed_matches = 0;
  Closure first = plain_closure(edges, kStates, {0}, &seed_matches);
  ASSERT_EQ(first.order.size(), kStates);
  EXPECT_EQ(current_states(), first.order);
  EXPECT_EQ(engine_core().Stats.nr_statematches_expanding, first.matches);
  EXPECT_EQ(engine_core().Stats.exp_nr_states, static_cast<int32_t>(kStates));
  // Every state is new: history numbers in the order of joining.
  std::vector<int32_t> all_numbers(kStates);
  for (uint32_t h = 0; h < kStates; ++h) all_numbers[h] = static_cast<int32_t>(h);
  EXPECT_EQ(as_vector(engine_core().allstates), all_numbers);
  std::vector<int32_t> history_of(kStates);
  for (uint32_t h = 0; h < kStates; ++h) history_of[first.order[h]] = static_cast<int32_t>(h);

  // Quiescent are the states without internal steps and outputs.
  std::vector<bool> moves(kStates, false);
  for (const Edge& edge : edges) {
    if (edge.label != "a") moves[edge.from] = true;
  }
  std::vector<uint32_t> quiescent;
  for (uint32_t s : first.order) {
    if (!moves[s]) quiescent.push_back(s);
  }
  std::reverse(quiescent.begin(), quiescent.end());
  EXPECT_EQ(successors(event("Delta")), quiescent);

  std::vector<uint32_t> a_targets = successors(event("a"));
  take_notes();
  ut_check_input(event("a"), true);
  take_notes();
  Closure second = plain_closure(edges, kStates, a_targets, &seed_matches);
  EXPECT_EQ(current_states(), second.order);
  EXPECT_EQ(engine_core().Stats.nr_statematches_initial, seed_matches);
  EXPECT_EQ(engine_core().Stats.nr_statematches_expanding, second.matches);
  std::vector<int32_t> init;
  std::vector<int32_t> trans;
  for (size_t i = 0; i < second.order.size(); ++i) {
    (static_cast<int32_t>(i) < engine_core().Stats.ini_nr_states ? init : trans)
        .push_back(history_of[second.order[i]]);
  }
  ASSERT_FALSE(std::is_sorted(init.begin(), init.end()));
  EXPECT_EQ(as_vector(engine_core().initstates), sorted(init));
  EXPECT_EQ(as_vector(engine_core().transstates), sorted(trans));
  init.insert(init.end(), trans.begin(), trans.end());
  EXPECT_EQ(as_vector(engine_core().allstates), sorted(init));
}

}  // namespace
