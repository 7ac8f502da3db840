/*
 * Draws mutations without repetition and without building the list of them. The constructor gives
 * each kind a run of numbers, unit after unit; next() picks an unfinished kind, shuffles one
 * number out of its run and turns it back into a unit and a replacement. The model is held by
 * reference, so it must outlive the draws.
 */
#include "mutants/mutation_draws.h"

#include <algorithm>

MutationDraws::MutationDraws(const MutableModel& model, uint64_t seed,
                             const std::vector<MutationKind>& kinds)
    : model_(model), draws_(seed) {
  for (MutationKind kind : kinds) {
    Space space;
    space.kind = kind;
    for (std::size_t unit = 0; unit < model.units().size(); ++unit) {
      const std::size_t count = model.replacement_count(kind, unit);
      if (count == 0) continue;
      space.units.push_back(unit);
      space.first.push_back(space.total);
      space.total += count;
    }
    spaces_.push_back(std::move(space));
  }
}

std::size_t MutationDraws::total() const {
  std::size_t total = 0;
  for (const Space& space : spaces_) total += space.total;
  return total;
}

std::optional<Mutation> MutationDraws::next() {
  std::vector<Space*> open;
  for (Space& space : spaces_) {
    if (space.drawn < space.total) open.push_back(&space);
  }
  if (open.empty()) return std::nullopt;
  Space& space = *open[draws_.below(open.size())];
  auto at = [&space](std::size_t i) {
    auto found = space.moved.find(i);
    return found == space.moved.end() ? i : found->second;
  };
  // One step of a Fisher-Yates shuffle: a number from the rest takes the next place.
  const std::size_t pick = space.drawn + draws_.below(space.total - space.drawn);
  const std::size_t number = at(pick);
  // The number must be read before this overwrites its place; the displaced number moves here and
  // stays drawable.
  space.moved[pick] = at(space.drawn);
  space.moved.erase(space.drawn);
  ++space.drawn;
  // With first = {0, 2, 5}, number 4 falls in the second unit, as its replacement 4 - 2 = 2.
  const std::size_t u = static_cast<std::size_t>(
      std::upper_bound(space.first.begin(), space.first.end(), number) - space.first.begin() - 1);
  return model_.mutation(space.kind, space.units[u], number - space.first[u]);
}
