// Active learning of Mealy machines from a running implementation (a black
// box): it is asked input words, each from its initial state, and the outputs
// it answers are kept in an observation tree that serves as the cache of every
// query. The learner (L#: apartness on the observation tree, or classic L*
// for comparison) builds hypotheses; an equivalence check tests each
// hypothesis against the implementation and hands back the shortest prefix of
// a failing test as counterexample, until a test budget finds no difference.
//
// Inputs are numbered 0..k-1 (their symbols are the alphabet's). The answer to
// one input is one output: the implementation's output symbols for that step
// in order, kept as one text (symbols joined by '\n'; "" for no output) and
// numbered by an OutputTable.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/mealy.h"

namespace learn {

using Word = std::vector<uint32_t>;

/// The outputs seen so far, numbered in the order they were first seen.
class OutputTable {
 public:
  /// The number of the output made of these symbols (none: quiescent at once).
  uint32_t intern(const std::vector<std::string>& symbols);
  uint32_t intern_text(const std::string& text);
  const std::string& text(uint32_t output) const { return texts_[output]; }
  /// The output symbols of a step, in order.
  std::vector<std::string> symbols(uint32_t output) const;
  std::size_t size() const { return texts_.size(); }

 private:
  std::vector<std::string> texts_;
  std::unordered_map<std::string, uint32_t> numbers_;
};

/// The implementation: answers one output per input of a word asked from its
/// initial state. Throws SystemError when it cannot.
class SystemUnderLearning {
 public:
  virtual ~SystemUnderLearning() = default;
  virtual Word query(const Word& inputs) = 0;
  /// Returns to the initial state for each query, counted by the caller.
  virtual uint64_t resets() const = 0;
};

/// The implementation failed (could not start, ended, hung, answered garbage).
class SystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The implementation answered one word differently when asked again.
class NondeterminismError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A budget ran out (time, queries): learning stops with the hypothesis so far.
class BudgetExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A complete Mealy machine over inputs 0..k-1; state 0 is initial.
struct Hypothesis {
  uint32_t inputs = 0;
  std::vector<uint32_t> next;    // [state * inputs + input]
  std::vector<uint32_t> output;  // [state * inputs + input]
  std::vector<Word> access;      // a word that reaches each state

  uint32_t states() const { return inputs == 0 ? 0 : static_cast<uint32_t>(next.size() / inputs); }
  uint32_t after(uint32_t state, const Word& word) const;
  Word run(uint32_t state, const Word& word) const;
  /// The shortest word on which the two states answer differently; none when
  /// they are equivalent.
  std::optional<Word> separating_word(uint32_t a, uint32_t b) const;
  /// The same machine with its states renumbered breadth first from the
  /// initial state (inputs in order), unreachable states dropped, access words
  /// the shortest.
  Hypothesis canonical() const;
};

/// Counts of what was asked of the implementation.
struct Counts {
  uint64_t queries = 0;  // words sent
  uint64_t symbols = 0;  // inputs sent
  uint64_t resets = 0;   // returns to the initial state (resets or fresh starts)
  uint64_t cache_hits = 0;
};

/// Limits of a learning run; zero means none.
struct Budget {
  double seconds = 0;
  uint64_t max_queries = 0;
};

/// The observation tree: every answer seen, as a tree of input words. It is
/// the cache of every query: a word whose answer it holds is never asked.
class ObservationTree {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// repeats: how often a word whose answer contradicts the tree is asked
  /// again; the tree's answer stands when every repeat confirms it, else the
  /// implementation is not deterministic.
  ObservationTree(uint32_t inputs, SystemUnderLearning& system, const OutputTable& outputs,
                  const std::vector<std::string>& input_symbols, uint32_t repeats = 3);

  /// The answer to the word, from the tree or, when it is not there, from the
  /// implementation (then added). Throws BudgetExhausted, NondeterminismError,
  /// SystemError.
  Word query(const Word& word);
  /// The answer, if the tree holds it.
  std::optional<Word> cached(const Word& word) const;

  uint32_t root() const { return 0; }
  uint32_t child(uint32_t node, uint32_t input) const;
  uint32_t output_into(uint32_t node) const { return nodes_[node].output; }  // of the edge in
  uint32_t parent(uint32_t node) const { return nodes_[node].parent; }
  uint32_t input_into(uint32_t node) const { return nodes_[node].input; }
  std::size_t size() const { return nodes_.size(); }
  uint32_t inputs() const { return inputs_; }
  /// The node the word leads to, or kNone.
  uint32_t find(const Word& word) const;
  Word access(uint32_t node) const;
  /// The children of a node, as (input, child) pairs.
  template <class F>
  void for_each_child(uint32_t node, F&& f) const {
    for (uint32_t c = nodes_[node].first_child; c != kNone; c = nodes_[c].next_sibling) {
      f(nodes_[c].input, c);
    }
  }

  /// True when some word defined below both nodes has different outputs.
  bool apart(uint32_t a, uint32_t b) const;
  /// A shortest such word.
  std::optional<Word> witness(uint32_t a, uint32_t b) const;
  /// True when the node's subtree answers the word differently from the
  /// hypothesis state (where the tree holds the word's prefixes).
  bool apart_from_state(uint32_t node, const Hypothesis& h, uint32_t state) const;

