#include "engine/walk_split.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <utility>

namespace walk_split {
namespace {

/// Each state's transitions a test can take, in the order of their numbers.
struct Outgoing {
  std::vector<uint32_t> first;  // per state, and one past the last
  std::vector<uint32_t> transitions;
};

Outgoing outgoing_of(const Graph& graph) {
  Outgoing out;
  out.first.assign(graph.states + 1, 0);
  const auto transitions = static_cast<uint32_t>(graph.source.size());
  for (uint32_t t = 0; t < transitions; ++t) {
    if (graph.source[t] != kNone) ++out.first[graph.source[t] + 1];
  }
  for (uint32_t s = 0; s < graph.states; ++s) out.first[s + 1] += out.first[s];
  out.transitions.assign(out.first[graph.states], 0);
  std::vector<uint32_t> next(out.first.begin(), out.first.end() - 1);
  for (uint32_t t = 0; t < transitions; ++t) {
    if (graph.source[t] != kNone) out.transitions[next[graph.source[t]]++] = t;
  }
  return out;
}

/// What the walk's searches count: visible steps.
uint32_t cost(const Graph& graph, uint32_t transition) {
  return graph.internal[transition] ? 0 : 1;
}

/// What a piece counts: a test's steps.
uint32_t test_steps(const Graph& graph, uint32_t transition) {
  if (graph.internal[transition]) return 0;
  return graph.input[transition] ? 2 : 1;
}

/// The cheapest ways from the initial state: for each state a test's steps to
/// it (kNone when none leads there) and the last transition on the way.
struct WaysIn {
  std::vector<uint32_t> steps;
  std::vector<uint32_t> via;
};

WaysIn ways_from_initial(const Graph& graph, const Outgoing& out) {
  WaysIn ways{std::vector<uint32_t>(graph.states, kNone),
              std::vector<uint32_t>(graph.states, kNone)};
  using Entry = std::pair<uint32_t, uint32_t>;  // steps, state
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  ways.steps[graph.initial] = 0;
  queue.push({0, graph.initial});
  while (!queue.empty()) {
    const auto [at, state] = queue.top();
    queue.pop();
    if (at != ways.steps[state]) continue;
    for (uint32_t i = out.first[state]; i < out.first[state + 1]; ++i) {
      const uint32_t t = out.transitions[i];
      const uint32_t via = at + test_steps(graph, t);
      if (via >= ways.steps[graph.target[t]]) continue;
      ways.steps[graph.target[t]] = via;
      ways.via[graph.target[t]] = t;
      queue.push({via, graph.target[t]});
    }
  }
  return ways;
}

/// A transition as the searches read it, among its source's in the order of
/// their numbers.
struct Arc {
  uint32_t target;
  uint32_t transition;
  uint32_t cost;  // visible steps: 0 or 1
};

std::vector<Arc> arcs_of(const Graph& graph, const Outgoing& out) {
  std::vector<Arc> arcs(out.transitions.size());
  for (size_t i = 0; i < arcs.size(); ++i) {
    const uint32_t t = out.transitions[i];
    arcs[i] = Arc{graph.target[t], t, cost(graph, t)};
  }
  return arcs;
}

/// A breadth-first search from one state for the nearest state (in visible
/// steps, internal ones free) with a transition not yet taken. The order in
/// which it finishes states depends on the graph alone: a search stops at the
/// first state of that order that still has one. As the walk only ever takes
/// transitions, a later search from the same state would finish the same
/// states up to where this one stopped: it goes on from there instead, and
/// counts as work what a search from scratch would have finished.
class Search {
 public:
  Search(const std::vector<uint32_t>& first, const std::vector<Arc>& arcs)
      : first_(first), arcs_(arcs), marks_(first.size() - 1) {}

  /// The nearest state with untaken > 0, its way in via(); kNone when none can
  /// be reached. Adds the states the search finished to `work`.
  uint32_t nearest(uint32_t from, const std::vector<uint32_t>& untaken, uint64_t& work) {
    if (from != from_) start(from);
    if (found_ != kNone) {
      if (untaken[found_] > 0) {
        work += finished_;
        return found_;
      }
      expand(found_);
      found_ = kNone;
    }
    while (!queue_.empty()) {
      const uint32_t state = queue_.pop_front();
      if (marks_[state].stamp == done()) continue;
      marks_[state].stamp = done();
      ++finished_;
      if (untaken[state] > 0) {
        found_ = state;
        break;
      }
      expand(state);
    }
    work += finished_;
    return found_;
  }

  /// The last transition on the way to a state the search has finished.
  uint32_t via(uint32_t state) const { return marks_[state].via; }

 private:
  /// Per state: the search that saw it (stamp seen(): distance and via valid;
  /// done(): finished).
  struct Mark {
    uint32_t stamp = 0;
    uint32_t distance = 0;
    uint32_t via = kNone;
  };

