// Equivalence checks by testing: test words selected over the hypothesis, run
// through the cache, compared with what the hypothesis answers.
//
// - guided: first each transition of the hypothesis once: the access word of
//   its state, its input, a short random word, and a word that separates the
//   state reached from another state (drawn at random); then random walks.
// - random: random walks only, each from the initial state, of a random
//   length.
// - wmethod: the W-method: every access word and every transition, followed by
//   every word of up to wmethod_depth inputs, then every word of a
//   characterisation set. No budget: all of them.
#include <algorithm>
#include <map>
#include <random>

#include "learn/learn.h"
#include "learn/learner.h"

namespace learn {

namespace {

// Symbols of tests, those answered by the cache included, per symbol of the
// budget.
constexpr uint64_t kTriedPerBudget = 20;

class Tester {
 public:
  Tester(ObservationTree& tree, const Hypothesis& h) : tree_(tree), h_(h) {}

  // The shortest prefix of the word that shows a difference.
  std::optional<Word> test(const Word& word) {
    tried_ += word.size();
    const uint64_t before = tree_.counts().symbols;
    const Word answer = tree_.query(word);
    spent_ += tree_.counts().symbols - before;
    uint32_t state = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const std::size_t t = static_cast<std::size_t>(state) * h_.inputs + word[i];
      if (answer[i] != h_.output[t])
        return Word(word.begin(), word.begin() + static_cast<long>(i) + 1);
      state = h_.next[t];
    }
    return std::nullopt;
  }

  void restart() { spent_ = tried_ = 0; }

  // Within the budget: symbols asked of the implementation, and (so that a
  // check whose tests the cache answers ends too) symbols of all tests.
  bool within(uint64_t budget) const {
    return spent_ < budget && tried_ < kTriedPerBudget * budget;
  }

 private:
  ObservationTree& tree_;
  const Hypothesis& h_;
  uint64_t spent_ = 0;
  uint64_t tried_ = 0;
};

// A characterisation set: words that together tell every two states apart.
std::vector<Word> characterisation_set(const Hypothesis& h) {
  std::vector<Word> words;
  const uint32_t n = h.states();
  std::vector<uint32_t> block(n, 0);
  for (;;) {
    bool split = false;
    for (uint32_t a = 0; a < n && !split; ++a) {
      for (uint32_t b = a + 1; b < n && !split; ++b) {
        if (block[a] != block[b]) continue;
        std::optional<Word> w = h.separating_word(a, b);
        if (!w) continue;
        words.push_back(*w);
        std::map<std::pair<uint32_t, Word>, uint32_t> blocks;
        for (uint32_t s = 0; s < n; ++s) {
          block[s] = blocks
                         .emplace(std::make_pair(block[s], h.run(s, *w)),
                                  static_cast<uint32_t>(blocks.size()))
                         .first->second;
        }
        split = true;
      }
    }
    if (!split) return words;
  }
}

// The W-method: every access word and every transition, followed by every
// word of up to wmethod_depth inputs, then every word of the characterisation
// set (or of the given suffixes).
std::optional<Word> wmethod_check(Tester& tester, const Hypothesis& h,
                                  const LearnSettings& settings,
                                  const std::vector<Word>* suffixes) {
  const uint32_t n = h.states();
  const uint32_t k = h.inputs;
  const std::vector<Word> w = suffixes != nullptr ? *suffixes : characterisation_set(h);
  std::vector<Word> middles = {Word{}};
  for (std::size_t from = 0, depth = 0; depth < settings.wmethod_depth; ++depth) {
    const std::size_t to = middles.size();
    for (std::size_t m = from; m < to; ++m) {
      for (uint32_t i = 0; i < k; ++i) {
        Word longer = middles[m];
        longer.push_back(i);
        middles.push_back(std::move(longer));
      }
    }
    from = to;
  }
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t first = 0; first <= k; ++first) {  // k: the access word alone
      Word prefix = h.access[s];
      if (first < k) prefix.push_back(first);
      for (const Word& middle : middles) {
        for (const Word& suffix : w) {
          Word word = prefix;
          word.insert(word.end(), middle.begin(), middle.end());
          word.insert(word.end(), suffix.begin(), suffix.end());
          if (auto found = tester.test(word)) return found;
        }
      }
    }
  }
  return std::nullopt;
}

// The tests of the guided and random checks, drawn from one generator.
class RandomTests {
 public:
  RandomTests(const Hypothesis& h, std::mt19937_64& random)
      : h_(h),
        n_(h.states()),
        k_(h.inputs),
        random_(random),
        any_input_(0, k_ - 1),
        any_state_(0, n_ - 1),
        extra_(1.0 / (2.0 * static_cast<double>(deepest_access(h) + 1) + 4.0)),
        sink_(n_, true),
        onward_(n_) {
    // Guided tests do not wander in sinks (states that every input leaves in
    // place, such as an error state), where the hypothesis has nothing more
    // to check: their random parts take the inputs that lead elsewhere.
    for (uint32_t s = 0; s < n_; ++s) {
      for (uint32_t i = 0; i < k_; ++i) {
        if (next(s, i) != s) sink_[s] = false;
      }
    }
    for (uint32_t s = 0; s < n_; ++s) {
      for (uint32_t i = 0; i < k_; ++i) {
        if (!sink_[next(s, i)]) onward_[s].push_back(i);
      }
    }
  }

