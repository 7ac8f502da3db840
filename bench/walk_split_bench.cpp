// The cut of one walk into shares (split=walk), on generated graphs: a binary
// tree of internal steps with its states numbered at random (each leaf's
// output back to the root, or none: leaves are dead ends), and random graphs
// of four transitions per state. The time of walk_split::parts alone, which is
// nearly all of the first guided command with split=walk on such models; the
// counter "walked" is the share of the transitions the walk reached before
// its searches' bound (walk_split.h) stopped it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <utility>

#include "engine/walk_split.h"
#include "engine/walk_split_graphs.h"

namespace {

enum class Shape { tree, dead_end_tree, random };

const walk_split::Graph& graph(Shape shape, uint32_t states) {
  static std::map<std::pair<Shape, uint32_t>, walk_split::Graph> made;
  auto [found, added] = made.try_emplace({shape, states});
  if (added) {
    using namespace walk_split::graphs;
    found->second = shape == Shape::random ? random_graph(states, 4, 1)
                                           : shuffled_tree(states, shape == Shape::tree, 1);
  }
  return found->second;
}

void BM_WalkSplit(benchmark::State& state, Shape shape) {
  const walk_split::Graph& model = graph(shape, static_cast<uint32_t>(state.range(0)));
  std::vector<uint32_t> parts;
  for (auto _ : state) {
    parts = walk_split::parts(model, 7, 1000);
    benchmark::DoNotOptimize(parts.data());
  }
  double walked = 0;
  for (uint32_t part : parts) walked += part != walk_split::kNone ? 1 : 0;
  state.counters["walked"] = parts.empty() ? 0 : walked / static_cast<double>(parts.size());
}

const bool registered = [] {
  for (const auto& [name, shape] : {std::pair{"walk_split/tree", Shape::tree},
                                    std::pair{"walk_split/dead_end_tree", Shape::dead_end_tree}}) {
    benchmark::RegisterBenchmark(name, BM_WalkSplit, shape)
        ->Arg(100'000)
        ->Arg(300'000)
        ->Arg(1'000'000)
        ->Unit(benchmark::kMillisecond);
  }
  // Each search of a random graph visits what lies nearer than the state it
  // finds, and the walk depends on every one: the time grows faster than the
  // graph (see bench/results/guidance.md).
  benchmark::RegisterBenchmark("walk_split/random", BM_WalkSplit, Shape::random)
      ->Arg(10'000)
      ->Arg(30'000)
      ->Arg(100'000)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