  /// A double-ended queue in one ring of a power-of-two size.
  class Ring {
   public:
    bool empty() const { return size_ == 0; }
    void clear() { head_ = size_ = 0; }
    uint32_t pop_front() {
      const uint32_t state = ring_[head_];
      head_ = (head_ + 1) & mask();
      --size_;
      return state;
    }
    void push_front(uint32_t state) {
      grow();
      head_ = (head_ + mask()) & mask();
      ring_[head_] = state;
      ++size_;
    }
    void push_back(uint32_t state) {
      grow();
      ring_[(head_ + size_) & mask()] = state;
      ++size_;
    }

   private:
    size_t mask() const { return ring_.size() - 1; }
    void grow() {
      if (size_ < ring_.size()) return;
      std::vector<uint32_t> larger(std::max<size_t>(64, ring_.size() * 2));
      for (size_t i = 0; i < size_; ++i) larger[i] = ring_[(head_ + i) & mask()];
      ring_ = std::move(larger);
      head_ = 0;
    }
    std::vector<uint32_t> ring_;
    size_t head_ = 0;
    size_t size_ = 0;
  };

  uint32_t seen() const { return round_ * 2; }
  uint32_t done() const { return round_ * 2 + 1; }

  void start(uint32_t from) {
    if (round_ == std::numeric_limits<uint32_t>::max() / 2) {
      std::fill(marks_.begin(), marks_.end(), Mark{});
      round_ = 0;
    }
    ++round_;
    from_ = from;
    found_ = kNone;
    finished_ = 0;
    queue_.clear();
    queue_.push_back(from);
    marks_[from] = Mark{seen(), 0, kNone};
  }

  void expand(uint32_t state) {
    const uint32_t at = marks_[state].distance;
    for (uint32_t i = first_[state]; i < first_[state + 1]; ++i) {
      const Arc& arc = arcs_[i];
      Mark& next = marks_[arc.target];
      const uint32_t via = at + arc.cost;
      if (next.stamp == done() || (next.stamp == seen() && via >= next.distance)) continue;
      next = Mark{seen(), via, arc.transition};
      if (arc.cost == 0) {
        queue_.push_front(arc.target);
      } else {
        queue_.push_back(arc.target);
      }
    }
  }

  const std::vector<uint32_t>& first_;
  const std::vector<Arc>& arcs_;
  std::vector<Mark> marks_;
  Ring queue_;
  uint32_t round_ = 0;
  uint32_t from_ = kNone;   // where the search started
  uint32_t found_ = kNone;  // where it stopped: finished, not expanded
  uint64_t finished_ = 0;   // states finished since it started
};

/// The transitions the walk takes, in order; kNone where it goes back to the
/// initial state.
class Walker {
 public:
  Walker(const Graph& graph, const Outgoing& out)
      : graph_(graph),
        out_(out),
        arcs_(arcs_of(graph, out)),
        taken_(graph.source.size(), false),
        untaken_(graph.states, 0),
        cursor_(out.first.begin(), out.first.end() - 1),
        others_(out.first, arcs_) {
    for (uint32_t s = 0; s < graph.states; ++s) untaken_[s] = out.first[s + 1] - out.first[s];
  }

  std::vector<uint32_t> walk(uint64_t max_work) {
    uint32_t at = graph_.initial;
    std::vector<uint32_t> way;
    for (;;) {
      if (untaken_[at] > 0) {
        while (taken_[out_.transitions[cursor_[at]]]) ++cursor_[at];
        at = take(out_.transitions[cursor_[at]]);
        continue;
      }
      // The walk comes back to the initial state after each run: its search
      // is kept apart, to go on where it stopped.
      Search& search = at == graph_.initial ? from_initial() : others_;
      const uint32_t found = search.nearest(at, untaken_, work_);
      if (work_ > max_work) break;
      if (found == kNone) {
        if (at == graph_.initial) break;
        entries_.push_back(kNone);
        at = graph_.initial;
        continue;
      }
      way.clear();
      for (uint32_t s = found; s != at; s = graph_.source[search.via(s)]) {
        way.push_back(search.via(s));
      }
      std::reverse(way.begin(), way.end());
      for (uint32_t t : way) at = take(t);
    }
    return std::move(entries_);
  }

 private:
  uint32_t take(uint32_t transition) {
    entries_.push_back(transition);
    if (!taken_[transition]) {
      taken_[transition] = true;
      --untaken_[graph_.source[transition]];
    }
    return graph_.target[transition];
  }

  Search& from_initial() {
    if (!from_initial_) from_initial_.emplace(out_.first, arcs_);
    return *from_initial_;
  }

