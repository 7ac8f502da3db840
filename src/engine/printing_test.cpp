/*
 * Compares the engine's printed texts with exact strings: number ranges, the superstate, its
 * statistics and its states. The buffer behind the range texts reports each growth on stderr, so
 * tests whose growth depends on what ran before capture that stream and drop it. The fixture tests
 * start an engine on kRound and, where they need another superstate, step it with ut_check_input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/engine_test_support.h"

namespace {

using PrintingTest = EngineTest;

std::string range_text(std::vector<int32_t> numbers) {
  return ut_superstate_array_tostr({numbers.data(), static_cast<int32_t>(numbers.size())});
}

TEST(RangeTextTest, WritesRunsAsRanges) {
  testing::internal::CaptureStderr();  // the buffer's first growth
  struct Case {
    std::vector<int32_t> numbers;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 2, 5, 7, 8}, "0-2,5,7-8"},
      {{3}, "3"},
      {{4, 5}, "4-5"},
      {{}, ""},
      {{1, 3, 5}, "1,3,5"},
      {{0, 2, 3, 4, 9}, "0,2-4,9"},
  };
  for (const Case& c : cases) EXPECT_EQ(range_text(c.numbers), c.text);
  testing::internal::GetCapturedStderr();
}

TEST(RangeTextTest, LongTextsGrowTheBuffer) {
  std::vector<int32_t> numbers;
  std::string expected;
  // The step of 2 leaves no neighbours to merge, so 100 numbers of 7 digits and 99 commas make 799
  // characters, far more than the 40 bytes of a first growth.
  for (int32_t n = 1000000; n < 1000000 + 200; n += 2) {
    numbers.push_back(n);
    expected += (expected.empty() ? "" : ",") + std::to_string(n);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(range_text(numbers), expected);
  testing::internal::GetCapturedStderr();
}

// The new capacity is 4 * (old + increment): 40 from 0, 200 from 40 and 840 from 200, with an
// increment of 10 throughout. It grows only when fewer than the 15 wanted bytes are free.
TEST(BufferTest, GrowsByFourTimesCapacityPlusIncrementWithALineEach) {
  char* buffer = nullptr;
  int capacity = 0;
  testing::internal::CaptureStderr();
  bufmkroom(&buffer, &capacity, 0, 15, 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bufrealloc(0, 0, 40)\n");
  EXPECT_EQ(capacity, 40);

  char hex[32];
  // The line shows the old address, which must be taken before the call because growing may move
  // the buffer.
  snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)));
  testing::internal::CaptureStderr();
  bufmkroom(&buffer, &capacity, 30, 15, 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("bufrealloc(") + hex + ", 40, 200)\n");
  EXPECT_EQ(capacity, 200);

  testing::internal::CaptureStderr();
  bufmkroom(&buffer, &capacity, 185, 15, 10);  // exactly 15 free: no growth
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  bufmkroom(&buffer, &capacity, 190, 15, 10);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(capacity, 840);
  free(buffer);
}

// Edges: an internal step from 0 to 3 and from 3 to 3; a from 0 and 3 to 1;
// from 1, b back to 0 and c to the sink 2.
const std::vector<Edge> kRound = {{0, "i", 3}, {3, "i", 3}, {0, "a", 1},
                                  {3, "a", 1}, {1, "b", 0}, {1, "c", 2}};

// init and trans number the states in the order they were met: 0, 3, 1 and 2 become 0, 1, 2 and 3.
// b leads back to the states 0 and 3, so super is 0 again instead of a new number.
TEST_F(PrintingTest, SuperstatesKeepTheirIdentifierForTheWholeRun) {
  start(kRound, "a,b,c", "x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(printed(ut_print_superstate), "super=0\tinit=0\ttrans=1");
  ut_check_input(event("a"), true);
  EXPECT_EQ(printed(ut_print_superstate), "super=1\tinit=2\ttrans=");
  ut_check_input(event("b"), true);
  EXPECT_EQ(printed(ut_print_superstate), "super=0\tinit=0\ttrans=1");
  ut_check_input(event("a"), true);
  EXPECT_EQ(printed(ut_print_superstate), "super=1\tinit=2\ttrans=");
  take_notes();
  ut_check_input(event("c"), true);
  take_notes();
  EXPECT_EQ(printed(ut_print_superstate), "super=2\tinit=3\ttrans=");
  testing::internal::GetCapturedStderr();
}

// 0 and 3 have four transitions, two internal and two with a, so #eventsexp is 4 but #events 1;
// the step from 3 to itself is the match. Both then reach 1 by a, and the second arrival counts
// under #statesmatchini.
TEST_F(PrintingTest, StatisticsAfterAStep) {
  start(kRound, "a,b,c", "x");
  EXPECT_EQ(printed(ut_print_statistics),
            " #statesini 1 #statesall 2 #statesexp 2 #statesmaxrun 2 #statesmatchini 0"
            " #statesmatchexp 1 #statesmatchall 1 #sinkstates 0 #events 1 #eventsmax 2"
            " #eventsexp 4");
  ut_check_input(event("a"), true);
  EXPECT_EQ(printed(ut_print_statistics),
            " #statesini 1 #statesall 1 #statesexp 1 #statesmaxrun 2 #statesmatchini 1"
            " #statesmatchexp 0 #statesmatchall 1 #sinkstates 0 #events 3 #eventsmax 2"
            " #eventsexp 2");
}

TEST_F(PrintingTest, StatesUnderTheModelsHeader) {
  start(kRound, "a,b,c", "x");
  EXPECT_EQ(printed(ut_print_state), "\t state number\n0 \n3 \n");
  caesar_cleanup(nullptr, nullptr);
  EXPECT_EQ(printed(ut_print_state), "\t state number\n");
}

// A text is looked up whole, so "1,7-9" gets a new number although both its parts are known.
TEST(SuperIdTest, NumbersTextsInOrderOfFirstRequest) {
  forget_superstate_ids();
  EXPECT_EQ(mksuperint("7-9"), 0);
  EXPECT_EQ(mksuperint("1"), 1);
  EXPECT_EQ(mksuperint("7-9"), 0);
  EXPECT_EQ(mksuperint("1,7-9"), 2);
  forget_superstate_ids();
}

// Even an empty superstate asks for room. The anchored pattern admits a single growth line, so the
// second call must find the buffer large enough.
TEST(FirstStateIdDeathTest, FirstRequestGrowsTheBufferOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no buffer yet
  EXPECT_EXIT(
      {
        ut_superstate_t none;
        ut_superstate_array_tostr(none);
        ut_superstate_array_tostr(none);
        exit(0);
      },
      testing::ExitedWithCode(0), "^bufrealloc\\(0, 0, 40\\)\n$");
}

}  // namespace
