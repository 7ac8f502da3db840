/*
 * Keeps the answers of the system in a prefix tree, so that a word the tree holds needs no new
 * query, and compares subtrees to tell states apart. query() walks the tree first and goes to the
 * system through ask() only when the word leaves it; the answer is then checked against the known
 * prefix and the rest is added with add_child(). The apart functions and witness() read the tree
 * alone and ask nothing. Step outputs are numbers from OutputTable, so comparing two steps is
 * comparing two integers.
 */
#include <algorithm>
#include <deque>
#include <map>
#include <sstream>

#include "learn/learn.h"

namespace learn {

namespace {

// A node with this many children keeps them in a table indexed by input.
constexpr uint32_t kDenseChildren = 6;

}  // namespace

// The number is the index in texts_, taken before the text is appended; equal texts therefore
// share one number.
uint32_t OutputTable::intern_text(const std::string& text) {
  auto [it, added] = numbers_.emplace(text, static_cast<uint32_t>(texts_.size()));
  if (added) texts_.push_back(text);
  return it->second;
}

// The symbols are joined by line breaks, so a symbol must not contain one: x and y become "x\ny".
// No symbols give the empty text, which symbols() turns back into an empty list.
uint32_t OutputTable::intern(const std::vector<std::string>& symbols) {
  std::string text;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) text += '\n';
    text += symbols[i];
  }
  return intern_text(text);
}

std::vector<std::string> OutputTable::symbols(uint32_t output) const {
  std::vector<std::string> out;
  const std::string& text = texts_[output];
  if (text.empty()) return out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

ObservationTree::ObservationTree(uint32_t inputs, SystemUnderLearning& system,
                                 const OutputTable& outputs,
                                 const std::vector<std::string>& input_symbols, uint32_t repeats)
    : inputs_(inputs),
      system_(system),
      outputs_(outputs),
      input_symbols_(input_symbols),
      repeats_(repeats) {
  // The root, so that lookups have a node to start from.
  nodes_.emplace_back();
}

// Restarts the clock but not the counters: the query limit also covers queries made before this
// call.
void ObservationTree::set_budget(const Budget& budget) {
  budget_ = budget;
  start_ = std::chrono::steady_clock::now();
}

// n.dense is the number of a block of inputs_ entries in dense_. With 10 inputs, block 2 and input
// 3 the entry is 23. Without a block the sibling list is searched.
uint32_t ObservationTree::child(uint32_t node, uint32_t input) const {
  const Node& n = nodes_[node];
  if (n.dense != kNone) return dense_[static_cast<std::size_t>(n.dense) * inputs_ + input];
  for (uint32_t c = n.first_child; c != kNone; c = nodes_[c].next_sibling) {
    if (nodes_[c].input == input) return c;
  }
  return kNone;
}

// The node must not have a child for this input yet, as nothing here looks for one. The sibling
// list is kept even when there is a table, because the apart functions walk it.
uint32_t ObservationTree::add_child(uint32_t node, uint32_t input, uint32_t output) {
  const auto id = static_cast<uint32_t>(nodes_.size());
  Node fresh;
  fresh.parent = node;
  fresh.input = input;
  fresh.output = output;
  fresh.next_sibling = nodes_[node].first_child;
  nodes_.push_back(fresh);
  // Taken only after push_back, which may move the nodes and would leave an earlier reference
  // dangling.
  Node& n = nodes_[node];
  n.first_child = id;
  ++n.child_count;
  if (n.dense != kNone) {
    dense_[static_cast<std::size_t>(n.dense) * inputs_ + input] = id;
  } else if (n.child_count >= kDenseChildren) {
    // The new block starts at the end of dense_, with kNone for absent inputs. The list already
    // holds the new child, so the loop enters it along with the older ones.
    n.dense = static_cast<uint32_t>(dense_.size() / inputs_);
    dense_.resize(dense_.size() + inputs_, kNone);
    for (uint32_t c = n.first_child; c != kNone; c = nodes_[c].next_sibling) {
      dense_[static_cast<std::size_t>(n.dense) * inputs_ + nodes_[c].input] = c;
    }
  }
  return id;
}

uint32_t ObservationTree::find(const Word& word) const {
  uint32_t node = root();
  for (uint32_t input : word) {
    node = child(node, input);
    if (node == kNone) return kNone;
  }
  return node;
}

Word ObservationTree::access(uint32_t node) const {
  Word word;
  for (; node != root(); node = nodes_[node].parent) word.push_back(nodes_[node].input);
  std::reverse(word.begin(), word.end());
  return word;
}

std::optional<Word> ObservationTree::cached(const Word& word) const {
  Word out;
  out.reserve(word.size());
  uint32_t node = root();
  for (uint32_t input : word) {
    node = child(node, input);
    if (node == kNone) return std::nullopt;
    out.push_back(nodes_[node].output);
  }
  return out;
}

// Zero switches a limit off. The check comes before a query: with a limit of 5 the fifth is still
// asked and the sixth throws.
void ObservationTree::check_budget() const {
  if (budget_.max_queries != 0 && counts_.queries >= budget_.max_queries) {
    throw BudgetExhausted("the query limit of " + std::to_string(budget_.max_queries) +
                          " was reached");
  }
  if (budget_.seconds > 0) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
    if (spent.count() >= budget_.seconds) {
      std::ostringstream text;
      text << "the time limit of " << budget_.seconds << " s was reached";
      throw BudgetExhausted(text.str());
    }
  }
}

