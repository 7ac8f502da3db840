#include "tester/shrink/shrink.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "tester/shrink/candidates.h"
#include "tester/shrink/shortcuts.h"

namespace tester {
namespace {

using shrinking::Candidates;
using Inputs = std::vector<std::string>;

// The sequence without inputs [from, to).
Inputs without(const Inputs& inputs, std::size_t from, std::size_t to) {
  Inputs rest(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(from));
  rest.insert(rest.end(), inputs.begin() + static_cast<std::ptrdiff_t>(to), inputs.end());
  return rest;
}

// Phase 1: where the superstate before input i comes again before input j (or
// at the failure), the specification cannot tell the runs with and without
// inputs [i, j) apart. For each i only the farthest such j is tried, the
// largest loops first: the smaller ones are left to delta debugging. Every
// cut is verified by a replay, since the implementation may well tell them
// apart; after a cut that still fails, the loops are sought again in the
// shorter run.
void cut_loops(Candidates& candidates) {
  for (bool cut = true; cut;) {
    cut = false;
    const Inputs& best = candidates.best();
    const std::vector<std::int64_t>& superstates = candidates.best_superstates();
    std::unordered_map<std::int64_t, std::size_t> last;
    for (std::size_t j = 0; j < superstates.size(); ++j) last[superstates[j]] = j;
    std::vector<std::pair<std::size_t, std::size_t>> loops;
    for (std::size_t i = 0; i < superstates.size(); ++i) {
      const std::size_t j = last[superstates[i]];
      if (j > i) loops.emplace_back(i, j);
    }
    std::stable_sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) {
      return a.second - a.first > b.second - b.first;
    });
    for (const auto& loop : loops) {
      if (candidates.improves(without(best, loop.first, loop.second))) {
        cut = true;
        break;
      }
    }
  }
}

// Phase 2: delta debugging over the inputs (ddmin, trying complements only:
// a fault after a prefix needs its prefix, so a chunk alone seldom fails).
// The run is cut into n chunks and each is dropped in turn; where nothing can
// be dropped n doubles, down to single inputs. It ends when no single input can
// be dropped.
void delta_debug(Candidates& candidates) {
  std::size_t chunks = 2;
  while (!candidates.best().empty()) {
    const Inputs& best = candidates.best();
    const std::size_t length = best.size();
    chunks = std::min(chunks, length);
    bool dropped = false;
    for (std::size_t k = 0; k < chunks && !dropped; ++k) {
      dropped = candidates.improves(without(best, k * length / chunks, (k + 1) * length / chunks));
    }
    if (dropped) {
      chunks = std::max<std::size_t>(chunks - 1, 2);
    } else if (chunks >= length) {
      return;
    } else {
      chunks = std::min(chunks * 2, length);
    }
  }
}

}  // namespace

ShrinkResult shrink_failing_run(const FailingRun& run, const ReplayFunction& replay,
                                const ShrinkLimits& limits, const AllowedInputsFunction& allowed) {
  Candidates candidates(run, replay, limits);
  ShrinkResult result;
  result.original_length = run.inputs.size();
  // Phase 3 (shrinking::Shortcuts): a shorter way found, phases 1 and 2 go
  // over the shorter run again.
  shrinking::Shortcuts shortcuts(candidates, allowed, limits);
  try {
    do {
      cut_loops(candidates);
      delta_debug(candidates);
    } while (shortcuts.improve());
  } catch (const shrinking::OutOfBudget& out) {
    result.end = out.end;
  } catch (const StopShrinking& stop) {
    result.end = ShrinkEnd::stopped;
    result.stop_reason = stop.reason;
  }
  result.inputs = candidates.best();
  result.superstates = candidates.best_superstates();
  result.record = candidates.best_record();
  result.replay_number = candidates.best_replay_number();
  result.replays = candidates.replays();
  result.not_applicable = candidates.not_applicable();
  result.shortcut_replays = shortcuts.replays();
  result.allowed_queries = shortcuts.queries();
  return result;
}

std::chrono::milliseconds default_shrink_time(std::chrono::milliseconds time_to_failure) {
  return std::max(time_to_failure, std::chrono::milliseconds(1000));
}

}  // namespace tester
