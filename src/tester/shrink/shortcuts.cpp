#include "tester/shrink/shortcuts.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace tester::shrinking {

Shortcuts::Shortcuts(Candidates& candidates, const AllowedInputsFunction& allowed,
                     const ShrinkLimits& limits)
    : candidates_(candidates),
      allowed_(allowed),
      replays_left_(limits.shortcut_replays),
      queries_left_(limits.allowed_queries) {}

const std::vector<AllowedInput>* Shortcuts::allowed_after(const Inputs& prefix) {
  auto known = asked_.find(prefix);
  if (known != asked_.end()) return &known->second;
  if (queries_left_ == 0) return nullptr;
  candidates_.check_time();
  --queries_left_;
  return &asked_.emplace(prefix, allowed_(prefix)).first->second;
}

bool Shortcuts::affordable(const Inputs& candidate, bool& improved) {
  if (replays_left_ == 0) return false;
  const std::size_t before = candidates_.replays();
  // The replays are counted when a replay ends the search too.
  struct Count {
    Shortcuts& shortcuts;
    std::size_t before;
    ~Count() {
      const std::size_t made = shortcuts.candidates_.replays() - before;
      shortcuts.replays_made_ += made;
      shortcuts.replays_left_ -= std::min(shortcuts.replays_left_, made);
    }
  } count{*this, before};
  improved = candidates_.improves(candidate);
  return true;
}

bool Shortcuts::improve() {
  if (!allowed_) return false;
  for (;;) {
    const Inputs best = candidates_.best();
    const std::vector<std::int64_t> superstates = candidates_.best_superstates();
    const std::size_t length = best.size();
    if (superstates.empty()) return false;

    // Breadth first from the initial superstate: the shortest known way to
    // each superstate, and the first input whose superstate is not known.
    std::map<std::int64_t, Inputs> ways{{superstates[0], {}}};
    std::set<std::int64_t> targets(superstates.begin() + 1, superstates.end());
    targets.erase(superstates[0]);
    std::optional<Inputs> unknown;
    std::deque<Inputs> queue{{}};
    // A way of n inputs or more shortens nothing; once every superstate of the
    // run has a way and no input on the way was unknown, the ways are the
    // shortest.
    while (!queue.empty() && !(targets.empty() && !unknown) && queue.front().size() + 1 < length) {
      const Inputs prefix = std::move(queue.front());
      queue.pop_front();
      const std::vector<AllowedInput>* allowed = allowed_after(prefix);
      if (allowed == nullptr) break;
      for (const AllowedInput& next : *allowed) {
        Inputs way = prefix;
        way.push_back(next.input);
        std::optional<std::int64_t> reached = next.superstate;
        if (!reached) reached = candidates_.superstate_after(way);
        if (!reached) {
          if (!unknown && !probed_.contains(way)) unknown = way;
          continue;
        }
        if (!ways.try_emplace(*reached, way).second) continue;
        targets.erase(*reached);
        queue.push_back(std::move(way));
      }
    }

    // The shorter ways to the run's superstates, each followed by the rest of
    // the run, the shortest candidates first.
    std::vector<Inputs> shorter;
    for (std::size_t j = 1; j <= length; ++j) {
      auto way = ways.find(superstates[j]);
      if (way == ways.end() || way->second.size() >= j) continue;
      Inputs candidate = way->second;
      candidate.insert(candidate.end(), best.begin() + static_cast<std::ptrdiff_t>(j), best.end());
      if (!candidates_.decided(candidate)) shorter.push_back(std::move(candidate));
    }
    std::stable_sort(shorter.begin(), shorter.end(),
                     [](const Inputs& a, const Inputs& b) { return a.size() < b.size(); });
    bool improved = false;
    for (const Inputs& candidate : shorter) {
      if (!affordable(candidate, improved)) return false;
      if (improved) return true;
    }

    // Learn where one more input leads: its replay may fail by itself too.
    if (!unknown) return false;
    probed_.insert(*unknown);
    if (!affordable(*unknown, improved)) return false;
    if (improved) return true;
  }
}

}  // namespace tester::shrinking
