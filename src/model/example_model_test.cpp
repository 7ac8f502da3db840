/*
 * Runs the one-byte example net through the graph operations and checks states, successor order,
 * label texts, hashes, print formats and the fatal memory reports. iterate() hands one set of
 * blocks to CAESAR_ITERATE_STATE, whose callback copies each successor into g_calls, and the tests
 * compare those copies with expected values. The print formats, the scratch stream and the last
 * label string are process-wide, so the fixture resets the formats before each of its tests. The
 * memory-shortage cases run in child processes with a counting allocator, since model_fatal ends
 * the program.
 */
#include "model/example_model.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/graph_common.h"
#include "model/model_test_util.h"

namespace {

using State = CAESAR_TYPE_BYTE;

// A single byte can serve as a state block only because this model publishes a state size and
// alignment of 1.
CAESAR_TYPE_STATE as_state(State* s) {
  return reinterpret_cast<CAESAR_TYPE_STATE>(s);
}

// One successor as seen during the callback. The texts are copies because CAESAR_STRING_LABEL
// frees its previous result on the next call.
struct Call {
  CAESAR_TYPE_NATURAL label;
  State target;
  std::string text;
  std::string gate;
  bool same_source;
  // True when the number read is below 8. iterate() starts the block at 0xFFFFFFFF, so one stale
  // byte would already give 255 or more.
  bool label_zero_filled;
};

std::vector<Call> g_calls;
// Refers to a local variable of iterate(), so it is meaningful only while that call runs.
CAESAR_TYPE_STATE g_source = nullptr;

// The target is read here, not after the iteration, because one s2 block serves all the
// successors.
void record_call(CAESAR_TYPE_STATE s1, CAESAR_TYPE_LABEL l, CAESAR_TYPE_STATE s2) {
  CAESAR_TYPE_NATURAL number = 0;
  std::memcpy(&number, l, sizeof number);
  g_calls.push_back({number, *reinterpret_cast<State*>(s2), CAESAR_STRING_LABEL(l),
                     CAESAR_GATE_LABEL(l), s1 == g_source, number < 8});
}

// Returns a copy, so a result survives the next call, which clears g_calls.
std::vector<Call> iterate(State source) {
  g_calls.clear();
  State s1 = source;
  // Neither 0xFF here nor 0xFFFFFFFF in the label is a value the net can produce, so an output
  // that was never written shows up as a mismatch.
  State s2 = 0xFF;
  LabelBlock l = label_block(0xFFFFFFFF);
  g_source = as_state(&s1);
  CAESAR_ITERATE_STATE(as_state(&s1), l.get(), as_state(&s2), record_call);
  EXPECT_EQ(s1, source) << "the source block is left alone";
  return g_calls;
}

class ExampleModel : public ::testing::Test {
 protected:
  // The formats live in statics that outlast a test. Without the reset, a label format 2 left by
  // one test would give numbers where another expects empty information texts.
  void SetUp() override {
    CAESAR_INIT_GRAPH();
    CAESAR_FORMAT_LABEL(0);
    CAESAR_FORMAT_STATE(0);
  }
};

TEST_F(ExampleModel, IdentifiesItselfAndPublishesItsSizes) {
  EXPECT_STREQ(CAESAR_GRAPH_COMPILER(), "CAESAR");
  EXPECT_EQ(CAESAR_GRAPH_VERSION(), 6.0);
  EXPECT_EQ(CAESAR_HINT_SIZE_STATE, 1u);
  EXPECT_EQ(CAESAR_HINT_HASH_SIZE_STATE, 1u);
  EXPECT_EQ(CAESAR_HINT_ALIGNMENT_STATE, 1u);
  EXPECT_EQ(CAESAR_HINT_SIZE_LABEL, 4u);
  EXPECT_EQ(CAESAR_HINT_HASH_SIZE_LABEL, 4u);
  EXPECT_EQ(CAESAR_HINT_ALIGNMENT_LABEL, 4u);
  CAESAR_TERMINATE(1);  // does nothing
}

TEST_F(ExampleModel, StartStateIsPlaceZeroAndPrintsUnderTheHeader) {
  // Starts with all bits set, so the comparison with 0x20 also shows that the low five bits are
  // cleared.
  State s = 0xFF;
  CAESAR_START_STATE(as_state(&s));
  EXPECT_EQ(s, 0x20);
  EXPECT_EQ(written(CAESAR_PRINT_STATE_HEADER), "\t marquage = {unite 0}\n");
  EXPECT_EQ(written([&](FILE* f) { CAESAR_PRINT_STATE(f, as_state(&s)); }), "{0} ");
}

TEST_F(ExampleModel, TransitionsComeInTransitionOrderPerPlace) {
  struct Expected {
    CAESAR_TYPE_NATURAL label;
    State target;
    const char* text;  // also the gate: no label has offers
  };
  // A place p is encoded as (p + 1) << 5: transition 3 from place 0 leads to place 2, hence 0x20
  // to 0x60.
  const struct {
    State source;
    std::vector<Expected> calls;
  } cases[] = {
      {0x20, {{0, 0x80, "SHIL"}, {3, 0x60, "SHIL"}}},
      {0x40, {{5, 0x40, "SHIL"}, {6, 0x20, "CHOC"}, {7, 0x20, "LIQ"}}},
      {0x60, {{4, 0x40, "SHIL"}}},
      {0x80, {{1, 0x80, "SHIL"}, {2, 0x20, "LIQ"}}},
      {0x00, {}},  // no place
      {0xA0, {}},  // place 4: not a place of the net
      {0xE0, {}},
  };
  for (const auto& c : cases) {
    std::vector<Call> calls = iterate(c.source);
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(calls.size(), c.calls.size()) << "source " << int{c.source};
    for (std::size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE("source " + std::to_string(c.source) + " call " + std::to_string(i));
      EXPECT_EQ(calls[i].label, c.calls[i].label);
      EXPECT_EQ(calls[i].target, c.calls[i].target);
      EXPECT_EQ(calls[i].text, c.calls[i].text);
      EXPECT_EQ(calls[i].gate, c.calls[i].text);
      EXPECT_TRUE(calls[i].same_source) << "the callback gets the caller's own source block";
      EXPECT_TRUE(calls[i].label_zero_filled);
    }
  }
}

TEST_F(ExampleModel, ManyIterationsReuseTheScratchPages) {
  // More calls than a page has records: each call starts from a reset scratch.
  for (int i = 0; i < 600; ++i) ASSERT_EQ(iterate(0x40).size(), 3u);
}

TEST_F(ExampleModel, PlacesMarkingsAndDeltas) {
  const struct {
    State s;
    CAESAR_TYPE_NATURAL place;
    const char* printed;
  } states[] = {{0x00, 0xFFFF, "{-} "}, {0x20, 0, "{0} "}, {0x40, 1, "{1} "},
                {0x60, 2, "{2} "},      {0x80, 3, "{3} "}, {0xE0, 6, "{6} "}};
  // Copies each row, because the table is const and as_state needs a pointer to a modifiable byte.
  // 0xE0 holds 7 in its top bits, so it reads as place 6 although the net has no such place.
  for (auto c : states) {
    EXPECT_EQ(CAESAR_PLACE(as_state(&c.s), 0), c.place);
    EXPECT_EQ(CAESAR_PLACE(as_state(&c.s), 1), 0xFFFFu) << "the net has unit 0 only";
    EXPECT_EQ(written([&](FILE* f) { CAESAR_PRINT_STATE(f, as_state(&c.s)); }), c.printed);
    EXPECT_EQ(written([&](FILE* f) { CAESAR_PRINT_MARKING(f, as_state(&c.s)); }), c.printed);
  }
  // Only a changed place is printed, so equal states give empty braces, and a missing place
  // appears as a dash on either side.
  const struct {
    State s1, s2;
    const char* printed;
  } deltas[] = {{0x20, 0x80, "{0 -> 3} "},
                {0x40, 0x40, "{} "},
                {0x00, 0x20, "{- -> 0} "},
                {0x60, 0x00, "{2 -> -} "}};
  for (auto c : deltas) {
    EXPECT_EQ(written([&](FILE* f) { CAESAR_DELTA_STATE(f, as_state(&c.s1), as_state(&c.s2)); }),
              c.printed);
  }
}

TEST_F(ExampleModel, StateEqualityAndHash) {
  // Two separate variables with equal contents, so equality cannot come from comparing addresses.
  State a = 0x60, copy = 0x60, other = 0x80;
  EXPECT_TRUE(CAESAR_COMPARE_STATE(as_state(&a), as_state(&copy)));
  EXPECT_FALSE(CAESAR_COMPARE_STATE(as_state(&a), as_state(&other)));
  // The single byte is a partial group of four and lands in the top eight bits of the hash.
  // Modulus 1 leaves only the residue 0.
  for (State s : {0x00, 0x20, 0x40, 0x60, 0x80, 0xFF}) {
    EXPECT_EQ(CAESAR_HASH_STATE(as_state(&s), 1), 0u);
    for (CAESAR_TYPE_NATURAL m : {2u, 100u, 101u, 131071u, 4294967295u}) {
      EXPECT_EQ(CAESAR_HASH_STATE(as_state(&s), m), (uint32_t{s} << 24) % m);
    }
  }
  // 0x20000000 is 536870912, which leaves 59 modulo 101.
  State p = 0x20;
  EXPECT_EQ(CAESAR_HASH_STATE(as_state(&p), 101), 0x20000000u % 101);
}

TEST_F(ExampleModel, PerLabelQueries) {
  // Indexed by label number: only 6 is CHOC, 2 and 7 are LIQ, and the others are SHIL.
  const CAESAR_TYPE_NATURAL ranks[] = {3, 3, 2, 3, 3, 3, 1, 2};
  for (CAESAR_TYPE_NATURAL n = 0; n < EXAMPLE_LABEL_COUNT; ++n) {
    LabelBlock l = label_block(n);
    EXPECT_TRUE(CAESAR_VISIBLE_LABEL(l.get()));
    EXPECT_EQ(CAESAR_CARDINAL_LABEL(l.get()), 0u);
    EXPECT_EQ(CAESAR_RANK_LABEL(l.get()), ranks[n]);
    EXPECT_EQ(CAESAR_HIDDEN_GATE[n], nullptr);
    EXPECT_EQ(written([&](FILE* f) { CAESAR_PRINT_LABEL(f, l.get()); }),
              std::string(CAESAR_GATE_LABEL(l.get())));
  }
}

TEST_F(ExampleModel, LabelsCompareAndHashByGate) {
  auto same = [](CAESAR_TYPE_NATURAL a, CAESAR_TYPE_NATURAL b) {
    LabelBlock la = label_block(a), lb = label_block(b);
    return CAESAR_COMPARE_LABEL(la.get(), lb.get()) != 0;
  };
  EXPECT_TRUE(same(2, 7));
  EXPECT_FALSE(same(0, 2));
  // These five labels share the gate SHIL, so each pair must compare equal, including a label with
  // itself.
  for (CAESAR_TYPE_NATURAL a : {0u, 1u, 3u, 4u, 5u}) {
    for (CAESAR_TYPE_NATURAL b : {0u, 1u, 3u, 4u, 5u}) EXPECT_TRUE(same(a, b));
    EXPECT_FALSE(same(a, 6));
    EXPECT_FALSE(same(a, 7));
  }
  auto hash = [](CAESAR_TYPE_NATURAL n, CAESAR_TYPE_NATURAL m) {
    LabelBlock l = label_block(n);
    return CAESAR_HASH_LABEL(l.get(), m);
  };
  // Equal labels must hash equally, or a hash table would miss them. The SHIL labels give 0 for
  // each modulus tried.
  for (CAESAR_TYPE_NATURAL m : {1u, 2u, 7u, 100u, 101u, 4294967295u}) {
    for (CAESAR_TYPE_NATURAL n : {0u, 1u, 3u, 4u, 5u}) EXPECT_EQ(hash(n, m), 0u);
  }
  EXPECT_EQ(hash(6, 100), 78u);
  EXPECT_EQ(hash(2, 100), 26u);
  // Labels 2 and 7 share a gate, and 20 divides 100, so the 26 found above fixes this value at 26
  // % 20 = 6.
  EXPECT_EQ(hash(7, 20), 6u);
}

TEST_F(ExampleModel, FormatsOutsideTheirRangeAreReportedAndIgnored) {
  EXPECT_EQ(CAESAR_MAX_FORMAT_STATE(), 0u);
  EXPECT_EQ(CAESAR_MAX_FORMAT_LABEL(), 2u);
  EXPECT_EQ(stdout_of([] { CAESAR_FORMAT_STATE(0); }), "");
  EXPECT_EQ(stdout_of([] { CAESAR_FORMAT_STATE(1); }),
            "#207 bug during simulation:\n     unknown state printing format\n");
  // The order matters: the loop ends with format 2 selected, which the checks below rely on.
  for (CAESAR_TYPE_NATURAL f : {0u, 1u, 2u}) {
    EXPECT_EQ(stdout_of([f] { CAESAR_FORMAT_LABEL(f); }), "");
  }
  // Format 2 stays in force after the rejected 3.
  EXPECT_EQ(stdout_of([] { CAESAR_FORMAT_LABEL(3); }),
            "#208 bug during simulation:\n     unknown label printing format\n");
  LabelBlock seven = label_block(7);
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(seven.get()), "7");
}

