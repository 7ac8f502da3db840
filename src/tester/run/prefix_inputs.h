// The inputs the specification allows after an input sequence, asked of primer
// while a failing run is shrunk, without running the implementation. primer is
// reset and walked along the prefix: each input, then the outputs and the
// quiescence that a run observed after it until the implementation was
// quiescent. There it lists its enabled inputs (C_INPUTS); for each one, a
// walk to the prefix, the input and the outputs that the specification alone
// decides (a single output allowed and no quiescence, until only quiescence is
// allowed) tell the superstate the input leads to. Where the specification
// leaves the outputs to the implementation the superstate is not told, and a
// replay must find it. The observations after each prefix are learnt from the
// runs that shrinking replays (and from what the specification alone decided);
// a prefix after which no run was seen quiescent is not known and allows
// nothing here.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tester/link/primer_client.h"
#include "tester/log/step.h"
#include "tester/shrink/shrink.h"

namespace tester {

class PrefixInputs {
 public:
  /// `quiescence_checked`: quiescence is an observation primer judges (every
  /// strategy but traces, where it is no step of the specification).
  PrefixInputs(PrimerClient& primer, bool quiescence_checked);

  /// Learns from a run's trace the observations after each of its input
  /// prefixes that ended in accepted quiescence (the last run that went
  /// through a prefix wins).
  void learn(const std::vector<StepRecord>& trace);

  /// The inputs allowed after the prefix, in primer's order, each with the
  /// superstate it leads to where the specification alone decides; none when
  /// the prefix is not known. Resets primer (its coverage counts the walks).
  std::vector<AllowedInput> allowed(const std::vector<std::string>& prefix);

  /// What the questions cost: primer resets, and inputs and observations
  /// given to primer on the walks.
  std::size_t walks() const { return walks_; }
  std::size_t steps() const { return steps_; }

 private:
  struct Observation {
    StepKind kind = StepKind::Quiescence;
    std::string event;
  };
  // A tree of input prefixes, the root the empty one.
  struct Prefix {
    std::map<std::string, std::size_t> next;
    std::optional<std::vector<Observation>> observed;  // up to quiescence
  };

  std::size_t child(std::size_t node, const std::string& input);
  // The nodes along the prefix, when each is known.
  std::optional<std::vector<std::size_t>> path(const std::vector<std::string>& prefix) const;
  // Resets primer and gives it the prefix and its observations.
  bool walk(const std::vector<std::string>& prefix, const std::vector<std::size_t>& nodes);
  bool give(const std::vector<Observation>& observed);
  // The observations the specification alone decides from here on.
  std::optional<std::vector<Observation>> settle_alone();

  PrimerClient& primer_;
  bool quiescence_checked_;
  std::vector<Prefix> prefixes_{1};
  std::size_t walks_ = 0;
  std::size_t steps_ = 0;
};

}  // namespace tester
