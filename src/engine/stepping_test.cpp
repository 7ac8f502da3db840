/*
 * Follows the superstate from one event to the next under the strategies that keep all successors
 * or draw one. The tests start a small model, step it with ut_check_input or ut_check_output, and
 * then look at the states, the notes, the counts and the successor store. Where a test compares
 * notes, take_notes() first discards those of the start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using SteppingTest = EngineTest;
using States = std::vector<uint32_t>;

// From 0 an internal step reaches 1; input a leads from 0 to 2 and from 1 to
// 2 and 3, so its successor list is (3, 2, 2).
const std::vector<Edge> kFanOut = {{0, "i", 1}, {0, "a", 2}, {1, "a", 2}, {1, "a", 3}};

// The list is (3, 2, 2), so the second 2 is already present and gives #statesmatchini 1. Neither 3
// nor 2 has a transition, hence two sink states.
TEST_F(SteppingTest, AllSuccessorsStartTheNewSuperstateOnce) {
  start(kFanOut, "a", "x");
  ASSERT_EQ(successors(event("a")), (States{3, 2, 2}));
  take_notes();
  EXPECT_EQ(ut_check_input(event("a"), true), event("a"));
  EXPECT_EQ(take_notes(), "sink states 2\n");
  EXPECT_EQ(current_states(), (States{3, 2}));
  EXPECT_EQ(printed(ut_print_statistics),
            " #statesini 2 #statesall 2 #statesexp 2 #statesmaxrun 2 #statesmatchini 1"
            " #statesmatchexp 0 #statesmatchall 1 #sinkstates 2 #events 1 #eventsmax 0"
            " #eventsexp 0");
}

TEST_F(SteppingTest, SimKeepsOneSuccessorDrawnAtRandom) {
  start(kFanOut, "a", "x", "sim");
  take_notes();
  ut_check_input(event("a"), true);
  // The channel of a took the first draw; 5758 / 32768 * 3 < 1 picks position 1.
  EXPECT_EQ(take_notes(),
            "draw among 3\n"
            "drawn 1\n"
            "sink states 1\n");
  // Position 1 is the newest entry, 3. Under "sim" the match count stays 0, because just one state
  // joins.
  EXPECT_EQ(current_states(), States{3});
  EXPECT_EQ(engine_core().Stats.ini_nr_states, 1);
  EXPECT_EQ(engine_core().Stats.nr_statematches_initial, 0);
}

TEST_F(SteppingTest, SimDrawsEvenForASingleSuccessor) {
  start({{0, "a", 1}, {1, "a", 0}}, "a", "x", "sim");
  take_notes();
  ut_check_input(event("a"), true);
  EXPECT_EQ(take_notes(),
            "draw among 1\n"
            "drawn 1\n");
  EXPECT_EQ(current_states(), States{1});
  EXPECT_EQ(draws_so_far(), 2);  // the channel of a, then the state
}

// The flag is set after the suspension step and cleared by the next event that is not a suspension
// event. In state 1 the output x is possible, so Delta is missing from the menu.
TEST_F(SteppingTest, SuspensionStepSetsWasDeltaUntilAnOrdinaryStep) {
  start({{0, "a", 1}, {1, "x", 0}}, "a", "x");
  ut_channel out = channel("out");
  EXPECT_EQ(menu_text(), "Delta a");

  EXPECT_EQ(ut_check_output(event("Delta")), event("Delta"));
  EXPECT_TRUE(Global_previous_was_delta(out)->was_delta);
  EXPECT_EQ(current_states(), States{0});  // quiescence leaves the model where it is
  EXPECT_EQ(menu_text(), "Delta a");

  ut_check_input(event("a"), true);
  EXPECT_FALSE(Global_previous_was_delta(out)->was_delta);
  EXPECT_EQ(menu_text(), "x");
}

TEST_F(SteppingTest, AStepReleasesEverySuccessorListOfTheOldMenu) {
  start({{0, "a", 1}, {0, "b", 2}, {1, "x", 0}}, "a,b", "x");
  ut_check_input(event("a"), true);
  EXPECT_EQ(event("a")->dest, nullptr);
  // b was not taken, yet its list must go too: emptying the store would leave an event with a list
  // that no longer holds.
  EXPECT_EQ(event("b")->dest, nullptr);
  EXPECT_EQ(event("Delta")->dest, nullptr);
  EXPECT_EQ(successor_store().used, 1u);  // only x's one successor is stored
}

TEST_F(SteppingTest, CleanupReleasesTheMenuAndTheTable) {
  start(kFanOut, "a", "x");
  // Two nulls mean the engine's own menu and its current superstate; with that menu released, the
  // store is emptied as well.
  caesar_cleanup(nullptr, nullptr);
  EXPECT_EQ(event("a")->dest, nullptr);
  EXPECT_EQ(superstate_size(), 0u);
  EXPECT_EQ(successor_store().used, 0u);
}

TEST(TakeStateDeathTest, RunningOffTheListIsFatal) {
  uint64_t state = 7;  // room for a state of any of the sizes copied word-wise
  ut_successors* list = new_successors();
  add_successor_state(list, &state);
  EXPECT_EQ(*static_cast<const uint32_t*>(take_state(list, 1)), 7u);
  // The list has one entry. Passing it lowers the place from 3 to 2, which is the value in the
  // message. The exit happens in a child process, so the list is still here to release.
  EXPECT_EXIT(take_state(list, 3);, testing::ExitedWithCode(255),
                                  "internal error: take_state reached end-of list with value 2\n"
                                  "assertion failed: take_state reached end-of-list$");
  release_successors(list);
  empty_successor_store();
}

}  // namespace
