/*
 * Runs the learners against machines known in advance and compares what they find with the
 * original. A machine goes behind a test double of the implementation, an observation tree asks
 * that double, and learn_mealy or find_counterexample works through the tree. The result is
 * compared by a search of the product of both machines, so state numbers need not agree but output
 * numbers must. The doubles also record words or falsify answers, which lets tests check the
 * caching, the handling of contradictory answers and the query limit. The DOT tests need no
 * learner: they write a machine as text and read it back, or expect a refusal.
 */
#include "learn/learn.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace learn {
namespace {

// A machine from a table: for each state, for each input, (target, output).
Hypothesis machine(uint32_t inputs,
                   const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& rows) {
  // Pushing row by row gives the layout [state * inputs + input], so each row needs exactly
  // `inputs` pairs in input order. In the counter below, state 1 on input 0 lands at index 1 * 2 +
  // 0 = 2. The access words stay empty; a caller that needs them must fill them in.
  Hypothesis h;
  h.inputs = inputs;
  for (const auto& row : rows) {
    for (const auto& [target, output] : row) {
      h.next.push_back(target);
      h.output.push_back(output);
    }
  }
  return h;
}

// A random complete machine, every state reachable.
Hypothesis random_machine(uint32_t states, uint32_t inputs, uint32_t outputs, uint64_t seed) {
  // The engine's sequence is fixed by the standard and the draws below happen in a fixed order, so
  // a seed gives the same machine on each run. Swapping the two draws would change the test cases.
  std::mt19937_64 random(seed);
  Hypothesis h;
  h.inputs = inputs;
  for (uint32_t s = 0; s < states; ++s) {
    for (uint32_t i = 0; i < inputs; ++i) {
      h.next.push_back(static_cast<uint32_t>(random() % states));
      h.output.push_back(static_cast<uint32_t>(random() % outputs));
    }
  }
  // A chain through all states on input 0 keeps them reachable.
  for (uint32_t s = 0; s + 1 < states; ++s) h.next[static_cast<std::size_t>(s) * inputs] = s + 1;
  return h;
}

// True when the two machines answer every word alike (a search of their product).
bool equivalent(const Hypothesis& a, const Hypothesis& b) {
  // A pair enters the queue only when it is new here, so the search ends after at most a.states()
  // * b.states() pairs, even though the machines have loops.
  std::set<std::pair<uint32_t, uint32_t>> seen = {{0, 0}};
  std::vector<std::pair<uint32_t, uint32_t>> queue = {{0, 0}};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    // A copy, not a reference: emplace_back below may move the queue's storage while x and y are
    // still in use.
    const auto [x, y] = queue[i];
    for (uint32_t input = 0; input < a.inputs; ++input) {
      const std::size_t tx = static_cast<std::size_t>(x) * a.inputs + input;
      const std::size_t ty = static_cast<std::size_t>(y) * b.inputs + input;
      // Outputs are compared by number, so both machines must use the same output numbering, and b
      // must have at least as many inputs as a.
      if (a.output[tx] != b.output[ty]) return false;
      if (seen.insert({a.next[tx], b.next[ty]}).second) queue.emplace_back(a.next[tx], b.next[ty]);
    }
  }
  return true;
}

// The number of states of the minimal machine.
uint32_t minimal_states(const Hypothesis& h) {
  // States that cannot be reached must not count, since no learner could see them.
  const Hypothesis reachable = h.canonical();
  std::vector<uint32_t> classes;
  for (uint32_t s = 0; s < reachable.states(); ++s) {
    // One representative for each class is enough, because equivalence is transitive: a state with
    // no separating word from a representative has none from the rest of that class either.
    bool found = false;
    for (uint32_t c : classes) found = found || !reachable.separating_word(s, c);
    if (!found) classes.push_back(s);
  }
  return static_cast<uint32_t>(classes.size());
}

// The implementation, which remembers every word asked of it.
class RecordingSystem : public SystemUnderLearning {
 public:
  explicit RecordingSystem(Hypothesis machine) : machine_(std::move(machine)) {}
  Word query(const Word& inputs) override {
    asked.push_back(inputs);
    return machine_.run(0, inputs);
  }
  // Each query runs from state 0, so the resets equal the words asked.
  uint64_t resets() const override { return asked.size(); }
  std::vector<Word> asked;

