/*
 * Exercises the table-driven module through the public CAESAR_ operations, on kModel and on small
 * tables that single tests build. The fixture installs kModel, initialises the graph and sets
 * label format 0. Transition tests go through iterate(), which empties g_calls, lets record_call()
 * fill it and returns a copy. The death tests use no fixture and expect the process to end with
 * status 1 and a report on stderr.
 */
#include "model/table_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "caesar/caesar_graph.h"
#include "model/graph_common.h"
#include "model/model_test_util.h"

namespace {

// A small specification with internal steps, offers and sink states:
//   0 --i--> 1, 0 --G !1 !f(a, b)--> 2, 0 --tau--> 3
//   1 --OUT ?x--> 0, 1 --g--> 4
//   2 (sink)
//   3 --In (* not ! an offer *) !3--> 3, 3 --TAU--> 0, 3 --Delta--> 2
//   4 (sink)
const char* const kLabels[] = {
    "i", "G !1 !f(a, b)", "tau", "OUT ?x", "g", "In (* not ! an offer *) !3", "TAU", "Delta",
};
// Five states need six entries. State 3 owns positions 5 to 7, while the repeated 5 and the
// repeated 8 give states 2 and 4 empty ranges, which makes them sinks.
const uint32_t kFirst[] = {0, 3, 5, 5, 8, 8};
const TableModelTransition kTransitions[] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 4}, {5, 3}, {6, 0}, {7, 2},
};
const TableModel kModel = {0, 5, kFirst, kTransitions, 8, kLabels};

struct StateBlock {
  alignas(4) unsigned char bytes[4];
  CAESAR_TYPE_STATE get() { return reinterpret_cast<CAESAR_TYPE_STATE>(bytes); }
};

StateBlock state_block(uint32_t number) {
  StateBlock block;
  std::memcpy(block.bytes, &number, sizeof number);
  return block;
}

struct Call {
  uint32_t label;
  uint32_t target;
  bool visible;
  std::string text;
};

std::vector<Call> g_calls;

void record_call(CAESAR_TYPE_STATE, CAESAR_TYPE_LABEL l, CAESAR_TYPE_STATE s2) {
  uint32_t label = 0, target = 0;
  std::memcpy(&label, l, 4);
  std::memcpy(&target, s2, 4);
  g_calls.push_back({label, target, CAESAR_VISIBLE_LABEL(l) != 0, CAESAR_STRING_LABEL(l)});
}

std::vector<Call> iterate(uint32_t source) {
  g_calls.clear();
  // Neither filler is a valid number in kModel, so a block the module failed to fill would show up
  // in the recorded calls.
  StateBlock s1 = state_block(source), s2 = state_block(0xDEADBEEF);
  LabelBlock l = label_block(0xFFFFFFFF);
  CAESAR_ITERATE_STATE(s1.get(), l.get(), s2.get(), record_call);
  return g_calls;
}

class TableModelTest : public ::testing::Test {
 protected:
  // Some tests leave a table of their own installed, whose arrays end with the test, and one
  // leaves label format 2 selected. Setting all of it again here keeps the tests independent of
  // their order.
  void SetUp() override {
    table_model_install(&kModel);
    CAESAR_INIT_GRAPH();
    CAESAR_FORMAT_LABEL(0);
  }
};

TEST_F(TableModelTest, PublishesFourByteStatesAndLabels) {
  EXPECT_EQ(CAESAR_HINT_SIZE_STATE, 4u);
  EXPECT_EQ(CAESAR_HINT_HASH_SIZE_STATE, 4u);
  EXPECT_EQ(CAESAR_HINT_ALIGNMENT_STATE, 4u);
  EXPECT_EQ(CAESAR_HINT_SIZE_LABEL, 4u);
  EXPECT_EQ(CAESAR_HINT_HASH_SIZE_LABEL, 4u);
  EXPECT_EQ(CAESAR_HINT_ALIGNMENT_LABEL, 4u);
  EXPECT_STREQ(CAESAR_GRAPH_COMPILER(), "TABLE_MODEL");
}

TEST_F(TableModelTest, StartStateIsTheInitialStateNumber) {
  StateBlock s = state_block(0xFFFFFFFF);
  CAESAR_START_STATE(s.get());
  EXPECT_EQ(std::memcmp(s.bytes, "\0\0\0\0", 4), 0);
  // The module keeps the pointer, not a copy, so from_three must live until the last call that
  // uses it.
  const TableModel from_three = {3, 5, kFirst, kTransitions, 8, kLabels};
  table_model_install(&from_three);
  CAESAR_START_STATE(s.get());
  uint32_t number = 0;
  std::memcpy(&number, s.bytes, 4);
  EXPECT_EQ(number, 3u);
}

