/*
 * Checks the successor store through its lists: interleaved appends must come back newest first,
 * and emptying must keep or free blocks by recent use. The states are plain numbers, written by
 * add and read back by number_at. The store is shared engine state, so the fixture empties it
 * after each test.
 */
#include "engine/successors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/engine_internal.h"

namespace {

uint32_t number_at(const void* state) {
  uint32_t number;
  std::memcpy(&number, state, sizeof number);
  return number;
}

std::vector<uint32_t> states_of(const ut_successors* list) {
  std::vector<uint32_t> states;
  for_each_successor(list, [&states](const void* state) { states.push_back(number_at(state)); });
  return states;
}

void add(ut_successors* list, uint32_t number) {
  uint64_t state = number;  // room for a state of any size copied word-wise
  add_successor_state(list, &state);
}

class SuccessorStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ut_successors* list : lists_) release_successors(list);
    empty_successor_store();
  }
  ut_successors* new_list() {
    lists_.push_back(new_successors());
    return lists_.back();
  }

 private:
  std::vector<ut_successors*> lists_;
};

TEST_F(SuccessorStoreTest, ListsThreadedThroughTheStoreKeepTheirOrderAcrossBlocks) {
  ut_successors* even = new_list();
  ut_successors* odd = new_list();
  // Blocks hold 1024, 2048 and 4096 entries, so 5000 reach into the third.
  constexpr uint32_t kStates = 5000;  // beyond the first blocks
  for (uint32_t n = 0; n < kStates; ++n) add(n % 2 == 0 ? even : odd, n);
  EXPECT_EQ(even->count, kStates / 2);
  std::vector<uint32_t> expected;
  for (uint32_t n = kStates; n-- > 0;) {
    if (n % 2 == 1) expected.push_back(n);
  }
  EXPECT_EQ(states_of(odd), expected);
  EXPECT_EQ(number_at(take_state(odd, 1)), kStates - 1);
  // Places count from 1 at the newest: the 2000th odd number down from 4999 is 4999 - 2 * 1999 =
  // 1001.
  EXPECT_EQ(number_at(take_state(odd, 2000)), expected[1999]);
  EXPECT_EQ(number_at(take_state(even, kStates / 2)), 0u);
}

TEST_F(SuccessorStoreTest, EmptyingKeepsMemoryForTwiceTheLargerOfTheLastTwoUses) {
  auto allocated_blocks = [] {
    int blocks = 0;
    for (unsigned char* block : successor_store().blocks) blocks += block != nullptr;
    return blocks;
  };
  ut_successors* list = new_list();
  for (uint32_t n = 0; n < 100000; ++n) add(list, n);
  int large = allocated_blocks();
  empty_successor_store();
  EXPECT_EQ(allocated_blocks(), large);  // the next superstate may be as large
  // Emptying made the old list's entry numbers stale, hence a new list.
  add(list = new_list(), 1);
  empty_successor_store();
  EXPECT_EQ(allocated_blocks(), large);  // one small superstate among large ones
  add(list = new_list(), 1);
  // The last two uses are now 1 and 1, which keeps room for 2 entries; block 1 starts at entry
  // 1024, so it and the later ones are freed.
  empty_successor_store();
  EXPECT_EQ(allocated_blocks(), 1);  // small ones for a while: the first block stays
  add(list = new_list(), 7);
  EXPECT_EQ(states_of(list), std::vector<uint32_t>{7});
}

}  // namespace