 private:
  Hypothesis machine_;
};

std::vector<std::string> symbols(uint32_t inputs) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < inputs; ++i) out.push_back("i" + std::to_string(i));
  return out;
}

struct Case {
  const char* name;
  Hypothesis target;
};

// Tests pick machines by position ([1] the counter, [2] the combination lock) and one skips the
// lock by name, so add new cases at the end and keep the names.
std::vector<Case> cases() {
  return {
      {"one state", machine(2, {{{0, 0}, {0, 1}}})},
      // Outputs 1 on the third a in a row; b starts again.
      {"counter", machine(2, {{{1, 0}, {0, 0}}, {{2, 0}, {0, 0}}, {{0, 1}, {0, 0}}})},
      // Opens (output 1) after a b a b; every single input answers 0, so the
      // first hypothesis has one state and only a test can show it wrong.
      {"combination lock",
       machine(2, {{{1, 0}, {0, 0}}, {{1, 0}, {2, 0}}, {{3, 0}, {0, 0}}, {{1, 0}, {0, 1}}})},
      // Two states that only a long word tells apart.
      {"late difference", machine(2, {{{1, 0}, {4, 0}},
                                      {{2, 0}, {0, 0}},
                                      {{3, 0}, {0, 0}},
                                      {{0, 0}, {0, 1}},
                                      {{0, 0}, {0, 0}}})},
      {"random 12 states", random_machine(12, 3, 2, 7)},
      {"random 30 states", random_machine(30, 4, 3, 11)},
  };
}

TEST(Learn, LearnsEachMachineWithEachAlgorithmAndOracle) {
  struct Setting {
    Algorithm algorithm;
    OracleKind oracle;
  };
  for (const Setting setting : {Setting{Algorithm::lsharp, OracleKind::guided},
                                Setting{Algorithm::lsharp, OracleKind::random},
                                Setting{Algorithm::lstar, OracleKind::guided},
                                Setting{Algorithm::lstar, OracleKind::wmethod}}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.name) + ", algorithm " +
                   std::to_string(static_cast<int>(setting.algorithm)) + ", oracle " +
                   std::to_string(static_cast<int>(setting.oracle)));
      if (setting.oracle == OracleKind::wmethod && std::string(c.name) == "combination lock") {
        continue;  // no state beyond the first hypothesis is in reach of the W-method
      }
      RecordingSystem system(c.target);
      OutputTable outputs;
      // The tree keeps references to the system and the output table, so both are declared before
      // it and outlive it. It is new for each case because its cache holds the answers of one
      // machine only.
      ObservationTree tree(c.target.inputs, system, outputs, symbols(c.target.inputs));
      LearnSettings settings;
      settings.algorithm = setting.algorithm;
      settings.oracle = setting.oracle;
      settings.wmethod_depth = 2;
      const LearnResult result = learn_mealy(tree, settings);
      ASSERT_EQ(result.status, LearnStatus::learned);
      ASSERT_TRUE(result.hypothesis);
      EXPECT_TRUE(equivalent(*result.hypothesis, c.target));
      // Equivalence alone would accept a machine with redundant states. The expected count is
      // computed, since a random machine may itself not be minimal.
      EXPECT_EQ(result.hypothesis->states(), minimal_states(c.target));
    }
  }
}

