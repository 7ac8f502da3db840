// The last phase of shrinking: shorter ways through the specification. The
// run passes superstates S0, S1, ... Sn; where the specification reaches some
// Sj along fewer than j inputs (other inputs than the run's), those inputs
// followed by the run's inputs from j on are a shorter candidate. The ways are
// found breadth first over the inputs the specification allows, with the
// superstate each leads to: told by the caller where the specification alone
// decides it, else learnt from a replay of the prefix with that input, within
// a budget of replays.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tester/shrink/candidates.h"
#include "tester/shrink/shrink.h"

namespace tester::shrinking {

class Shortcuts {
 public:
  Shortcuts(Candidates& candidates, const AllowedInputsFunction& allowed,
            const ShrinkLimits& limits);

  /// Tries shorter ways until one fails; true when the best became shorter.
  /// Throws OutOfBudget as Candidates does.
  bool improve();

  /// The replays this phase made, and the prefixes it asked about.
  std::size_t replays() const { return replays_made_; }
  std::size_t queries() const { return asked_.size(); }

 private:
  using Inputs = std::vector<std::string>;

  // The inputs allowed after the prefix, asked once; null when the queries
  // are used up.
  const std::vector<AllowedInput>* allowed_after(const Inputs& prefix);
  // Decides the candidate if the replay budget allows: false when it does not.
  bool affordable(const Inputs& candidate, bool& improved);

  Candidates& candidates_;
  const AllowedInputsFunction& allowed_;
  std::size_t replays_left_;
  std::size_t queries_left_;
  std::size_t replays_made_ = 0;
  std::map<Inputs, std::vector<AllowedInput>> asked_;
  std::set<Inputs> probed_;
};

}  // namespace tester::shrinking
