/*
 * Decides input sequences by replaying them and keeps the shortest one that failed. The
 * constructor enters the failing run as the first best. `improves` looks a candidate up in
 * `decided_` and, if it is new, calls `replay_once`, which checks the budget, replays, checks the
 * answer and hands it to `learn`; that builds the prefix tree `superstate_after` walks. Running
 * out of budget leaves by exception, with the candidate undecided and the best so far intact.
 */
#include "tester/shrink/candidates.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tester::shrinking {

// Only references to `replay` and `limits` are kept, so both must outlive this object. The time
// budget starts running here.
Candidates::Candidates(const FailingRun& run, const ReplayFunction& replay,
                       const ShrinkLimits& limits)
    : replay_(replay),
      limits_(limits),
      start_(limits.now()),
      best_(run.inputs),
      best_superstates_(run.superstates) {
  if (!run.superstates.empty() && run.superstates.size() != run.inputs.size() + 1) {
    throw std::invalid_argument("shrink: the failing run has " +
                                std::to_string(run.superstates.size()) + " superstates for " +
                                std::to_string(run.inputs.size()) + " inputs");
  }
  if (limits.tries == 0) throw std::invalid_argument("shrink: tries must be at least 1");
  decided_[run.inputs] = ReplayOutcome::fails;
  // Stands in for a replay of the run itself, which is not counted; `learn` does not read its
  // outcome.
  Replay original;
  original.inputs_given = run.inputs.size();
  original.superstates = run.superstates;
  learn(run.inputs, original);
}

bool Candidates::improves(const std::vector<std::string>& candidate) {
  if (decided_.contains(candidate)) return false;
  // A candidate that passes once may fail the next time: it is decided as
  // passing only when every try passed. A refusal ends the tries, since the
  // specification, not the implementation, refused.
  ReplayOutcome decision = ReplayOutcome::passes;
  const unsigned needed = std::max(1u, limits_.confirm);
  const unsigned attempts = std::max(limits_.tries, needed);
  unsigned fails = 0;
  // With 5 tries and 2 failures needed, 4 tries without a failure end the loop, since 2 > 5 - 4.
  for (unsigned attempt = 0; attempt < attempts; ++attempt) {
    // Too few replays left to fail as often as needed.
    if (needed - fails > attempts - attempt) break;
    Replay replay = replay_once(candidate);
    if (replay.outcome == ReplayOutcome::not_applicable) {
      ++not_applicable_;
      decision = ReplayOutcome::not_applicable;
      break;
    }
    if (replay.outcome != ReplayOutcome::fails || ++fails < needed) continue;
    decided_[candidate] = ReplayOutcome::fails;
    // The run failed before its last inputs: those are not needed.
    std::vector<std::string> failing(
        candidate.begin(), candidate.begin() + static_cast<std::ptrdiff_t>(replay.inputs_given));
    // A candidate of 6 inputs that failed after 4 decides both the 6 and the first 4.
    decided_[failing] = ReplayOutcome::fails;
    if (failing.size() >= best_.size()) return false;
    best_ = std::move(failing);
    best_superstates_ = std::move(replay.superstates);
    best_record_ = std::move(replay.record);
    // `replay_once` has already counted this replay, so the first one is number 1.
    best_replay_number_ = replays_;
    return true;
  }
  // Reached after a refusal or with too few failures; later calls then return at the lookup above.
  decided_[candidate] = decision;
  return false;
}

void Candidates::check_time() const {
  if (limits_.time && limits_.now() - start_ >= *limits_.time) throw OutOfBudget{ShrinkEnd::time};
}

Replay Candidates::replay_once(const std::vector<std::string>& candidate) {
  // A limit of 0 means no limit.
  if (limits_.max_replays != 0 && replays_ >= limits_.max_replays) {
    throw OutOfBudget{ShrinkEnd::replays};
  }
  check_time();
  // A replay that could not be made (it threw) is not counted.
  Replay replay = replay_(candidate);
  ++replays_;
  const std::size_t given = replay.inputs_given;
  // `learn` and `improves` index the candidate by this number, so it is checked before either uses
  // it.
  if (given > candidate.size()) {
    throw std::invalid_argument("shrink: a replay of " + std::to_string(candidate.size()) +
                                " inputs claims to have given " + std::to_string(given));
  }
  if (replay.outcome == ReplayOutcome::passes && given != candidate.size()) {
    throw std::invalid_argument("shrink: a passing replay of " + std::to_string(candidate.size()) +
                                " inputs gave only " + std::to_string(given));
  }
  if (!replay.superstates.empty() && replay.superstates.size() != given + 1) {
    throw std::invalid_argument("shrink: a replay gave " +
                                std::to_string(replay.superstates.size()) + " superstates for " +
                                std::to_string(given) + " inputs");
  }
  learn(candidate, replay);
  return replay;
}

// Nodes are indexes into `prefixes_`, since growing the vector can move its elements. After a run
// of a, b (nodes 1 and 2), a replay of a, c finds node 1 again and adds node 3. A later replay
// overwrites the superstates on its path.
void Candidates::learn(const std::vector<std::string>& candidate, const Replay& replay) {
  if (replay.superstates.empty()) return;
  std::size_t node = 0;
  prefixes_[node].superstate = replay.superstates[0];
  for (std::size_t i = 0; i < replay.inputs_given; ++i) {
    const std::size_t fresh = prefixes_.size();
    // Gives the known child's index, or `fresh` when the input is new here and its node must be
    // appended.
    const std::size_t next = prefixes_[node].next.try_emplace(candidate[i], fresh).first->second;
    if (next == fresh) prefixes_.emplace_back();
    node = next;
    prefixes_[node].superstate = replay.superstates[i + 1];
  }
}

// An empty prefix gives the initial superstate, if a replay has told it.
std::optional<std::int64_t> Candidates::superstate_after(
    const std::vector<std::string>& prefix) const {
  std::size_t node = 0;
  for (const std::string& input : prefix) {
    auto next = prefixes_[node].next.find(input);
    if (next == prefixes_[node].next.end()) return std::nullopt;
    node = next->second;
  }
  return prefixes_[node].superstate;
}

}  // namespace tester::shrinking