TEST_F(ExampleModel, InformationLabelFollowsTheLabelFormat) {
  LabelBlock seven = label_block(7), zero = label_block(0);
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(seven.get()), "");
  CAESAR_FORMAT_LABEL(1);
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(seven.get()), "") << "a visible label has no hidden gate";
  CAESAR_FORMAT_LABEL(2);
  // Keeps the pointer itself, not a copy, to show that both calls return the same buffer.
  char* first = CAESAR_INFORMATION_LABEL(seven.get());
  EXPECT_STREQ(first, "7");
  EXPECT_STREQ(CAESAR_INFORMATION_LABEL(zero.get()), "0");
  EXPECT_STREQ(first, "0") << "the result buffer is overwritten by the next call";
  // The largest number has ten digits and fills the 11-byte result buffer together with its
  // terminator.
  EXPECT_STREQ(model_information_label(4294967295u, nullptr), "4294967295");
}

TEST_F(ExampleModel, LabelTextsThroughTheScratchStream) {
  LabelBlock choc = label_block(6), liq = label_block(2), shil = label_block(0);
  char* text = CAESAR_STRING_LABEL(choc.get());
  EXPECT_STREQ(text, "CHOC");
  std::string kept = text;  // the next call frees it
  // The stream now holds "LIQC", as the shorter text overwrites only the start of "CHOC". The read
  // stops after three characters because the length comes from the write position.
  EXPECT_STREQ(CAESAR_STRING_LABEL(liq.get()), "LIQ") << "a long text, then a short one";
  EXPECT_EQ(kept, "CHOC");
  EXPECT_STREQ(CAESAR_STRING_LABEL(shil.get()), "SHIL");

  char buffer[16];
  // The filler has no zero byte, so the comparison succeeds only if the dump writes its own
  // terminator.
  std::memset(buffer, 'x', sizeof buffer);
  CAESAR_DUMP_LABEL(buffer, choc.get());
  EXPECT_STREQ(buffer, "CHOC");
  std::memset(buffer, 'x', sizeof buffer);
  CAESAR_DUMP_LABEL(buffer, liq.get());
  EXPECT_STREQ(buffer, "LIQ");
  EXPECT_STREQ(CAESAR_STRING_LABEL(liq.get()), "LIQ");
}

