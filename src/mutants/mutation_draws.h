// Distinct mutations of a model, drawn from a seed: each draw picks a kind at
// random among those with mutations left, then one of that kind's mutations
// not drawn yet, every one alike likely. A seed gives the same sequence every
// time; the sequence never repeats a mutation and ends when all are drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "models/draws.h"
#include "mutants/mutable_model.h"

class MutationDraws {
 public:
  MutationDraws(const MutableModel& model, uint64_t seed, const std::vector<MutationKind>& kinds);

  /// The next mutation, or nothing once every one has been drawn.
  std::optional<Mutation> next();

  /// How many mutations there are in all.
  std::size_t total() const;

 private:
  // The mutations of one kind, numbered unit by unit; a partial shuffle of
  // the numbers that records only the places it moved.
  struct Space {
    MutationKind kind;
    std::vector<std::size_t> units;
    std::vector<std::size_t> first;  // number of the first mutation of each unit
    std::size_t total = 0;
    std::size_t drawn = 0;
    std::unordered_map<std::size_t, std::size_t> moved;
  };

  const MutableModel& model_;
  Draws draws_;
  std::vector<Space> spaces_;
};
