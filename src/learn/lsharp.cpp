// L# (Vaandrager, Garhewal, Rot, Wißmann, TACAS 2022): the basis is a set of
// tree nodes known to be pairwise apart (no Mealy machine could map two of
// them to one state); the frontier is their children outside the basis. Each
// frontier node keeps the basis nodes it is not apart from, its candidates.
// The rules, in order: a frontier node apart from the whole basis joins it
// (promotion); every basis node gets a child for every input (extension); a
// frontier node with two candidates is asked a word that separates them
// (separation); once each frontier node has one candidate, they make a
// hypothesis, which is checked against the tree and then tested. A
// counterexample is cut down by a binary search until some frontier node is
// apart from the state the hypothesis gave it.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "learn/learn.h"
#include "learn/learner.h"

namespace learn {

namespace {

class LSharp {
 public:
  explicit LSharp(ObservationTree& tree) : tree_(tree), k_(tree.inputs()) {
    tree_.set_growth_listener([this](const Word& word, std::size_t attached) {
      grown_.push_back({word, attached});
    });
    basis_ = {tree_.root()};
    in_basis_.insert(tree_.root());
  }
  ~LSharp() { tree_.set_growth_listener(nullptr); }

  // Applies the rules until every frontier node is identified; returns the
  // hypothesis.
  Hypothesis stabilise() {
    for (;;) {
      extend();
      update_candidates();
      if (promote()) continue;
      if (separate()) continue;
      Hypothesis h = hypothesis();
      // The tree itself may already contradict the hypothesis.
      if (std::optional<Word> conflict = tree_conflict(h)) {
        process_counterexample(h, *conflict);
        continue;
      }
      return h;
    }
  }

  // A word on which the implementation (as the tree holds it) and the
  // hypothesis give different outputs at the last input.
  void process_counterexample(const Hypothesis& h, Word word) {
    word.pop_back();
    const uint32_t r = refine(h, std::move(word));
    // The answers that showed it may all have come from the tree.
    if (frontier_.count(r)) recheck(r);
  }

 private:
  void ask(const Word& word) { tree_.query(word); }

  // Keeps the set of frontier nodes without exactly one candidate.
  void settle(uint32_t node) {
    if (frontier_.at(node).size() == 1) {
      unsettled_.erase(node);
    } else {
      unsettled_.insert(node);
    }
  }

  void add_candidate(uint32_t node, uint32_t basis) {
    frontier_.at(node).push_back(basis);
    watchers_[basis].push_back(node);
  }

  // Drops the candidates the node is apart from.
  void recheck(uint32_t node) {
    std::erase_if(frontier_.at(node), [&](uint32_t p) { return tree_.apart(node, p); });
    settle(node);
  }

  void extend() {
    for (std::size_t b = extended_; b < basis_.size(); ++b, ++extended_) {
      const uint32_t q = basis_[b];
      for (uint32_t i = 0; i < k_; ++i) {
        if (tree_.child(q, i) != ObservationTree::kNone) continue;
        Word word = tree_.access(q);
        word.push_back(i);
        ask(word);
      }
      for (uint32_t i = 0; i < k_; ++i) {
        const uint32_t c = tree_.child(q, i);
        if (in_basis_.count(c) || frontier_.count(c)) continue;
        frontier_.emplace(c, std::vector<uint32_t>{});
        for (uint32_t p : basis_) {
          if (!tree_.apart(c, p)) add_candidate(c, p);
        }
        settle(c);
      }
    }
  }

  // Candidates only go (the tree only grows), and only where a node on
  // either side gained a child below it: then along the new path alone.
  void update_candidates() {
    std::vector<std::pair<Word, std::size_t>> grown;
    grown.swap(grown_);
    for (const auto& entry_grown : grown) {
      const Word& word = entry_grown.first;
      const std::size_t attached = entry_grown.second;
      uint32_t g = tree_.root();
      for (std::size_t depth = 0; depth <= attached; ++depth) {
        if (depth > 0) g = tree_.child(g, word[depth - 1]);
        if (auto entry = frontier_.find(g); entry != frontier_.end()) {
          const std::size_t before = entry->second.size();
          std::erase_if(entry->second,
                        [&](uint32_t p) { return tree_.apart_along(g, p, word, depth); });
          if (entry->second.size() != before) settle(g);
          continue;
        }
        if (!in_basis_.count(g)) continue;
        auto it = watchers_.find(g);
        if (it == watchers_.end()) continue;
        std::vector<uint32_t> kept;
        for (uint32_t f : it->second) {
          auto entry = frontier_.find(f);
          if (entry == frontier_.end()) continue;
          std::vector<uint32_t>& candidates = entry->second;
          auto at = std::find(candidates.begin(), candidates.end(), g);
          if (at == candidates.end()) continue;
          if (tree_.apart_along(f, g, word, depth)) {
            candidates.erase(at);
            settle(f);
          } else {
            kept.push_back(f);
          }
        }
        it->second.swap(kept);
      }
    }
  }

