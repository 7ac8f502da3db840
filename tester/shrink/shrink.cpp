#include "tester/shrink/shrink.h"

#include <algorithm>
#include <set>
#include <utility>

#include "tester/shrink/candidates.h"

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
bool cut_loops(Candidates& candidates) {
  bool cut_any = false;
  for (bool cut = true; cut;) {
    cut = false;
    const Inputs& best = candidates.best();
    const std::vector<std::int64_t>& superstates = candidates.best_superstates();
    std::vector<std::pair<std::size_t, std::size_t>> loops;
    for (std::size_t i = 0; i < superstates.size(); ++i) {
      for (std::size_t j = superstates.size() - 1; j > i; --j) {
        if (superstates[j] == superstates[i]) {
          loops.emplace_back(i, j);
          break;
        }
      }
    }
    std::stable_sort(loops.begin(), loops.end(), [](const auto& a, const auto& b) {
      return a.second - a.first > b.second - b.first;
    });
    for (const auto& loop : loops) {
      if (candidates.improves(without(best, loop.first, loop.second))) {
        cut = cut_any = true;
        break;
      }
    }
  }
  return cut_any;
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

// Phase 3: at the superstate before input i, another input a may lead at once
// to a superstate that the run reaches only later, before input j: then
// inputs [i, j) can give way to a. Where a leads is learnt from a replay of
// the prefix with a (which may fail by itself); then only the later points
// with that superstate are tried, the farthest first. It spends at most
// `budget` replays over the whole shrinking.
bool take_shortcuts(Candidates& candidates, const AllowedInputsFunction& allowed,
                    std::size_t& budget) {
  if (!allowed) return false;
  const Inputs best = candidates.best();
  const std::vector<std::int64_t> superstates = candidates.best_superstates();
  const std::size_t length = best.size();
  // Decides a candidate within the budget; false when it is spent.
  auto affordable = [&candidates, &budget](const Inputs& candidate, bool& improved) {
    if (budget == 0) return false;
    const std::size_t before = candidates.replays();
    improved = candidates.improves(candidate);
    budget -= std::min(budget, candidates.replays() - before);
    return true;
  };
  for (std::size_t i = 0; i + 2 <= length; ++i) {
    Inputs prefix(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(i));
    std::set<std::string> seen{best[i]};
    for (const std::string& other : allowed(prefix)) {
      if (!seen.insert(other).second) continue;
      Inputs shortcut = prefix;
      shortcut.push_back(other);
      bool improved = false;
      std::optional<std::int64_t> reached = candidates.superstate_after(shortcut);
      if (!reached) {
        if (!affordable(shortcut, improved)) return false;
        if (improved) return true;
        reached = candidates.superstate_after(shortcut);
        if (!reached) continue;
      }
      if (superstates.empty()) continue;
      for (std::size_t j = std::min(length, superstates.size() - 1); j >= i + 2; --j) {
        if (superstates[j] != *reached) continue;
        Inputs candidate = shortcut;
        candidate.insert(candidate.end(), best.begin() + static_cast<std::ptrdiff_t>(j),
                         best.end());
        if (!affordable(candidate, improved)) return false;
        if (improved) return true;
      }
    }
  }
  return false;
}

}  // namespace

ShrinkResult shrink_failing_run(const FailingRun& run, const ReplayFunction& replay,
                                const ShrinkLimits& limits, const AllowedInputsFunction& allowed) {
  Candidates candidates(run, replay, limits);
  ShrinkResult result;
  result.original_length = run.inputs.size();
  std::size_t shortcut_budget = limits.shortcut_replays;
  try {
    do {
      cut_loops(candidates);
      delta_debug(candidates);
    } while (take_shortcuts(candidates, allowed, shortcut_budget));
  } catch (const shrinking::OutOfBudget& out) {
    result.end = out.end;
  }
  result.inputs = candidates.best();
  result.superstates = candidates.best_superstates();
  result.record = candidates.best_record();
  result.replay_number = candidates.best_replay_number();
  result.replays = candidates.replays();
  result.not_applicable = candidates.not_applicable();
  return result;
}

std::chrono::milliseconds default_shrink_time(std::chrono::milliseconds time_to_failure) {
  return std::max(time_to_failure, std::chrono::milliseconds(1000));
}

}  // namespace tester