  const Graph& graph_;
  const Outgoing& out_;
  const std::vector<Arc> arcs_;
  std::vector<bool> taken_;
  std::vector<uint32_t> untaken_;  // per state
  std::vector<uint32_t> cursor_;   // per state: no transition before it is untaken
  Search others_;
  std::optional<Search> from_initial_;
  std::vector<uint32_t> entries_;
  uint64_t work_ = 0;  // states the searches finished
};

/// Cuts the walk into pieces of at most `limit` test steps, each counting the
/// way from the initial state to its first transition, and only before the first
/// transition of a step. Returns how many pieces it made; with `piece_of`, also
/// the piece in which each transition is first taken, with `starts` the
/// state where each piece starts, and with `costs` what each piece costs (its
/// way in included).
uint32_t cut(const Graph& graph, const std::vector<uint32_t>& entries,
             const std::vector<uint32_t>& from_initial, uint64_t limit,
             std::vector<uint32_t>* piece_of, std::vector<uint32_t>* starts,
             std::vector<uint64_t>* costs = nullptr) {
  uint64_t spent = 0;
  uint32_t piece = 0;
  bool started = false;
  for (uint32_t t : entries) {
    if (t == kNone) continue;
    const uint32_t step = test_steps(graph, t);
    if (!started) {
      started = true;
      spent = from_initial[graph.source[t]];
      if (starts != nullptr) starts->push_back(graph.source[t]);
    } else if (spent + step > limit && graph.step_head[t] == t) {
      ++piece;
      spent = from_initial[graph.source[t]];
      if (starts != nullptr) starts->push_back(graph.source[t]);
    }
    spent += step;
    if (piece_of != nullptr && (*piece_of)[t] == kNone) (*piece_of)[t] = piece;
    if (costs != nullptr) {
      costs->resize(piece + 1, 0);
      (*costs)[piece] = spent;
    }
  }
  return piece + 1;
}

}  // namespace

std::vector<uint32_t> parts(const Graph& graph, uint32_t count, uint64_t budget,
                            uint64_t max_work) {
  const auto transitions = static_cast<uint32_t>(graph.source.size());
  std::vector<uint32_t> part(transitions, kNone);
  if (graph.states == 0 || graph.initial >= graph.states) return part;
  const Outgoing out = outgoing_of(graph);
  const std::vector<uint32_t> entries = Walker(graph, out).walk(max_work);
  // A walk that takes nothing (no transition out of the initial state) has no
  // piece to cut.
  if (std::all_of(entries.begin(), entries.end(), [](uint32_t t) { return t == kNone; })) {
    return part;
  }
  const WaysIn ways = ways_from_initial(graph, out);
  const std::vector<uint32_t>& from_initial = ways.steps;

  // The least limit that cuts the whole walk into `count` pieces at most.
  uint64_t steps = 0;
  for (uint32_t t : entries) steps += t == kNone ? 0 : test_steps(graph, t);
  uint64_t low = 1;
  uint64_t high = steps + 1;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    if (cut(graph, entries, from_initial, middle, nullptr, nullptr) <= count) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  uint64_t limit = low;
  if (budget > 0 && count > 0) limit = std::min(limit, std::max<uint64_t>(1, budget / count));

  std::vector<uint32_t> piece_of(transitions, kNone);
  std::vector<uint32_t> starts;
  std::vector<uint64_t> costs;
  const uint32_t pieces = cut(graph, entries, from_initial, limit, &piece_of, &starts, &costs);
  // A shard takes the way from the initial state into its first piece on
  // every run: the transitions on it go to the first piece that walks in over
  // them, so that the shard of the piece where the walk first took them need
  // not. (Later pieces of a part are reached, if at all, from its first.)
  std::vector<uint32_t> walked_in(transitions, kNone);
  const auto first_pieces = std::min<size_t>(starts.size(), count);
  for (uint32_t piece = 1; piece < first_pieces; ++piece) {
    for (uint32_t s = starts[piece]; s != graph.initial && ways.via[s] != kNone;
         s = graph.source[ways.via[s]]) {
      const uint32_t t = ways.via[s];
      if (walked_in[t] != kNone) break;  // the rest of the way is marked
      walked_in[t] = piece;
    }
  }
  for (uint32_t t = 0; t < transitions; ++t) {
    if (walked_in[t] != kNone) piece_of[t] = walked_in[t];
  }
  // Piece P < count is part P. Each later piece, which a shard reaches only
  // once its first piece is done, goes in the walk's order to the part with
  // the most steps left over (the lowest among equals): its shard's share of
  // the budget (the limit when the budget is unknown) less what its pieces
  // cost, each counted with its way in.
  std::vector<uint32_t> part_of_piece(pieces, 0);
  if (count > 0) {
    std::vector<int64_t> left(std::min(pieces, count), 0);
    for (uint32_t p = 0; p < left.size(); ++p) {
      const uint64_t share = budget > 0 ? budget / count + (p < budget % count ? 1 : 0) : limit;
      left[p] = static_cast<int64_t>(share) - static_cast<int64_t>(costs[p]);
      part_of_piece[p] = p;
    }
    for (uint32_t p = count; p < pieces; ++p) {
      const auto most =
          static_cast<uint32_t>(std::max_element(left.begin(), left.end()) - left.begin());
      part_of_piece[p] = most;
      left[most] -= static_cast<int64_t>(costs[p]);
    }
  }
  for (uint32_t t = 0; t < transitions; ++t) {
    if (graph.source[t] == kNone) continue;
    const uint32_t head = graph.step_head[t] != kNone ? graph.step_head[t] : t;
    const uint32_t piece = piece_of[head] != kNone ? piece_of[head] : piece_of[t];
    if (piece != kNone) part[t] = part_of_piece[piece];
  }
  return part;
}

}  // namespace walk_split