  // Random walks from the initial state, each of a length drawn around twice
  // the depth of the hypothesis.
  std::optional<Word> random_walks(Tester& tester, uint64_t budget) {
    while (tester.within(budget)) {
      Word word(1 + extra_(random_));
      for (uint32_t& input : word) input = any_input_(random_);
      if (auto found = tester.test(word)) return found;
    }
    return std::nullopt;
  }

  // Each transition: its state's access word, its input, a probe; into a
  // sink, every input (a state that accepts one input more is no sink).
  std::optional<Word> each_transition(Tester& tester) {
    for (uint32_t s = 0; s < n_; ++s) {
      for (uint32_t i = 0; i < k_; ++i) {
        Word word = h_.access[s];
        uint32_t state = s;
        transition(word, state, i);
        if (sink_[state] && n_ > 1) {
          for (uint32_t j = 0; j < k_; ++j) {
            word.push_back(j);
            if (auto found = tester.test(word)) return found;
            word.pop_back();
          }
          continue;
        }
        probe(word, state);
        if (auto found = tester.test(word)) return found;
      }
    }
    return std::nullopt;
  }

  // Random walks with restarts: from the initial state or from a state drawn
  // at random, a random path out of sinks, then an input that the hypothesis
  // says leads into a sink (where a state the hypothesis merged with another
  // most often shows itself), then a probe.
  std::optional<Word> guided_walks(Tester& tester, uint64_t budget) {
    std::bernoulli_distribution from_initial(0.5);
    std::geometric_distribution<uint32_t> path(1.0 / 6.0);
    while (tester.within(budget)) {
      const bool initial = from_initial(random_);
      uint32_t state = initial ? 0 : any_state_(random_);
      Word word = h_.access[state];
      walk(word, state, initial ? extra_(random_) : path(random_));
      if (onward_[state].size() < k_) {
        uint32_t input = any_input_(random_);
        while (!sink_[next(state, input)]) input = any_input_(random_);
        transition(word, state, input);
      } else {
        transition(word, state, any_input_(random_));
      }
      probe(word, state);
      if (auto found = tester.test(word)) return found;
    }
    return std::nullopt;
  }

 private:
  static std::size_t deepest_access(const Hypothesis& h) {
    std::size_t deepest = 0;
    for (const Word& a : h.access) deepest = std::max(deepest, a.size());
    return deepest;
  }

  uint32_t next(uint32_t state, uint32_t input) const {
    return h_.next[static_cast<std::size_t>(state) * k_ + input];
  }

  void transition(Word& word, uint32_t& state, uint32_t input) const {
    word.push_back(input);
    state = next(state, input);
  }

  // A random path of the given length that keeps out of sinks (as far as it can).
  void walk(Word& word, uint32_t& state, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      const std::vector<uint32_t>& choices = onward_[state];
      word.push_back(choices.empty() ? any_input_(random_)
                                     : choices[std::uniform_int_distribution<std::size_t>(
                                           0, choices.size() - 1)(random_)]);
      state = next(state, word.back());
    }
  }

  // Checks the state reached: a word that separates it from another state.
  void check(Word& word, uint32_t state) {
    if (n_ < 2) return;
    uint32_t other = any_state_(random_);
    if (other == state) other = (other + 1) % n_;
    const auto key = std::minmax(state, other);
    auto it = separators_.find(key);
    if (it == separators_.end()) {
      it = separators_.emplace(key, h_.separating_word(state, other).value_or(Word{})).first;
    }
    word.insert(word.end(), it->second.begin(), it->second.end());
  }

  // A few inputs drawn from all (a sink too may be wrong), then a state check.
  void probe(Word& word, uint32_t& state) {
    for (uint32_t i = short_path_(random_); i > 0; --i) {
      transition(word, state, any_input_(random_));
    }
    check(word, state);
  }

  const Hypothesis& h_;
  const uint32_t n_;
  const uint32_t k_;
  std::mt19937_64& random_;
  std::uniform_int_distribution<uint32_t> any_input_;
  std::uniform_int_distribution<uint32_t> any_state_;
  std::geometric_distribution<uint32_t> extra_;
  std::geometric_distribution<uint32_t> short_path_{0.3};
  std::vector<bool> sink_;
  std::vector<std::vector<uint32_t>> onward_;
  std::map<std::pair<uint32_t, uint32_t>, Word> separators_;
};

}  // namespace

std::optional<Word> find_counterexample(ObservationTree& tree, const Hypothesis& h,
                                        const LearnSettings& settings, uint64_t round,
                                        const std::vector<Word>* suffixes) {
  Tester tester(tree, h);
  if (h.inputs == 0) return std::nullopt;
  if (settings.oracle == OracleKind::wmethod) return wmethod_check(tester, h, settings, suffixes);

  std::mt19937_64 random(settings.seed * 0x9E3779B97F4A7C15ULL + round);
  const uint64_t budget =
      settings.eq_budget != 0
          ? settings.eq_budget
          : std::max<uint64_t>(kMinimumBudget, kDefaultBudgetPerTransition *
                                                   static_cast<uint64_t>(h.states()) * h.inputs);
  RandomTests tests(h, random);
  if (settings.oracle == OracleKind::random) return tests.random_walks(tester, budget);
  if (auto found = tests.each_transition(tester)) return found;
  tester.restart();
  return tests.guided_walks(tester, budget);
}

LearnResult learn_mealy(ObservationTree& tree, const LearnSettings& settings) {
  return settings.algorithm == Algorithm::lstar ? learn_lstar(tree, settings)
                                                : learn_lsharp(tree, settings);
}

}  // namespace learn