TEST(Learn, CounterexampleIsTheShortestFailingPrefix) {
  const Hypothesis lock = cases()[2].target;
  RecordingSystem system(lock);
  OutputTable outputs;
  ObservationTree tree(2, system, outputs, symbols(2));
  Hypothesis one_state = machine(2, {{{0, 0}, {0, 0}}});
  // machine() leaves access empty, while a hypothesis has one word for each state; the empty word
  // reaches state 0.
  one_state.access = {Word{}};
  std::optional<Word> found = find_counterexample(tree, one_state, LearnSettings{}, 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(one_state.run(0, *found).back(), 0u);
  EXPECT_EQ(lock.run(0, *found).back(), 1u);
  // The last outputs differ and everything before them agrees, so no shorter prefix fails. For a b
  // a b the lock answers 0 0 0 1 and the hypothesis 0 0 0 0; without the last b both answer 0 0 0.
  const Word shorter(found->begin(), found->end() - 1);
  EXPECT_EQ(lock.run(0, shorter), one_state.run(0, shorter));
}

TEST(Learn, NoWordIsAskedTwiceNorAPrefixOfOneAskedBefore) {
  for (Algorithm algorithm : {Algorithm::lsharp, Algorithm::lstar}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(c.name);
      RecordingSystem system(c.target);
      OutputTable outputs;
      ObservationTree tree(c.target.inputs, system, outputs, symbols(c.target.inputs));
      LearnSettings settings;
      settings.algorithm = algorithm;
      learn_mealy(tree, settings);
      std::set<Word> prefixes;
      for (const Word& word : system.asked) {
        EXPECT_FALSE(prefixes.count(word)) << tree.describe(word) << " asked again";
        // From n = 0 up to the full length, so the word itself is included. After "i0 i1" a later
        // "i0" or "i0 i1" fails the test, while the longer "i0 i1 i0" is allowed.
        for (std::size_t n = 0; n <= word.size(); ++n) {
          prefixes.insert(Word(word.begin(), word.begin() + static_cast<long>(n)));
        }
      }
      EXPECT_EQ(tree.counts().queries, system.asked.size());
    }
  }
}

// Answers like the machine, except where told otherwise.
class UnreliableSystem : public SystemUnderLearning {
 public:
  UnreliableSystem(Hypothesis machine, std::function<void(const Word&, Word&, uint64_t)> twist)
      : machine_(std::move(machine)), twist_(std::move(twist)) {}
  Word query(const Word& inputs) override {
    Word out = machine_.run(0, inputs);
    // The twist gets the number of queries answered before this one, 0 for the first, and may
    // change the outputs in place.
    twist_(inputs, out, asked_++);
    return out;
  }
  uint64_t resets() const override { return asked_; }

 private:
  Hypothesis machine_;
  std::function<void(const Word&, Word&, uint64_t)> twist_;
  uint64_t asked_ = 0;
};

TEST(Learn, NondeterminismStopsNamingTheWordAndTheAnswers) {
  // After "i1 i1" the last output is 0 or 1, in turn.
  const Hypothesis target = cases()[1].target;
  uint64_t flips = 0;
  UnreliableSystem system(target, [&](const Word& word, Word& out, uint64_t) {
    // The first word starting with b b gets 0 as its second output, the next such word 1. The
    // words may differ in their continuation: the contradiction lies in the shared prefix. Repeats
    // go on alternating, so they cannot all confirm the tree.
    if (word.size() >= 2 && word[0] == 1 && word[1] == 1) out[1] = (flips++ % 2);
  });
  OutputTable outputs;
  // The order matters: "zero" becomes number 0 and "one" number 1, matching the machine's output
  // numbers, so that the message can show them as text.
  outputs.intern({"zero"});
  outputs.intern({"one"});
  ObservationTree tree(2, system, outputs, {"a", "b"});
  try {
    learn_mealy(tree, LearnSettings{});
    FAIL() << "no nondeterminism seen";
  } catch (const NondeterminismError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("not deterministic"), std::string::npos) << message;
    EXPECT_NE(message.find("b/zero b/zero"), std::string::npos) << message;
    EXPECT_NE(message.find("b/zero b/one"), std::string::npos) << message;
  }
}

TEST(Learn, AOneOffWrongAnswerIsOutvoted) {
  const Hypothesis target = cases()[2].target;
  // One query, late, gets a wrong first output, which the tree knows better.
  bool done = false;
  UnreliableSystem system(target, [&](const Word& word, Word& out, uint64_t n) {
    // By the eleventh query the tree already holds the answers to single inputs, which L# asks
    // first, so the flipped output contradicts it. `done` limits this to one answer, and the
    // repeats then confirm the tree.
    if (n >= 10 && !done && word.size() >= 2) {
      out[0] = 1 - out[0];
      done = true;
    }
  });
  OutputTable outputs;
  ObservationTree tree(2, system, outputs, symbols(2));
  try {
    const LearnResult result = learn_mealy(tree, LearnSettings{});
    // Without this the test would also pass if learning ended before any answer was falsified.
    ASSERT_TRUE(done);
    ASSERT_TRUE(result.hypothesis);
    EXPECT_TRUE(equivalent(*result.hypothesis, target));
  } catch (const NondeterminismError& e) {
    FAIL() << e.what();
  }
}

