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

}  // namespace

std::optional<Word> find_counterexample(ObservationTree& tree, const Hypothesis& h,
                                        const LearnSettings& settings, uint64_t round,
                                        const std::vector<Word>* suffixes) {
  Tester tester(tree, h);
  const uint32_t n = h.states();
  const uint32_t k = h.inputs;
  if (k == 0) return std::nullopt;

  if (settings.oracle == OracleKind::wmethod) {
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

  std::mt19937_64 random(settings.seed * 0x9E3779B97F4A7C15ULL + round);
  const uint64_t budget =
      settings.eq_budget != 0
          ? settings.eq_budget
          : std::max<uint64_t>(kMinimumBudget,
                               kDefaultBudgetPerTransition * static_cast<uint64_t>(n) * k);
  std::size_t deepest = 0;
  for (const Word& a : h.access) deepest = std::max(deepest, a.size());

  std::uniform_int_distribution<uint32_t> any_input(0, k - 1);
  std::uniform_int_distribution<uint32_t> any_state(0, n - 1);
  const double mean = 2.0 * static_cast<double>(deepest + 1) + 4.0;
  std::geometric_distribution<uint32_t> extra(1.0 / mean);

  if (settings.oracle == OracleKind::random) {
    // Random walks from the initial state, each of a length drawn around
    // twice the depth of the hypothesis.
    while (tester.within(budget)) {
      Word word(1 + extra(random));
      for (uint32_t& input : word) input = any_input(random);
      if (auto found = tester.test(word)) return found;
    }
    return std::nullopt;
  }

  // Guided tests do not wander in sinks (states that every input leaves in
  // place, such as an error state), where the hypothesis has nothing more to
  // check: their random parts take the inputs that lead elsewhere.
  std::vector<bool> sink(n, true);
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t i = 0; i < k; ++i) {
      if (h.next[static_cast<std::size_t>(s) * k + i] != s) sink[s] = false;
    }
  }
  std::vector<std::vector<uint32_t>> onward(n);
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t i = 0; i < k; ++i) {
      if (!sink[h.next[static_cast<std::size_t>(s) * k + i]]) onward[s].push_back(i);
    }
  }
  // A random path of the given length that keeps out of sinks (as far as it can).
  const auto walk = [&](Word& word, uint32_t& state, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      const std::vector<uint32_t>& choices = onward[state];
      word.push_back(
          choices.empty()
              ? any_input(random)
              : choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)]);
      state = h.next[static_cast<std::size_t>(state) * k + word.back()];
    }
  };
  // Checks the state reached: a word that separates it from another state.
  std::map<std::pair<uint32_t, uint32_t>, Word> separators;
  const auto check = [&](Word& word, uint32_t state) {
    if (n < 2) return;
    uint32_t other = any_state(random);
    if (other == state) other = (other + 1) % n;
    const auto key = std::minmax(state, other);
    auto it = separators.find(key);
    if (it == separators.end()) {
      it = separators.emplace(key, h.separating_word(state, other).value_or(Word{})).first;
    }
    word.insert(word.end(), it->second.begin(), it->second.end());
  };
  const auto transition = [&](Word& word, uint32_t& state, uint32_t input) {
    word.push_back(input);
    state = h.next[static_cast<std::size_t>(state) * k + input];
  };

  // A few inputs drawn from all (a sink too may be wrong), then a state check.
  std::geometric_distribution<uint32_t> short_path(0.3);
  const auto probe = [&](Word& word, uint32_t& state) {
    for (uint32_t i = short_path(random); i > 0; --i) transition(word, state, any_input(random));
    check(word, state);
  };

  // Each transition: its state's access word, its input, a probe; into a
  // sink, every input (a state that accepts one input more is no sink).
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t i = 0; i < k; ++i) {
      Word word = h.access[s];
      uint32_t state = s;
      transition(word, state, i);
      if (sink[state] && n > 1) {
        for (uint32_t j = 0; j < k; ++j) {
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
  // Random walks with restarts: from the initial state or from a state drawn
  // at random, a random path out of sinks, then an input that the hypothesis
  // says leads into a sink (where a state the hypothesis merged with another
  // most often shows itself), then a probe.
  tester.restart();
  std::bernoulli_distribution from_initial(0.5);
  std::geometric_distribution<uint32_t> path(1.0 / 6.0);
  while (tester.within(budget)) {
    const bool initial = from_initial(random);
    uint32_t state = initial ? 0 : any_state(random);
    Word word = h.access[state];
    walk(word, state, initial ? extra(random) : path(random));
    if (onward[state].size() < k) {
      uint32_t input = any_input(random);
      while (!sink[h.next[static_cast<std::size_t>(state) * k + input]]) input = any_input(random);
      transition(word, state, input);
    } else {
      transition(word, state, any_input(random));
    }
    probe(word, state);
    if (auto found = tester.test(word)) return found;
  }
  return std::nullopt;
}

LearnResult learn_mealy(ObservationTree& tree, const LearnSettings& settings) {
  return settings.algorithm == Algorithm::lstar ? learn_lstar(tree, settings)
                                                : learn_lsharp(tree, settings);
}

}  // namespace learn