TEST_F(TableModelTest, TransitionsComeInTableOrder) {
  struct Expected {
    uint32_t label;
    uint32_t target;
    bool visible;
    const char* text;
  };
  const struct {
    uint32_t source;
    std::vector<Expected> calls;
  } cases[] = {
      {0, {{0, 1, false, "i"}, {1, 2, true, "G !1 !f(a, b)"}, {2, 3, false, "tau"}}},
      {1, {{3, 0, true, "OUT ?x"}, {4, 4, true, "g"}}},
      {2, {}},  // a sink state
      {3,
       {{5, 3, true, "In (* not ! an offer *) !3"}, {6, 0, false, "TAU"}, {7, 2, true, "Delta"}}},
      {4, {}},
      {99, {}},  // not a state of the table
  };
  for (const auto& c : cases) {
    std::vector<Call> calls = iterate(c.source);
    ASSERT_EQ(calls.size(), c.calls.size()) << "source " << c.source;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE("source " + std::to_string(c.source) + " call " + std::to_string(i));
      EXPECT_EQ(calls[i].label, c.calls[i].label);
      EXPECT_EQ(calls[i].target, c.calls[i].target);
      EXPECT_EQ(calls[i].visible, c.calls[i].visible);
      EXPECT_EQ(calls[i].text, c.calls[i].text);
    }
  }
}

TEST_F(TableModelTest, LabelTablesFromTheEventTexts) {
  // Letter case matters for the gate text but not for its class: label 4 keeps the gate "g" yet
  // shares unique gate 1 and rank 2 with "G". The "!" inside the comment of label 5 is not
  // counted, which leaves one offer.
  const struct {
    const char* gate;
    CAESAR_TYPE_NATURAL cardinal;
    CAESAR_TYPE_NATURAL unique_gate;
    CAESAR_TYPE_NATURAL rank;  // Delta G i In OUT tau, letter case ignored
  } expected[] = {
      {"i", 0, 0, 3}, {"G", 2, 1, 2},  {"tau", 0, 2, 6}, {"OUT", 1, 3, 5},
      {"g", 0, 1, 2}, {"In", 1, 5, 4}, {"TAU", 0, 2, 6}, {"Delta", 0, 7, 1},
  };
  for (CAESAR_TYPE_NATURAL n = 0; n < 8; ++n) {
    SCOPED_TRACE(kLabels[n]);
    LabelBlock l = label_block(n);
    EXPECT_STREQ(CAESAR_GATE_LABEL(l.get()), expected[n].gate);
    EXPECT_EQ(CAESAR_CARDINAL_LABEL(l.get()), expected[n].cardinal);
    EXPECT_EQ(CAESAR_RANK_LABEL(l.get()), expected[n].rank);
    // The largest unique gate is 7, giving 13 * 7 = 91, so the modulus 1000 changes none of the
    // values.
    EXPECT_EQ(CAESAR_HASH_LABEL(l.get(), 1000), 13 * expected[n].unique_gate);
    EXPECT_EQ(written([&](FILE* f) { CAESAR_PRINT_LABEL(f, l.get()); }), kLabels[n]);
  }
  LabelBlock upper = label_block(1), lower = label_block(4), other = label_block(3);
  EXPECT_TRUE(CAESAR_COMPARE_LABEL(upper.get(), lower.get()));
  EXPECT_FALSE(CAESAR_COMPARE_LABEL(upper.get(), other.get()));
}

TEST_F(TableModelTest, GateEndsAtABlankOrAnOfferMark) {
  // The whole gate is compared with the internal names, so "tau !1" is internal despite its offer
  // and "iota" is visible although it begins with "i". An empty text is accepted and gives an
  // empty, visible gate.
  const char* const labels[] = {"G!1", "H?x!y", "  K  !2", "", "tau !1", "iota"};
  // The single state has no transitions, which is why check() accepts the null transition array
  // below.
  const uint32_t first[] = {0, 0};
  const TableModel model = {0, 1, first, nullptr, 6, labels};
  table_model_install(&model);
  const struct {
    const char* gate;
    CAESAR_TYPE_NATURAL cardinal;
    bool visible;
  } expected[] = {{"G", 1, true}, {"H", 2, true},    {"K", 1, true},
                  {"", 0, true},  {"tau", 1, false}, {"iota", 0, true}};
  for (CAESAR_TYPE_NATURAL n = 0; n < 6; ++n) {
    LabelBlock l = label_block(n);
    EXPECT_STREQ(CAESAR_GATE_LABEL(l.get()), expected[n].gate) << n;
    EXPECT_EQ(CAESAR_CARDINAL_LABEL(l.get()), expected[n].cardinal) << n;
    EXPECT_EQ(CAESAR_VISIBLE_LABEL(l.get()) != 0, expected[n].visible) << n;
  }
}

TEST_F(TableModelTest, InformationLabelNamesTheHiddenGate) {
  LabelBlock internal = label_block(2), visible = label_block(1);
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(internal.get()), "");
  CAESAR_FORMAT_LABEL(1);
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(internal.get()), "tau");
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(visible.get()), "");
  CAESAR_FORMAT_LABEL(2);
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(visible.get()), "1");
}

