// The candidates of one shrinking and what their replays showed: each input
// sequence is decided once (fails, passes or not applicable) and remembered, so
// that no phase of the search replays a sequence another phase has decided.
// It keeps the shortest failing sequence so far, spends the replay and time
// budget, and learns from every replay which superstate each prefix leads to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tester/shrink/shrink.h"

namespace tester::shrinking {

/// Thrown when a replay is needed but the time or the replays are used up.
struct OutOfBudget {
  ShrinkEnd end;
};

class Candidates {
 public:
  Candidates(const FailingRun& run, const ReplayFunction& replay, const ShrinkLimits& limits);

  /// Decides the candidate, which must be shorter than the best; true when it
  /// failed, and so the best became shorter. Throws OutOfBudget when it needs a
  /// replay and may not make one.
  bool improves(const std::vector<std::string>& candidate);

  /// Throws OutOfBudget when the time is up.
  void check_time() const;

  /// True when the candidate has been decided (it needs no replay).
  bool decided(const std::vector<std::string>& candidate) const {
    return decided_.contains(candidate);
  }

  const std::vector<std::string>& best() const { return best_; }
  const std::vector<std::int64_t>& best_superstates() const { return best_superstates_; }
  const std::any& best_record() const { return best_record_; }
  std::size_t best_replay_number() const { return best_replay_number_; }
  std::size_t replays() const { return replays_; }
  std::size_t not_applicable() const { return not_applicable_; }

  /// The superstate the prefix led to in the last replay that went through
  /// it; none when no replay did or it was not told.
  std::optional<std::int64_t> superstate_after(const std::vector<std::string>& prefix) const;

 private:
  Replay replay_once(const std::vector<std::string>& candidate);
  void learn(const std::vector<std::string>& candidate, const Replay& replay);

  // A tree of the prefixes the replays went through.
  struct Prefix {
    std::map<std::string, std::size_t> next;
    std::optional<std::int64_t> superstate;
  };

  const ReplayFunction& replay_;
  const ShrinkLimits& limits_;
  std::chrono::steady_clock::time_point start_;
  std::map<std::vector<std::string>, ReplayOutcome> decided_;
  std::vector<Prefix> prefixes_{1};
  std::vector<std::string> best_;
  std::vector<std::int64_t> best_superstates_;
  std::any best_record_;
  std::size_t best_replay_number_ = 0;
  std::size_t replays_ = 0;
  std::size_t not_applicable_ = 0;
};

}  // namespace tester::shrinking
