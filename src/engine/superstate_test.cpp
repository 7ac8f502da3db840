#include "engine/superstate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using SuperstateTest = EngineTest;
using States = std::vector<uint32_t>;

TEST_F(SuperstateTest, StatesOfTheLastRoundAreNoMembersOnceTheRoundsStartAgain) {
  start({{0, "i", 1}, {1, "a", 0}}, "a", "x");
  ASSERT_EQ(current_states(), (States{0, 1}));
  // The next superstate would be round 0, which every fresh entry holds.
  superstate().round = UINT32_MAX;
  ut_check_input(event("a"), true);
  EXPECT_EQ(current_states(), (States{0, 1}));
  EXPECT_EQ(engine_core().Stats.nr_statematches_initial, 0);
  EXPECT_EQ(engine_core().Stats.nr_statematches_expanding, 0);
}

// 1 and 2 join in the order of their history numbers at start; afterwards a
// step or internal steps may bring them in the other order.
TEST_F(SuperstateTest, HistoryListsOfStatesReachedDirectlyAreSorted) {
  start({{0, "i", 1}, {0, "i", 2}, {1, "a", 1}, {2, "a", 2}}, "a", "x");
  take_notes();
  ut_check_input(event("a"), true);  // successors of a, newest first: 2, 1
  take_notes();
  EXPECT_EQ(current_states(), (States{2, 1}));
  EXPECT_EQ(printed(ut_print_superstate), "super=0\tinit=1-2\ttrans=");
  EXPECT_EQ(printed(ut_print_state), "\t state number\n2 \n1 \n");
}

TEST_F(SuperstateTest, HistoryListsOfStatesReachedByInternalStepsAreSorted) {
  start({{0, "i", 1}, {0, "i", 2}, {0, "b", 3}, {3, "i", 2}, {3, "i", 1}}, "b", "x");
  take_notes();
  ut_check_input(event("b"), true);
  take_notes();
  EXPECT_EQ(current_states(), (States{3, 2, 1}));
  EXPECT_EQ(printed(ut_print_superstate), "super=0\tinit=3\ttrans=1-2");
}

}  // namespace
