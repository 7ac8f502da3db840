// Shrinking the failing run of a test: the run's inputs and the superstates
// they passed are handed to the shrinking search, whose candidates are replayed
// by the campaign as runs of their own (a fresh implementation, primer reset),
// and whose questions about the inputs the specification allows after a prefix
// primer answers (tester/prefix_inputs.h). What comes back is a real run that
// failed, the shortest found, or the run as found when nothing shorter failed;
// a set-up error on the way (the implementation cannot be started, primer
// ends) stops the shrinking and keeps what it found.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tester/link/primer_client.h"
#include "tester/run/campaign.h"
#include "tester/shrink/shrink.h"

namespace tester {

/// One replay of shrinking, as --verbose tells it.
struct ShrinkReplayNote {
  std::size_t number = 0;  // 1 for the first
  std::size_t inputs = 0;  // of the candidate
  std::size_t given = 0;   // inputs given: up to the failure, or before the refused one
  ReplayOutcome outcome = ReplayOutcome::passes;
};

struct ShrinkOptions {
  std::chrono::steady_clock::duration time;
  unsigned tries = 1;
  unsigned confirm = 1;  // failing replays a candidate needs (ShrinkLimits::confirm)
  /// Quiescence is an observation primer judges (every strategy but traces).
  bool quiescence_checked = true;
  /// Told of each replay when it has ended; may be empty.
  std::function<void(const ShrinkReplayNote&)> on_replay;
};

struct ShrunkFailure {
  ShrinkNote note;
  RunOutcome run;  // the run to report: a replay's trace, steps numbered from 1
  /// What the shorter ways through the specification cost: the replays made
  /// for them (counted in note.replays too), the prefixes primer was asked
  /// about, and primer's resets and steps for those questions.
  std::size_t shortcut_replays = 0;
  std::size_t model_queries = 0;
  std::size_t model_walks = 0;
  std::size_t model_steps = 0;
  double seconds = 0;  // the time shrinking took
};

/// Shrinks `failing` (a failing run of the campaign). primer is reset on the
/// way and keeps the coverage of the replays.
ShrunkFailure shrink_failure(Campaign& campaign, PrimerClient& primer, const RunOutcome& failing,
                             const ShrinkOptions& options);

}  // namespace tester
