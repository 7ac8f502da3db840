// The cut of one walk into shares, on graphs small enough to walk by hand.
#include "engine/walk_split.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using walk_split::kNone;

struct Edge {
  uint32_t source;
  uint32_t target;
  char kind = 'o';        // 'i' an input (two steps), 'o' an output (one), 't' internal (none)
  uint32_t head = kNone;  // its step's first transition; kNone: itself
};

walk_split::Graph graph_of(uint32_t states, const std::vector<Edge>& edges) {
  walk_split::Graph graph;
  graph.states = states;
  for (uint32_t t = 0; t < edges.size(); ++t) {
    graph.source.push_back(edges[t].source);
    graph.target.push_back(edges[t].target);
    graph.internal.push_back(edges[t].kind == 't');
    graph.input.push_back(edges[t].kind == 'i');
    graph.step_head.push_back(edges[t].head == kNone ? t : edges[t].head);
  }
  return graph;
}

struct Case {
  std::string name;
  uint32_t states;
  std::vector<Edge> edges;
  uint32_t count;
  uint64_t budget;
  std::vector<uint32_t> parts;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class WalkSplitTest : public testing::TestWithParam<Case> {};

TEST_P(WalkSplitTest, CutsTheWalkAsCountedByHand) {
  const Case& c = GetParam();
  EXPECT_EQ(walk_split::parts(graph_of(c.states, c.edges), c.count, c.budget), c.parts);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, WalkSplitTest,
    testing::Values(
        // Two loops out of the initial state walked one after the other, 4
        // steps: 2 is the least limit that makes two pieces (with 1, each
        // step is a piece, as the way back into a loop costs a step).
        Case{"TwoLoopsInTwo", 3, {{0, 1}, {1, 0}, {0, 2}, {2, 0}}, 2, 0, {0, 0, 1, 1}},
        // A ring: the second piece starts at 3, and the way there is the whole
        // first piece, which its shard takes anyway.
        Case{"RingInTwo", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, 2, 0, {1, 1, 1, 1}},
        // A budget of 2 steps for two shards: pieces of 1 step each, the
        // first the way into the second (which so costs 2). Part 0 has 0
        // steps left after its piece, part 1 -1: the third piece goes to part
        // 0, and the fourth too, the lower of two parts with -1 left.
        Case{"TwoLoopsForASmallBudget", 3, {{0, 1}, {1, 0}, {0, 2}, {2, 0}}, 2, 2, {1, 1, 0, 0}},
        // Inputs cost two steps each: 8 steps for two shards cut the ring of
        // inputs into pieces of at most 4 (a b, c, d), where it is cut into
        // two for no budget.
        Case{"RingOfInputsForABudget",
             4,
             {{0, 1, 'i'}, {1, 2, 'i'}, {2, 3, 'i'}, {3, 0, 'i'}},
             2,
             8,
             {1, 1, 1, 0}},
        // A Mealy machine's steps: each output goes with the input it answers,
        // even where the limit would cut between them.
        Case{"StepsStayWhole",
             3,
             {{0, 1, 'i'}, {0, 2, 'i'}, {1, 0, 'o', 0}, {2, 0, 'o', 1}},
             2,
             0,
             {0, 1, 0, 1}},
        // A dead end sends the walk back to the initial state, from where the
        // second piece starts at no cost; a transition out of a state that
        // cannot be reached is in no piece.
        Case{"DeadEndAndUnreachable", 4, {{0, 1}, {0, 2}, {3, 0}}, 2, 0, {0, 1, kNone}},
        // An internal step costs nothing and stays with the output before it.
        Case{"InternalStepCostsNothing",
             3,
             {{0, 1}, {1, 0, 't', 0}, {0, 2}, {2, 0}},
             2,
             0,
             {0, 0, 1, 1}},
        // One part: everything the walk takes.
        Case{"OnePart", 2, {{0, 1}, {1, 0}, {1, 1}}, 1, 0, {0, 0, 0}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(WalkSplit, TransitionsATestCannotTakeAreInNoPart) {
  walk_split::Graph graph = graph_of(2, {{0, 1}, {1, 0}});
  graph.source[1] = kNone;
  EXPECT_EQ(walk_split::parts(graph, 2, 0), (std::vector<uint32_t>{0, kNone}));
}

TEST(WalkSplit, AWalkStoppedByItsWorkLeavesTheRestInNoPart) {
  // After 0 1 2 1 the walk searches from 1 for a transition not yet taken,
  // finds none and would go back to 0 for the loop there; a bound of one
  // state stops it before.
  const walk_split::Graph graph = graph_of(3, {{0, 1}, {1, 2}, {2, 1}, {0, 0}});
  EXPECT_EQ(walk_split::parts(graph, 2, 0), (std::vector<uint32_t>{0, 0, 0, 1}));
  // Cut after 0 1 2: the second piece starts at 2, reached over 0 1.
  EXPECT_EQ(walk_split::parts(graph, 2, 0, 1), (std::vector<uint32_t>{1, 1, 1, kNone}));
}

}  // namespace
