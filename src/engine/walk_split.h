// Shares cut from one walk: the model's transitions split into N parts that
// follow what a single guided test would do. One deterministic walk over the
// complete graph takes, from wherever it stands, the lowest-numbered transition
// it has not taken yet, else the first step of a shortest way to the nearest
// state that has one, and goes back to the initial state when none can be
// reached (a new run). The walk is then cut into consecutive pieces, each
// costing at most as many steps as a shard may take, counting the cheapest
// way from the initial state to where the piece begins; piece P < N is part
// P, and each later piece goes to the part whose shard has the most steps
// left after its pieces. So each part is a stretch of one test's work that a
// shard can walk without crossing the others', and the parts together redo
// the single test. The transitions on the cheapest way from the initial state to
// where one of the first N pieces starts go to the first such piece whose way
// takes them: its shard takes them anyway, on every run.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace walk_split {

inline constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

/// The model as the walk sees it. Transitions are numbered from 0; a state's
/// transitions are taken in the order of their numbers.
struct Graph {
  uint32_t states = 0;
  uint32_t initial = 0;
  std::vector<uint32_t> source;  ///< by transition; kNone for one a test cannot take
  std::vector<uint32_t> target;  ///< by transition
  std::vector<bool> internal;    ///< by transition: costs no step
  /// By transition: an input, which costs a test two steps: the observation of
  /// quiescence that lets it give the input, then the input.
  std::vector<bool> input;
  std::vector<uint32_t> step_head;  ///< by transition: the first transition of its step
};

/// By transition: the part (below count) of its step, or kNone for a
/// transition the walk never takes (unreachable, or beyond `max_work`).
/// A piece's cost counts a test's steps: one an output, two an input (see
/// Graph::input), none an internal step. `budget` is the whole test's steps
/// (0: unknown): pieces cost at most
/// budget / count steps, so that a test shorter than the walk still spreads
/// its first steps over every part; never more than the least that cuts the
/// whole walk into `count` pieces. `max_work` bounds the states the walk's
/// searches visit, for graphs too large to walk in full.
std::vector<uint32_t> parts(const Graph& graph, uint32_t count, uint64_t budget,
                            uint64_t max_work = 200'000'000);

}  // namespace walk_split