TEST(Learn, ABudgetStopsWithTheHypothesisSoFar) {
  const Hypothesis target = random_machine(30, 4, 3, 11);
  RecordingSystem system(target);
  OutputTable outputs;
  ObservationTree tree(4, system, outputs, symbols(4));
  Budget budget;
  budget.max_queries = 150;
  tree.set_budget(budget);
  const LearnResult result = learn_mealy(tree, LearnSettings{});
  EXPECT_EQ(result.status, LearnStatus::stopped);
  EXPECT_NE(result.reason.find("query limit of 150"), std::string::npos);
  // Exactly the limit: the 150th word is still sent, and the next is refused before it reaches the
  // implementation.
  EXPECT_EQ(system.asked.size(), 150u);
}

TEST(Dot, LabelsReadBackAsTheSymbolsLearned) {
  const std::vector<std::string> inputs = {"scan_req", "a b", "say \"hi\"", "é", "x|y", "a\\b"};
  OutputTable outputs;
  const uint32_t quiet = outputs.intern({});
  const uint32_t two = outputs.intern({"BTLE|BTLE_DATA", "c d"});
  const uint32_t odd = outputs.intern({"{x}; -> [y]"});
  Hypothesis h;
  h.inputs = static_cast<uint32_t>(inputs.size());
  for (uint32_t s = 0; s < 2; ++s) {
    for (uint32_t i = 0; i < h.inputs; ++i) {
      // Odd inputs switch state and even ones stay, so both states are reachable from state 0.
      h.next.push_back((s + i) % 2);
      h.output.push_back(i % 3 == 0 ? quiet : (i % 3 == 1 ? two : odd));
    }
  }
  const std::string text = write_dot(h, inputs, outputs, {"a comment"});
  EXPECT_EQ(text.rfind("// a comment\ndigraph", 0), 0u) << text;
  // Giving the inputs fixes their numbering, so index i means the same symbol in both machines
  // below.
  std::vector<std::string> read_inputs = inputs;
  OutputTable read_outputs;
  Hypothesis read;
  ASSERT_FALSE(read_dot_machine("x.dot", text, MealyOptions{}, read_inputs, read_outputs, read));
  ASSERT_EQ(read.states(), 2u);
  for (uint32_t i = 0; i < h.inputs; ++i) {
    for (uint32_t s = 0; s < 2; ++s) {
      const std::size_t t = static_cast<std::size_t>(s) * h.inputs + i;
      // Compared as symbols, because the second table numbers outputs in the order the reader
      // meets them. Targets are compared by number, so the reader must also keep the state
      // numbering.
      EXPECT_EQ(read_outputs.symbols(read.output[t]), outputs.symbols(h.output[t]));
      EXPECT_EQ(read.next[t], h.next[t]);
    }
  }
}

TEST(Dot, SymbolsNoLabelCanCarryAreRefusedByName) {
  struct Bad {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;  // one for each input
    const char* named;
  };
  // The first four cases hold one symbol that is refused by itself. In the last two each symbol is
  // fine alone, but the second differs from the first only in case, and it is the second that must
  // be named.
  for (const Bad& bad : std::vector<Bad>{
           {{"a/b"}, {"x"}, "'a/b'"},
           {{"a"}, {"x & y"}, "'x & y'"},
           {{"a"}, {"Empty"}, "'Empty'"},
           {{"a"}, {" x"}, "' x'"},
           {{"a", "A"}, {"x", "x"}, "'A'"},
           {{"a", "b"}, {"x", "X"}, "'X'"},
       }) {
    OutputTable outputs;
    Hypothesis h;
    h.inputs = static_cast<uint32_t>(bad.inputs.size());
    for (const std::string& output : bad.outputs) {
      h.next.push_back(0);
      h.output.push_back(outputs.intern({output}));
    }
    try {
      write_dot(h, bad.inputs, outputs);
      // ADD_FAILURE does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << bad.named << " written";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(bad.named), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace learn
