/*
 * Draws whole sequences from a four-step model and compares them as sets and as lists, to check
 * that nothing repeats or is left out and that the seed alone fixes the order.
 */
#include "mutants/mutation_draws.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

using Key = std::tuple<int, std::size_t, std::size_t>;

// A tuple brings the ordering that std::set needs and the equality that comparing two sequences
// needs.
Key key(const Mutation& m) {
  return {static_cast<int>(m.kind), m.unit, m.replacement};
}

MutableModel model() {
  auto read = MutableModel::read(
      "m.dot",
      "digraph { s0 -> s1 [label=\"a/x\"]; s1 -> s2 [label=\"a/y\"]; s2 -> s0 [label=\"a/z\"]; "
      "s0 -> s0 [label=\"b/Empty\"] }",
      {}, {"Out"});
  return std::get<MutableModel>(std::move(read));
}

std::vector<Key> all_draws(const MutableModel& m, uint64_t seed,
                           const std::vector<MutationKind>& kinds) {
  MutationDraws draws(m, seed, kinds);
  std::vector<Key> keys;
  while (auto mutation = draws.next()) keys.push_back(key(*mutation));
  return keys;
}

TEST(MutationDraws, EveryMutationOnceInAnOrderOfTheSeed) {
  const MutableModel m = model();
  const std::vector<MutationKind> both = {MutationKind::output, MutationKind::target};
  MutationDraws draws(m, 1, both);
  // Each of the four steps can take three of the four outputs and two of the three states, giving
  // 12 + 8 = 20.
  EXPECT_EQ(draws.total(), 4u * 3u + 4u * 2u);
  const std::vector<Key> first = all_draws(m, 1, both);
  EXPECT_EQ(first.size(), draws.total());
  EXPECT_EQ(std::set<Key>(first.begin(), first.end()).size(), first.size()) << "all distinct";
  EXPECT_EQ(all_draws(m, 1, both), first) << "the seed repeats the order";
  EXPECT_NE(all_draws(m, 2, both), first);
  // Either kind early on: the kind is drawn before the mutation.
  std::set<int> early;
  // This holds for seed 1; another seed could draw one kind four times running.
  for (std::size_t i = 0; i < 4; ++i) early.insert(std::get<0>(first[i]));
  EXPECT_EQ(early.size(), 2u);
}

TEST(MutationDraws, OnlyTheKindsAskedFor) {
  const MutableModel m = model();
  for (const Key& k : all_draws(m, 3, {MutationKind::target})) {
    EXPECT_EQ(std::get<0>(k), static_cast<int>(MutationKind::target));
  }
  // Without kinds there is nothing to draw from, so the first call already ends the sequence.
  EXPECT_EQ(all_draws(m, 3, {}).size(), 0u);
}

}  // namespace
