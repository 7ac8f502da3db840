// Generated graphs for the walk that splits a model into shares, for its
// tests and its benchmark: a binary tree of internal steps with its states
// numbered at random, and random graphs with transitions of every kind. Drawn
// with std::mt19937 alone, so that every platform makes the same graphs.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/walk_split.h"

namespace walk_split::graphs {

/// Per state, its transitions in order: target and kind ('t' internal, 'i'
/// input, 'o' output).
using Outgoing = std::vector<std::vector<std::pair<uint32_t, char>>>;

/// Transitions numbered state after state; each is the first of its step.
inline Graph graph_from(const Outgoing& out) {
  Graph graph;
  graph.states = static_cast<uint32_t>(out.size());
  for (uint32_t s = 0; s < out.size(); ++s) {
    for (const auto& [target, kind] : out[s]) {
      graph.step_head.push_back(static_cast<uint32_t>(graph.source.size()));
      graph.source.push_back(s);
      graph.target.push_back(target);
      graph.internal.push_back(kind == 't');
      graph.input.push_back(kind == 'i');
    }
  }
  return graph;
}

inline uint32_t below(std::mt19937& draws, uint32_t n) {
  return static_cast<uint32_t>(draws() % n);
}

/// A binary tree of n states, its root the initial state 0 and the others
/// numbered at random, each state's internal steps to its children; with
/// `outputs`, each leaf has an output back to the root.
inline Graph shuffled_tree(uint32_t n, bool outputs, uint32_t seed) {
  std::mt19937 draws(seed);
  std::vector<uint32_t> number(n);
  for (uint32_t s = 0; s < n; ++s) number[s] = s;
  for (uint32_t s = n > 0 ? n - 1 : 0; s > 1; --s)
    std::swap(number[s], number[1 + below(draws, s)]);
  Outgoing out(n);
  for (uint64_t k = 0; k < n; ++k) {
    for (uint64_t child = 2 * k + 1; child <= 2 * k + 2 && child < n; ++child) {
      out[number[k]].push_back({number[child], 't'});
    }
    if (outputs && 2 * k + 1 >= n) out[number[k]].push_back({0, 'o'});
  }
  return graph_from(out);
}

/// n states, each with `per_state` transitions to states drawn at random: an
/// eighth internal steps, three eighths inputs, the rest outputs.
inline Graph random_graph(uint32_t n, uint32_t per_state, uint32_t seed) {
  std::mt19937 draws(seed);
  Outgoing out(n);
  for (uint32_t s = 0; s < n; ++s) {
    for (uint32_t k = 0; k < per_state; ++k) {
      const uint32_t pick = below(draws, 8);
      out[s].push_back({below(draws, n), pick == 0 ? 't' : pick < 4 ? 'i' : 'o'});
    }
  }
  return graph_from(out);
}

}  // namespace walk_split::graphs