TEST_F(TableModelTest, StatesPrintAsTheirNumbers) {
  // 4000000000 is above the signed 32-bit maximum, so it would print as a negative number if it
  // were taken as signed. Printing does not look the number up in the table.
  StateBlock three = state_block(3), zero = state_block(0), big = state_block(4000000000u);
  EXPECT_EQ(written(CAESAR_PRINT_STATE_HEADER), "\t state number\n");
  EXPECT_EQ(written([&](FILE* f) { CAESAR_PRINT_STATE(f, three.get()); }), "3 ");
  EXPECT_EQ(written([&](FILE* f) { CAESAR_PRINT_STATE(f, big.get()); }), "4000000000 ");
  EXPECT_EQ(written([&](FILE* f) { CAESAR_DELTA_STATE(f, zero.get(), three.get()); }), "{0 -> 3} ");
  EXPECT_EQ(written([&](FILE* f) { CAESAR_DELTA_STATE(f, three.get(), three.get()); }), "{} ");
  EXPECT_EQ(CAESAR_PLACE(three.get(), 0), 0xFFFFu);
}

TEST_F(TableModelTest, StateHashReadsBytesFirstMostSignificant) {
  StateBlock s = state_block(0);
  // The bytes are set directly rather than from a number, so the expected hash is the same on
  // hosts of either byte order.
  const unsigned char bytes[4] = {0x12, 0x34, 0x56, 0x78};
  std::memcpy(s.bytes, bytes, 4);
  for (CAESAR_TYPE_NATURAL m : {1u, 7u, 101u, 131071u, 4294967295u}) {
    EXPECT_EQ(CAESAR_HASH_STATE(s.get(), m), 0x12345678u % m);
  }
  StateBlock copy = s;
  EXPECT_TRUE(CAESAR_COMPARE_STATE(s.get(), copy.get()));
  copy.bytes[3] ^= 1;
  EXPECT_FALSE(CAESAR_COMPARE_STATE(s.get(), copy.get()));
}

TEST_F(TableModelTest, LongLabelTextThenShortOne) {
  std::string long_text = "LONG";
  // Offers 0 to 1999 make the text 10894 characters long: 4 for the name, 4000 for blanks and
  // marks, 6890 for digits.
  for (int i = 0; i < 2000; ++i) long_text += " !" + std::to_string(i);
  const char* const labels[] = {long_text.c_str(), "S !1", "A\nB"};
  const uint32_t first[] = {0, 0};
  const TableModel model = {0, 1, first, nullptr, 3, labels};
  table_model_install(&model);
  LabelBlock l0 = label_block(0), l1 = label_block(1), l2 = label_block(2);
  EXPECT_EQ(CAESAR_STRING_LABEL(l0.get()), long_text);
  EXPECT_EQ(CAESAR_CARDINAL_LABEL(l0.get()), 2000u);
  EXPECT_STREQ(CAESAR_STRING_LABEL(l1.get()), "S !1");
  // One byte more than the text leaves room for the terminating NUL. The shorter dump later reuses
  // this buffer, and its own NUL must cut off the rest of the long text.
  std::vector<char> buffer(long_text.size() + 1, 'x');
  CAESAR_DUMP_LABEL(buffer.data(), l0.get());
  EXPECT_EQ(std::string(buffer.data()), long_text);
  CAESAR_DUMP_LABEL(buffer.data(), l1.get());
  EXPECT_STREQ(buffer.data(), "S !1");
  // The text is read back as one line: an embedded line end cuts it.
  EXPECT_STREQ(CAESAR_STRING_LABEL(l2.get()), "A\n");
}

TEST(TableModelDeathTest, MalformedTablesAreRejected) {
  const uint32_t first[] = {0, 1, 1};
  const TableModelTransition bad_target[] = {{0, 2}};
  const TableModelTransition bad_label[] = {{1, 0}};
  const TableModelTransition good[] = {{0, 1}};
  const char* const labels[] = {"a"};
  const uint32_t backwards[] = {1, 0, 1};
  const char* const missing_text[] = {nullptr};
  // A number equal to its count is already too large: target 2 and initial state 2 with two
  // states, label 1 with one label. With no states, the state count is reported before the initial
  // state, though 0 is not below 0 either.
  const struct {
    TableModel model;
    const char* report;
  } cases[] = {
      {{0, 2, first, bad_target, 1, labels},
       "a transition leads to a state beyond the state count"},
      {{0, 2, first, bad_label, 1, labels}, "a transition has a label beyond the label count"},
      {{2, 2, first, good, 1, labels}, "the initial state is not below the state count"},
      {{0, 0, first, good, 1, labels}, "a table needs at least one state"},
      {{0, 2, backwards, good, 1, labels}, "the transitions of a state end before they begin"},
      {{0, 2, first, good, 1, missing_text}, "a label has no text"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(table_model_install(&c.model), ::testing::ExitedWithCode(1),
                std::string("^table model: ") + c.report);
  }
}

TEST(TableModelDeathTest, InitWithoutATableIsReported) {
  // The pattern is anchored at both ends, so the message must be all that reaches stderr.
  EXPECT_EXIT(
      {
        table_model_install(nullptr);
        CAESAR_INIT_GRAPH();
      },
      ::testing::ExitedWithCode(1), "^table model: no transition table installed\n$");
}

}  // namespace