  bool promote() {
    for (uint32_t node : unsettled_) {
      if (!frontier_.at(node).empty()) continue;
      unsettled_.erase(node);
      frontier_.erase(node);
      for (auto& [other, candidates] : frontier_) {
        if (!tree_.apart(other, node)) {
          add_candidate(other, node);
          settle(other);
        }
      }
      basis_.push_back(node);
      in_basis_.insert(node);
      return true;
    }
    return false;
  }

  bool separate() {
    for (uint32_t node : unsettled_) {
      const std::vector<uint32_t>& candidates = frontier_.at(node);
      if (candidates.size() < 2) continue;
      std::optional<Word> w = witness(candidates[0], candidates[1]);
      Word word = tree_.access(node);
      word.insert(word.end(), w->begin(), w->end());
      ask(word);
      return true;
    }
    return false;
  }

  std::optional<Word> witness(uint32_t a, uint32_t b) {
    const uint64_t key = (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
    auto it = witnesses_.find(key);
    if (it == witnesses_.end()) it = witnesses_.emplace(key, tree_.witness(a, b).value()).first;
    return it->second;
  }

  Hypothesis hypothesis() {
    std::unordered_map<uint32_t, uint32_t> state;
    for (uint32_t i = 0; i < basis_.size(); ++i) state.emplace(basis_[i], i);
    Hypothesis h;
    h.inputs = k_;
    for (uint32_t q : basis_) {
      h.access.push_back(tree_.access(q));
      for (uint32_t i = 0; i < k_; ++i) {
        const uint32_t c = tree_.child(q, i);
        auto s = state.find(c);
        h.next.push_back(s != state.end() ? s->second : state.at(frontier_.at(c).front()));
        h.output.push_back(tree_.output_into(c));
      }
    }
    return h;
  }

  // The first tree node, breadth first, whose output the hypothesis gets
  // wrong: its access word.
  std::optional<Word> tree_conflict(const Hypothesis& h) {
    std::vector<std::pair<uint32_t, uint32_t>> queue = {{tree_.root(), 0}};
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const uint32_t node = queue[i].first;
      const uint32_t q = queue[i].second;
      std::optional<Word> found;
      tree_.for_each_child(node, [&](uint32_t input, uint32_t c) {
        if (found) return;
        const std::size_t t = static_cast<std::size_t>(q) * k_ + input;
        if (tree_.output_into(c) != h.output[t]) {
          found = tree_.access(c);
        } else {
          queue.emplace_back(c, h.next[t]);
        }
      });
      if (found) return found;
    }
    return std::nullopt;
  }

  uint32_t basis_node(const Hypothesis& h, const Word& word) { return basis_[h.after(0, word)]; }

  // The tree node of the word is apart from the basis node that the
  // hypothesis reaches with it. Finds a frontier node apart from the state the
  // hypothesis gave it.
  uint32_t refine(const Hypothesis& h, Word word) {
    for (;;) {
      const uint32_t r = tree_.find(word);
      if (in_basis_.count(r) || frontier_.count(r)) return r;
      std::size_t frontier_length = 0;  // the prefix that reaches the frontier
      for (uint32_t node = tree_.root(); in_basis_.count(node); ++frontier_length) {
        node = tree_.child(node, word[frontier_length]);
      }
      const std::size_t middle = (frontier_length + word.size()) / 2;
      const Word prefix(word.begin(), word.begin() + static_cast<long>(middle));
      const Word suffix(word.begin() + static_cast<long>(middle), word.end());
      const uint32_t target = basis_node(h, word);
      const std::optional<Word> eta = tree_.witness(r, target);
      if (!eta) return r;  // the word showed no difference after all
      Word jump = h.access[h.after(0, prefix)];
      jump.insert(jump.end(), suffix.begin(), suffix.end());
      Word asked = jump;
      asked.insert(asked.end(), eta->begin(), eta->end());
      ask(asked);
      if (tree_.apart(tree_.find(jump), target)) {
        word = std::move(jump);
      } else {
        word = prefix;
      }
    }
  }

  ObservationTree& tree_;
  uint32_t k_;
  std::vector<uint32_t> basis_;
  std::size_t extended_ = 0;  // basis nodes before this one have every child
  std::unordered_set<uint32_t> in_basis_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> frontier_;  // node: its candidates
  std::unordered_map<uint32_t, std::vector<uint32_t>> watchers_;  // basis node: frontier nodes
  std::set<uint32_t> unsettled_;                     // frontier nodes without exactly one candidate
  std::vector<std::pair<Word, std::size_t>> grown_;  // queries that added nodes
  std::unordered_map<uint64_t, Word> witnesses_;
};

}  // namespace

LearnResult learn_lsharp(ObservationTree& tree, const LearnSettings& settings) {
  LearnResult result;
  LSharp learner(tree);
  try {
    for (;;) {
      Hypothesis h = learner.stabilise();
      result.hypothesis = h;
      if (settings.on_hypothesis) settings.on_hypothesis(h);
      ++result.rounds;
      std::optional<Word> counterexample = find_counterexample(tree, h, settings, result.rounds);
      if (!counterexample) return result;
      learner.process_counterexample(h, *counterexample);
    }
  } catch (const BudgetExhausted& stop) {
    result.status = LearnStatus::stopped;
    result.reason = stop.what();
  }
  return result;
}

}  // namespace learn
