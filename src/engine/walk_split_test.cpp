// The cut of one walk into shares, on graphs small enough to walk by hand.
#include "engine/walk_split.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/walk_split_graphs.h"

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

TEST(WalkSplit, AWalkThatTakesNothingLeavesEverythingInNoPart) {
  // The initial state has no transition: the walk ends where it starts.
  EXPECT_EQ(walk_split::parts(graph_of(2, {{1, 0}, {1, 1}}), 2, 0),
            (std::vector<uint32_t>{kNone, kNone}));
}

// The walk's searches go on where the last one from the same state stopped
// rather than starting again: the parts must stay what a search from scratch
// at every stop gave, also where the bound on the searches' work cuts the
// walk short. The digests were recorded with searches from scratch.
struct Recorded {
  std::string name;
  walk_split::Graph graph;
  uint32_t count;
  uint64_t budget;
  uint64_t max_work;
  uint64_t digest;
};

void PrintTo(const Recorded& c, std::ostream* out) {
  *out << c.name;
}

uint64_t digest(const std::vector<uint32_t>& parts) {
  uint64_t hash = 1469598103934665603u;  // FNV-1a over the values
  for (uint32_t part : parts) {
    hash ^= part;
    hash *= 1099511628211u;
  }
  return hash;
}

class WalkSplitRecorded : public testing::TestWithParam<Recorded> {};

TEST_P(WalkSplitRecorded, GivesThePartsAsRecorded) {
  const Recorded& c = GetParam();
  EXPECT_EQ(digest(walk_split::parts(c.graph, c.count, c.budget, c.max_work)), c.digest);
}

using walk_split::graphs::random_graph;
using walk_split::graphs::shuffled_tree;
constexpr uint64_t kWork = 200'000'000;

INSTANTIATE_TEST_SUITE_P(
    Graphs, WalkSplitRecorded,
    testing::Values(
        // Every leaf's output leads back to the root, from which each search
        // starts: one search of the whole tree, resumed at every leaf.
        Recorded{"Tree", shuffled_tree(3000, true, 1), 7, 1000, kWork, 0x23e29f4e0c306abeu},
        Recorded{"TreeWithoutBudget", shuffled_tree(3000, true, 2), 3, 0, kWork,
                 0xb6f70b9f5c39654au},
        // Leaves are dead ends: the walk goes back to the root.
        Recorded{"TreeOfInternalSteps", shuffled_tree(3000, false, 3), 5, 500, kWork,
                 0xc7d995747d39c9d1u},
        // Searches from scratch would finish 2.2 million states: the bound
        // stops the walk after a fifth of the tree.
        Recorded{"TreeCutByTheBound", shuffled_tree(3000, true, 4), 7, 1000, 100'000,
                 0x34ac9af209a49b2au},
        // Searches from everywhere, a few resumed.
        Recorded{"Random", random_graph(2000, 4, 5), 7, 1000, kWork, 0x9d42486d8dc38506u},
        Recorded{"RandomSparse", random_graph(3000, 2, 6), 4, 0, kWork, 0xe5e94a2c340978f3u},
        Recorded{"RandomCutByTheBound", random_graph(2000, 4, 7), 7, 0, 20'000,
                 0xa023a364611b402du}),
    [](const testing::TestParamInfo<Recorded>& info) { return info.param.name; });

}  // namespace
