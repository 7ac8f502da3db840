/*
 * Pins the numbers drawn from a seed, because a changed sequence would change what a seeded run
 * does. Seed 1 yields 16838, 5758, 10113, 17515 and 31051, and the expectations depend on the
 * order of the calls. get_random(32768) returns the draw itself plus one, so it also reveals how
 * many draws went before it.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

TEST(RandomTest, SeedOneGivesTheFixedSequence) {
  seed_random(1);
  EXPECT_EQ(get_random(32768), 16838 + 1);
  EXPECT_EQ(get_random(32768), 5758 + 1);
  EXPECT_EQ(get_random(32768), 10113 + 1);
}

TEST(RandomTest, ScalesTheDrawToOneToN) {
  // 16838 / 32768 * 10 = 5.13..., 5758 / 32768 * 3 = 0.52..., 10113 / 32768 * 2 = 0.61...
  seed_random(1);
  EXPECT_EQ(get_random(10), 6);
  EXPECT_EQ(get_random(3), 1);
  EXPECT_EQ(get_random(2), 1);
  EXPECT_EQ(get_random(2), 2);  // 17515 / 32768 * 2 = 1.06...
}

TEST(RandomTest, OneAndZeroGiveOneButStillDraw) {
  seed_random(1);
  EXPECT_EQ(get_random(1), 1);
  EXPECT_EQ(get_random(0), 1);
  // This is the third number of the sequence, so the calls with 1 and 0 took one draw each.
  EXPECT_EQ(get_random(32768), 10113 + 1);
}

TEST(RandomTest, NegativeSeedsAreTakenModulo32Bits) {
  seed_random(-1);
  int first = get_random(32768);
  seed_random(-1);
  EXPECT_EQ(get_random(32768), first);
  // next = 0xFFFFFFFF * 1103515245 + 12345 (mod 2^32) = 3191464396.
  EXPECT_EQ(first, ((3191464396u >> 16) & 0x7FFF) + 1);
}

TEST(RandomTest, ChooseChannelDrawsEvenForOneChannel) {
  ut_channel a = UT_Channel(mkcasestring("choose-a"));
  ut_channel b = UT_Channel(mkcasestring("choose-b"));
  ut_channels one = Consut_channels(a, Nilut_channels());
  ut_channels two = Consut_channels(a, Consut_channels(b, Nilut_channels()));

  seed_random(1);
  EXPECT_EQ(choose_channel(one), a);
  EXPECT_EQ(choose_channel(two), a);  // 5758 / 32768 * 2 < 1
  EXPECT_EQ(choose_channel(two), a);  // 10113
  EXPECT_EQ(choose_channel(two), b);  // 17515
  // The fifth number: four choices used four draws, including the one from a single channel.
  EXPECT_EQ(get_random(32768), 31051 + 1);

  freelist_ut_channels(one);
  freelist_ut_channels(two);
}

// The length 0 makes get_random return 1 and the loop ends at once, so position is still 1 in the
// message.
TEST(RandomDeathTest, ChooseChannelOnAnEmptyListIsFatal) {
  EXPECT_EXIT(choose_channel(Nilut_channels());
              , testing::ExitedWithCode(255),
              "internal error: choose_channel reached end-of list with value 1\n"
              "assertion failed: choose_channel reached end-of-list$");
}

}  // namespace