  /// Called when a query added nodes: with the word, and the length of its
  /// prefix that was already there. The nodes of the word's prefixes up to
  /// that length gained the rest of the word below them, and nothing else.
  void set_growth_listener(std::function<void(const Word&, std::size_t)> listener) {
    listener_ = std::move(listener);
  }
  /// True when the two nodes answer some prefix of word[from..] differently.
  bool apart_along(uint32_t a, uint32_t b, const Word& word, std::size_t from) const;

  const Counts& counts() const { return counts_; }
  void set_budget(const Budget& budget);
  /// The number of symbols of the word, with outputs as text, for messages.
  std::string describe(const Word& word, const Word* outputs = nullptr) const;

 private:
  struct Node {
    uint32_t parent = kNone;
    uint32_t input = 0;
    uint32_t output = 0;
    uint32_t first_child = kNone;
    uint32_t next_sibling = kNone;
    uint32_t dense = kNone;  // index into dense_ once the node has many children
    uint32_t child_count = 0;
  };
  uint32_t add_child(uint32_t node, uint32_t input, uint32_t output);
  Word ask(const Word& word);
  void check_budget() const;

  uint32_t inputs_;
  SystemUnderLearning& system_;
  const OutputTable& outputs_;
  std::vector<std::string> input_symbols_;
  uint32_t repeats_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> dense_;
  Counts counts_;
  Budget budget_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::function<void(const Word&, std::size_t)> listener_;
};

enum class Algorithm { lsharp, lstar };
enum class OracleKind { guided, random, wmethod };

struct LearnSettings {
  Algorithm algorithm = Algorithm::lsharp;
  OracleKind oracle = OracleKind::guided;
  /// Input symbols that the random tests of one equivalence check may ask of
  /// the implementation (tests the cache answers cost nothing, but end the
  /// check after 20 times as many symbols); 0: the default,
  /// kDefaultBudgetPerTransition times the hypothesis' transitions, at least
  /// kMinimumBudget. The guided pass over the transitions always completes.
  uint64_t eq_budget = 0;
  uint64_t seed = 1;
  /// Extra states the W-method looks for beyond the hypothesis.
  uint32_t wmethod_depth = 0;
  /// Called with each new hypothesis.
  std::function<void(const Hypothesis&)> on_hypothesis;
};

inline constexpr uint64_t kDefaultBudgetPerTransition = 200;
inline constexpr uint64_t kMinimumBudget = 2000;

enum class LearnStatus { learned, stopped };

struct LearnResult {
  LearnStatus status = LearnStatus::learned;
  std::string reason;                    // why it stopped
  std::optional<Hypothesis> hypothesis;  // the last; none when stopped before the first
  uint32_t rounds = 0;                   // equivalence checks
};

/// Learns the implementation behind the tree. Throws NondeterminismError and
/// SystemError; a budget running out ends with status stopped.
LearnResult learn_mealy(ObservationTree& tree, const LearnSettings& settings);

/// Looks for a counterexample: an input word on which the implementation and
/// the hypothesis answer differently, cut to its shortest such prefix.
std::optional<Word> find_counterexample(ObservationTree& tree, const Hypothesis& h,
                                        const LearnSettings& settings, uint64_t round,
                                        const std::vector<Word>* suffixes = nullptr);

/// The hypothesis as a DOT Mealy machine that primer --model, model-play,
/// mutate and tester read back as the same symbols; comment lines (without
/// "//") come first. Throws std::invalid_argument naming a symbol that no DOT
/// label can carry so that it reads back the same.
std::string write_dot(const Hypothesis& h, const std::vector<std::string>& input_symbols,
                      const OutputTable& outputs, const std::vector<std::string>& comments = {});

/// Why an input symbol cannot be learned with (and written in a DOT label), or
/// nothing.
std::optional<std::string> input_symbol_fault(std::string_view symbol);
/// The same for an output symbol.
std::optional<std::string> output_symbol_fault(std::string_view symbol);

/// A Mealy machine from a DOT file's text, read with these options, over the
/// given inputs (all of the file's, in the order they first appear, when none
/// are given). Steps on other inputs are left out; missing steps answer
/// nothing and stay. The outputs are interned in the table. A message
/// "NAME:LINE: error: WHAT" on a fault.
std::optional<std::string> read_dot_machine(std::string_view name, std::string_view text,
                                            const MealyOptions& options,
                                            std::vector<std::string>& input_symbols,
                                            OutputTable& outputs, Hypothesis& machine);

/// An implementation simulated in this process by a Mealy machine.
class SimulatedSystem : public SystemUnderLearning {
 public:
  explicit SimulatedSystem(Hypothesis machine) : machine_(std::move(machine)) {}
  Word query(const Word& inputs) override;
  uint64_t resets() const override { return resets_; }

 private:
  Hypothesis machine_;
  uint64_t resets_ = 0;
};

}  // namespace learn