// Every request to the system passes here, so repeats count against the budget too.
Word ObservationTree::ask(const Word& word) {
  check_budget();
  Word answer = system_.query(word);
  ++counts_.queries;
  counts_.symbols += word.size();
  // Assigned, not added: the system reports a running total.
  counts_.resets = system_.resets();
  if (answer.size() != word.size()) throw SystemError("the implementation answered too few steps");
  return answer;
}

// Without outputs only the inputs are printed. With them a step reads a/x & y, or a/(nothing) when
// it gave no output.
std::string ObservationTree::describe(const Word& word, const Word* outputs) const {
  std::string text;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (i > 0) text += ' ';
    text += input_symbols_[word[i]];
    if (outputs != nullptr) {
      text += '/';
      const std::vector<std::string> symbols = outputs_.symbols((*outputs)[i]);
      if (symbols.empty()) text += "(nothing)";
      for (std::size_t s = 0; s < symbols.size(); ++s) {
        if (s > 0) text += " & ";
        text += symbols[s];
      }
    }
  }
  return text.empty() ? "(the empty word)" : text;
}

Word ObservationTree::query(const Word& word) {
  // What the tree knows: the outputs along the longest prefix it holds.
  Word known;
  uint32_t node = root();
  for (uint32_t input : word) {
    const uint32_t next = child(node, input);
    if (next == kNone) break;
    known.push_back(nodes_[next].output);
    node = next;
  }
  if (known.size() == word.size()) {
    ++counts_.cache_hits;
    return known;
  }
  // The whole word is asked, not just the unknown rest, because the system starts each query in
  // its initial state. ask() ensures the full length, which the comparison below relies on.
  Word answer = ask(word);
  if (!std::equal(known.begin(), known.end(), answer.begin())) {
    // Asked again: the earlier answer stands when every repeat confirms it
    // (the contradiction was a one-off); any other outcome shows that the
    // implementation is not deterministic.
    std::vector<Word> answers = {answer};
    bool confirmed = true;
    // Stops at the first repeat that contradicts the tree. With repeats_ at 0 nothing can confirm
    // the tree, so the contradiction is reported at once.
    for (uint32_t i = 0; i < repeats_ && confirmed; ++i) {
      answers.push_back(ask(word));
      confirmed = std::equal(known.begin(), known.end(), answers.back().begin());
    }
    if (!confirmed || repeats_ == 0) {
      std::map<Word, std::size_t> seen;
      for (const Word& a : answers) ++seen[a];
      std::string message = "the implementation is not deterministic: asked '" + describe(word) +
                            "' from its initial state, it answered";
      Word prefix(word.begin(), word.begin() + static_cast<long>(known.size()));
      message += "\n  " + describe(prefix, &known) + "  (earlier, for this prefix)";
      for (const auto& [a, count] : seen) {
        message += "\n  " + describe(word, &a) + "  (" + std::to_string(count) +
                   (count == 1 ? " time)" : " times)");
      }
      throw NondeterminismError(message);
    }
    // The last repeat agrees with the tree on the known prefix, so its remaining steps can be
    // attached there.
    answer = answers.back();
  }
  // node is the deepest node found above. If 2 of 5 steps were known, steps 2 to 4 are added below
  // it.
  for (std::size_t i = known.size(); i < word.size(); ++i) {
    node = add_child(node, word[i], answer[i]);
  }
  if (listener_) listener_(word, known.size());
  return answer;
}

