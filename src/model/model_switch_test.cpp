/*
 * Checks that one set of graph operations answers for the example net until a table is installed,
 * and for that table until null is installed. The choice is state of the whole process, so the
 * fixture selects the example before and after each test. The tests iterate through successors(),
 * which empties g_steps, lets the callback record() fill it and returns a copy.
 */
#include "model/model_switch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "caesar/caesar_graph.h"
#include "model/model_test_util.h"
#include "model/table_model.h"

namespace {

using Block = std::array<unsigned char, 4>;

CAESAR_TYPE_STATE as_state(Block& block) {
  return reinterpret_cast<CAESAR_TYPE_STATE>(block.data());
}

// One table state: 0 --A--> 1, 0 --i--> 0.
const char* const kLabels[] = {"A", "i"};
// State 0 owns transitions 0 and 1; state 1 owns the empty range from 2 to 2.
const uint32_t kFirst[] = {0, 2, 2};
const TableModelTransition kTransitions[] = {{0, 1}, {1, 0}};
const TableModel kTable = {0, 2, kFirst, kTransitions, 2, kLabels};

struct Step {
  std::string label;
  Block target;
};
std::vector<Step> g_steps;

void record(CAESAR_TYPE_STATE, CAESAR_TYPE_LABEL l, CAESAR_TYPE_STATE s2) {
  Block target;
  // The bytes are copied out during the callback, because the table module writes the next
  // transition into the same block.
  std::memcpy(target.data(), s2, target.size());
  g_steps.push_back({CAESAR_STRING_LABEL(l), target});
}

std::vector<Step> successors(Block source) {
  g_steps.clear();
  Block target = {0xAA, 0xBB, 0xCC, 0xDD};  // what a fresh allocation may hold
  LabelBlock label = label_block(0);
  CAESAR_ITERATE_STATE(as_state(source), label.get(), as_state(target), record);
  return g_steps;
}

class ModelSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    table_model_install(nullptr);
    CAESAR_INIT_GRAPH();
    CAESAR_FORMAT_LABEL(0);
  }
  void TearDown() override { table_model_install(nullptr); }
};

TEST_F(ModelSwitch, ServesTheExampleInZeroPaddedBlocks) {
  EXPECT_FALSE(model_switch_serves_table());
  EXPECT_STREQ(CAESAR_GRAPH_COMPILER(), "CAESAR");
  Block start = {0xFF, 0xFF, 0xFF, 0xFF};
  CAESAR_START_STATE(as_state(start));
  // The block began as 0xFF in every byte, so the three zeros show that the padding is written and
  // not left over.
  EXPECT_EQ(start, (Block{0x20, 0, 0, 0}));
  // Place 0 of the net: SHIL to place 3 (0x80), SHIL to place 2 (0x60).
  std::vector<Step> steps = successors(start);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].label, "SHIL");
  EXPECT_EQ(steps[0].target, (Block{0x80, 0, 0, 0}));
  EXPECT_EQ(steps[1].target, (Block{0x60, 0, 0, 0}));
  // The padding adds nothing to the hash: the one byte, most significant.
  EXPECT_EQ(CAESAR_HASH_STATE(as_state(start), 0), 0x20000000u);
  EXPECT_EQ(written([&](std::FILE* f) { CAESAR_PRINT_STATE_HEADER(f); }),
            "\t marquage = {unite 0}\n");
  EXPECT_EQ(written([&](std::FILE* f) { CAESAR_PRINT_STATE(f, as_state(start)); }), "{0} ");
}

TEST_F(ModelSwitch, ServesAnInstalledTableUntilItIsRemoved) {
  table_model_install(&kTable);
  EXPECT_TRUE(model_switch_serves_table());
  EXPECT_STREQ(CAESAR_GRAPH_COMPILER(), "TABLE_MODEL");
  Block start = {0xFF, 0xFF, 0xFF, 0xFF};
  CAESAR_START_STATE(as_state(start));
  EXPECT_EQ(start, (Block{0, 0, 0, 0}));
  std::vector<Step> steps = successors(start);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].label, "A");
  EXPECT_EQ(steps[1].label, "i");
  // Label 1 is "i", an internal step; the table answers here without another CAESAR_INIT_GRAPH.
  EXPECT_FALSE(CAESAR_VISIBLE_LABEL(label_block(1).get()));
  EXPECT_EQ(written([&](std::FILE* f) { CAESAR_PRINT_STATE(f, as_state(start)); }), "0 ");

  table_model_install(nullptr);
  EXPECT_FALSE(model_switch_serves_table());
  EXPECT_STREQ(CAESAR_GRAPH_COMPILER(), "CAESAR");
}

}  // namespace
