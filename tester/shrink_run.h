// Shrinking the failing run of a test: the run's inputs and the superstates
// they passed are handed to the shrinking search, whose candidates are replayed
// by the campaign as runs of their own (a fresh implementation, primer reset).
// What comes back is a real run that failed, the shortest found, or the run as
// found when nothing shorter failed.
#pragma once

#include <chrono>

#include "tester/campaign.h"
#include "tester/primer_client.h"

namespace tester {

struct ShrinkOptions {
  std::chrono::steady_clock::duration time;
  unsigned tries = 1;
};

struct ShrunkFailure {
  ShrinkNote note;
  RunOutcome run;  // the run to report: a replay's trace, steps numbered from 1
};

/// Shrinks `failing` (a failing run of the campaign). primer is reset on the
/// way and keeps the coverage of the replays.
ShrunkFailure shrink_failure(Campaign& campaign, PrimerClient& primer, const RunOutcome& failing,
                             const ShrinkOptions& options);

}  // namespace tester