// False means only that the tree shows no difference along the word; one of the paths may simply
// end early.
bool ObservationTree::apart_along(uint32_t a, uint32_t b, const Word& word,
                                  std::size_t from) const {
  for (std::size_t i = from; i < word.size(); ++i) {
    a = child(a, word[i]);
    b = child(b, word[i]);
    if (a == kNone || b == kNone) return false;
    if (nodes_[a].output != nodes_[b].output) return true;
  }
  return false;
}

bool ObservationTree::apart(uint32_t a, uint32_t b) const {
  std::vector<std::pair<uint32_t, uint32_t>> stack = {{a, b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // Apartness is symmetric, so the node with fewer children can be walked and the other looked
    // up.
    if (nodes_[x].child_count > nodes_[y].child_count) std::swap(x, y);
    for (uint32_t c = nodes_[x].first_child; c != kNone; c = nodes_[c].next_sibling) {
      const uint32_t d = child(y, nodes_[c].input);
      if (d == kNone) continue;
      if (nodes_[c].output != nodes_[d].output) return true;
      // A pair in which one side is a leaf has no common input below it and cannot differ further.
      if (nodes_[c].first_child != kNone && nodes_[d].first_child != kNone)
        stack.emplace_back(c, d);
    }
  }
  return false;
}

std::optional<Word> ObservationTree::witness(uint32_t a, uint32_t b) const {
  // Breadth first, so the word is a shortest one; parents lead back to (a, b).
  struct Entry {
    uint32_t x, y;
    std::size_t from;
    uint32_t input;
  };
  std::vector<Entry> seen = {{a, b, SIZE_MAX, 0}};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // A copy, since push_back below may move the entries.
    const Entry e = seen[i];
    for (uint32_t c = nodes_[e.x].first_child; c != kNone; c = nodes_[c].next_sibling) {
      const uint32_t d = child(e.y, nodes_[c].input);
      if (d == kNone) continue;
      if (nodes_[c].output != nodes_[d].output) {
        Word word = {nodes_[c].input};
        // Follows the parents up to the start pair, whose from is SIZE_MAX. This collects the
        // inputs last to first, hence the reversal.
        for (std::size_t j = i; seen[j].from != SIZE_MAX; j = seen[j].from) {
          word.push_back(seen[j].input);
        }
        std::reverse(word.begin(), word.end());
        return word;
      }
      seen.push_back({c, d, i, nodes_[c].input});
    }
  }
  return std::nullopt;
}

// Runs the subtree of node against the hypothesis from state. h must have an entry for every state
// and input, as none is checked for; false means that all observations below node agree with it.
bool ObservationTree::apart_from_state(uint32_t node, const Hypothesis& h, uint32_t state) const {
  std::vector<std::pair<uint32_t, uint32_t>> stack = {{node, state}};
  while (!stack.empty()) {
    const auto [x, q] = stack.back();
    stack.pop_back();
    for (uint32_t c = nodes_[x].first_child; c != kNone; c = nodes_[c].next_sibling) {
      const std::size_t t = static_cast<std::size_t>(q) * h.inputs + nodes_[c].input;
      if (nodes_[c].output != h.output[t]) return true;
      stack.emplace_back(c, h.next[t]);
    }
  }
  return false;
}

}  // namespace learn