// ---- Fatal reports (each in a fresh process: the iterator pages are made once) ----

int g_allocations_left = 0;

// Grants the number of requests left in g_allocations_left, then returns null for each further
// one.
void* failing_allocation(std::size_t size) {
  if (g_allocations_left == 0) return nullptr;
  --g_allocations_left;
  return std::malloc(size);
}

// Runs in the child process of a death test, where the redirected output and the replaced
// allocator cannot affect other tests.
void run_with_allocations(int allowed, void (*run)()) {
  // The reports go to stdout; a death test reads stderr.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  // Initialises with the normal allocator, so the allowance counts only requests made by run().
  CAESAR_INIT_GRAPH();
  g_allocations_left = allowed;
  model_allocate = failing_allocation;
  run();
}

void iterate_start_state() {
  iterate(0x20);
}

void string_of_a_label() {
  LabelBlock l = label_block(2);
  CAESAR_STRING_LABEL(l.get());
}

TEST(ExampleModelDeathTest, MemoryShortageReportsEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The matcher compares the whole of stderr, so any extra output would fail the test.
  EXPECT_EXIT(run_with_allocations(0, iterate_start_state), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("#190 system error during simulation:\n"
                                        "     memory shortage (too many positions)\n"
                                        "     quit\n")));
  // One granted request moves the failure from the positions to the successors, which shows the
  // order of the two allocations.
  EXPECT_EXIT(run_with_allocations(1, iterate_start_state), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("#191 bug during simulation:\n"
                                        "     memory shortage (too many successors)\n"
                                        "     quit\n")));
  EXPECT_EXIT(run_with_allocations(0, string_of_a_label), ::testing::ExitedWithCode(1),
              ::testing::Eq(std::string("#188 bug during simulation:\n"
                                        "     memory shortage (too long label)\n"
                                        "     quit\n")));
}

}  // namespace
