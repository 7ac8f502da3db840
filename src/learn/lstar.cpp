// Classic L* for Mealy machines (Angluin's observation table; a
// counterexample adds all its suffixes to the columns, as Maler and Pnueli
// do, so the rows of the states stay distinct and the table consistent). The
// baseline that the benchmark compares L# with.
#include <map>

#include "learn/learn.h"
#include "learn/learner.h"

namespace learn {

namespace {

// The words in access_ are the rows of the states and suffixes_ are the columns. The tree is held
// by reference and must outlive the learner.
class LStar {
 public:
  explicit LStar(ObservationTree& tree) : tree_(tree), k_(tree.inputs()) {
    // With every single input as a column, prefixes with equal rows give the same output for each
    // next input.
    for (uint32_t i = 0; i < k_; ++i) add_suffix({i});
    access_ = {Word{}};
  }

  // Each pass computes the rows afresh, as new columns change them. An extension whose row matches
  // no state becomes a state, and the pass starts again without the partial h. So a returned h has
  // next and output at s * k_ + i for every state s and input i.
  Hypothesis close() {
    for (;;) {
      std::map<std::vector<uint32_t>, uint32_t> states;
      for (uint32_t s = 0; s < access_.size(); ++s) states.emplace(row(access_[s]), s);
      bool closed = true;
      Hypothesis h;
      h.inputs = k_;
      h.access = access_;
      for (std::size_t s = 0; s < access_.size() && closed; ++s) {
        for (uint32_t i = 0; i < k_; ++i) {
          Word word = access_[s];
          word.push_back(i);
          const std::vector<uint32_t> r = row(word);
          auto it = states.find(r);
          if (it == states.end()) {
            access_.push_back(word);
            closed = false;
            break;
          }
          h.next.push_back(it->second);
          // row(word) has already asked longer words that begin with this one, so the tree answers
          // it.
          h.output.push_back(tree_.query(word).back());
        }
      }
      if (closed) return h;
    }
  }

  void add_counterexample(const Word& word) {
    // Starting at 1 leaves out the whole word: a b c adds b c, while c is a column already.
    for (std::size_t start = 1; start < word.size(); ++start) {
      add_suffix(Word(word.begin() + static_cast<long>(start), word.end()));
    }
  }

  const std::vector<Word>& suffixes() const { return suffixes_; }

 private:
  void add_suffix(const Word& suffix) {
    if (known_suffixes_.emplace(suffix, true).second) suffixes_.push_back(suffix);
  }

  std::vector<uint32_t> row(const Word& prefix) {
    std::vector<uint32_t> cells;
    cells.reserve(suffixes_.size());
    for (const Word& e : suffixes_) {
      Word word = prefix;
      word.insert(word.end(), e.begin(), e.end());
      const Word answer = tree_.query(word);
      const Word tail(answer.begin() + static_cast<long>(prefix.size()), answer.end());
      // The size is read before the insertion, so a new tail gets the next free number and a known
      // tail keeps its own.
      cells.push_back(cells_.emplace(tail, static_cast<uint32_t>(cells_.size())).first->second);
    }
    return cells;
  }

  ObservationTree& tree_;
  uint32_t k_;
  std::vector<Word> access_;
  std::vector<Word> suffixes_;
  std::map<Word, bool> known_suffixes_;
  std::map<Word, uint32_t> cells_;
};

}  // namespace

// A spent budget leaves the hypothesis of the last round that closed; other exceptions reach the
// caller.
LearnResult learn_lstar(ObservationTree& tree, const LearnSettings& settings) {
  LearnResult result;
  LStar learner(tree);
  try {
    for (;;) {
      Hypothesis h = learner.close();
      result.hypothesis = h;
      if (settings.on_hypothesis) settings.on_hypothesis(h);
      ++result.rounds;
      std::optional<Word> counterexample =
          find_counterexample(tree, h, settings, result.rounds, &learner.suffixes());
      if (!counterexample) return result;
      learner.add_counterexample(*counterexample);
    }
  } catch (const BudgetExhausted& stop) {
    result.status = LearnStatus::stopped;
    result.reason = stop.what();
  }
  return result;
}

}  // namespace learn
