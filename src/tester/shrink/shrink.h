// Shrinking a failing run: after a test fails, look for a shorter input
// sequence that still makes the implementation fail, and report that one. The
// search only proposes candidates; a caller's function replays each one as a
// run of its own (a fresh implementation and a reset primer) and says whether
// it failed, where, and through which superstates it went. The search first
// cuts loops where the superstate repeats (the specification cannot tell the
// two points apart), then drops chunks and single inputs (delta debugging),
// then, within a small budget, tries shorter ways through the specification to
// the superstates the run passes, along other inputs. What it returns always failed in a real
// replay, or is the original run: a failure is never lost.
#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tester {

enum class ReplayOutcome {
  fails,           // the implementation failed
  passes,          // every input given and every observation allowed
  not_applicable,  // an input the specification does not allow at that point
};

/// What one replay of a candidate input sequence did.
struct Replay {
  ReplayOutcome outcome = ReplayOutcome::passes;
  /// How many of the candidate's inputs were given: all of them on a pass;
  /// before the failure on a failure (the inputs after it were not needed);
  /// before the refused input when not applicable.
  std::size_t inputs_given = 0;
  /// primer's superstate number before each given input and at the end (where
  /// the failure or the refusal was seen, or after the last input's outputs):
  /// inputs_given + 1 numbers, or none when the replayer does not know them.
  /// Equal superstates have equal numbers within one shrinking.
  std::vector<std::int64_t> superstates;
  /// Whatever the caller wants back with the replay that wins (its trace, say).
  std::any record;
};

/// Thrown by a replay or an allowed-inputs function that cannot go on (the
/// implementation cannot be started any more, say): the search ends at once
/// with the shortest failing run found so far, and says why.
struct StopShrinking {
  std::string reason;
};

/// Replays the inputs as one run from the initial state.
using ReplayFunction = std::function<Replay(const std::vector<std::string>& inputs)>;

/// An input the specification allows, and the superstate number it leads to
/// (before the next input, as a replay would tell) where the specification
/// alone decides that, as in a deterministic model; none where the outputs of
/// the implementation decide.
struct AllowedInput {
  std::string input;
  std::optional<std::int64_t> superstate;
};
/// The inputs the specification allows after the prefix, in a fixed order;
/// none when the prefix itself is not allowed, or not known well enough to
/// say. Asked without replaying the implementation, so it is taken as cheap,
/// and asked once per prefix.
using AllowedInputsFunction =
    std::function<std::vector<AllowedInput>(const std::vector<std::string>& prefix)>;

/// The run that failed: its inputs up to the failure and the superstate before
/// each and at the failure (inputs.size() + 1 numbers, or none), numbered as
/// the replays number them (one primer, reset between runs, keeps its numbers).
struct FailingRun {
  std::vector<std::string> inputs;
  std::vector<std::int64_t> superstates;
};

struct ShrinkLimits {
  /// How long the search may go on, from its start; none: no limit. A replay
  /// under way is not interrupted: the time is checked before each one, and
  /// before each question about the inputs a prefix allows.
  std::optional<std::chrono::steady_clock::duration> time;
  /// The clock the time is measured with (tests give their own).
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  /// Replays per candidate: a candidate fails when one of up to this many
  /// replays fails (for implementations that do not always fail alike).
  unsigned tries = 1;
  /// Failing replays a candidate needs before it counts as failing (at least
  /// 1): above 1, only candidates that fail reproducibly are kept, and a
  /// candidate gets at least this many replays.
  unsigned confirm = 1;
  /// At most this many replays in all; 0: no limit.
  std::size_t max_replays = 0;
  /// At most this many replays on other inputs at earlier superstates, and
  /// at most this many prefixes asked about the inputs they allow.
  std::size_t shortcut_replays = 100;
  std::size_t allowed_queries = 2000;
};

enum class ShrinkEnd {
  finished,  // no candidate left to try
  time,      // the time ran out
  replays,   // max_replays were made
  stopped,   // a replay or a question threw StopShrinking
};

struct ShrinkResult {
  /// The shortest failing input sequence found, and its superstates as its
  /// failing replay saw them (as in FailingRun).
  std::vector<std::string> inputs;
  std::vector<std::int64_t> superstates;
  /// The record of that replay; empty when it is the original run.
  std::any record;
  /// Which replay it was, 1 for the first; 0 for the original run.
  std::size_t replay_number = 0;
  std::size_t original_length = 0;
  /// Replays made, of which not applicable.
  std::size_t replays = 0;
  std::size_t not_applicable = 0;
  /// Of the replays, those made on other inputs at earlier superstates; and
  /// the prefixes asked about the inputs they allow.
  std::size_t shortcut_replays = 0;
  std::size_t allowed_queries = 0;
  ShrinkEnd end = ShrinkEnd::finished;
  /// Why the search stopped, when it ended as stopped.
  std::string stop_reason;
};

/// Shrinks the run. `allowed` may be empty: the search then tries no other
/// inputs. Throws std::invalid_argument when the run's or a replay's
/// superstates do not match its inputs, or a replay claims more inputs than it
/// was given, or tries is 0; whatever else than StopShrinking `replay` or
/// `allowed` throw passes through.
ShrinkResult shrink_failing_run(const FailingRun& run, const ReplayFunction& replay,
                                const ShrinkLimits& limits = {},
                                const AllowedInputsFunction& allowed = {});

/// The time shrinking gets unless the user says otherwise: as long as the test
/// took to find the failure, and at least a second.
std::chrono::milliseconds default_shrink_time(std::chrono::milliseconds time_to_failure);

}  // namespace tester
