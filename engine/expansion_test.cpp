/*
 * Starts the engine on small hand-written transition graphs and checks the first superstate, the
 * menu and the statistics that expansion leaves behind. A test passes its edges to start(), with
 * the input and output gates and sometimes a strategy, and then reads current_states(),
 * menu_text(), the events' successor lists and Stats. State 0 is the initial state and the gate
 * "i" marks an internal step. Successor lists are expected newest first, so their order is part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using ExpansionTest = EngineTest;
using Successors = std::vector<uint32_t>;

// States 0, 1 and 2 are joined by internal steps. The steps 1 to 2 and 1 to 0 reach states already
// stored, which gives the two matches, and the five edges give #eventsexp 5. Only state 2 has no
// internal step, so Delta leads to 2 alone.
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
  EXPECT_EQ(Stats.nr_statematches_expanding, 1);
  EXPECT_EQ(Stats.exp_nr_states, 1);
}

TEST_F(ExpansionTest, SinkStatesAreCountedWarnedAndQuiescent) {
  std::string out = start({{0, "i", 1}, {0, "i", 2}}, "a", "x");
  EXPECT_EQ(out, "A_WARNING <expansion encountered 2 sink states>\n");
  EXPECT_EQ(Stats.nr_sink_states, 2);
  EXPECT_EQ(menu_text(), "Delta");
  EXPECT_EQ(successors(event("Delta")), (Successors{2, 1}));  // newest first
}

TEST_F(ExpansionTest, TracesDetectsNoQuiescence) {
  std::string out = start({{0, "i", 1}, {0, "a", 2}}, "a", "x", "traces");
  EXPECT_EQ(out, "A_WARNING <expansion encountered 1 sink states>\n");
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.edges, "a", "x");
    EXPECT_EQ(menu_text(), c.menu);
    // The suspension event leads back to the quiescent state itself.
    EXPECT_EQ(successors(event("Delta")), c.delta_successors);
    // Ends this case's session so that the next start() begins afresh; the framework calls
    // TearDown once more after the last case.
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

// State 0 brings b then a, state 1 adds c and, last, Delta, which reversed gives "Delta c a b".
// The repeated edge from 1 to 4 is kept, so a lists 4 twice.
TEST_F(ExpansionTest, MenuListsFirstOccurrencesInReverseAndSharesEvents) {
  start({{0, "i", 1}, {0, "b", 2}, {0, "a", 3}, {1, "a", 4}, {1, "c", 5}, {1, "a", 4}}, "a,b,c",
        "x");
  EXPECT_EQ(menu_text(), "Delta c a b");
  EXPECT_EQ(successors(event("a")), (Successors{4, 4, 3}));
  EXPECT_EQ(successors(event("b")), Successors{2});
  EXPECT_EQ(successors(event("Delta")), Successors{1});
  EXPECT_EQ(Stats.nr_events, 4);
  EXPECT_EQ(Stats.max_nr_events, 3);
  EXPECT_EQ(Stats.exp_nr_events, 6);
}

TEST_F(ExpansionTest, EventsOutsideTheMenuHaveNoSuccessorList) {
  start({{0, "a", 1}, {1, "b", 0}}, "a,b", "x");
  EXPECT_NE(event("a")->dest, nullptr);
  EXPECT_EQ(event("b")->dest, nullptr);
}

}  // namespace
