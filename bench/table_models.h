// Generated table-driven models for the benchmarks: a superstate of a chosen
// size and shape, closed under internal steps from its initial state, with visible
// transitions leaving every state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/table_model.h"

/// How the internal steps connect the states of the closure.
enum class ModelShape {
  chain,           // 0 -i-> 1 -i-> 2 ... : the deepest closure
  fanout,          // each state steps internally to the next 1000 states: a wide, shallow tree
  random,          // a random spanning tree plus two random internal steps per state
  shuffled_chain,  // the chain with every state under a random number
  shuffled_tree,   // a random spanning tree, every state under a random number
};

/// "chain", "fanout", "random", "shuffled_chain" or "shuffled_tree".
const char* model_shape_name(ModelShape shape);

/// A table model and the storage it points into. In the shuffled shapes state
/// numbers follow no order of the closure, so neither the engine nor the floor
/// finds the states it visits next to each other in memory. Not copyable: the TableModel
/// refers to the vectors of this object.
class GeneratedModel {
 public:
  /// A model whose closure from its initial state holds exactly `states` states; every
  /// state also has `visible_per_state` visible transitions (inputs on gate IN,
  /// outputs on gate OUT, some with value offers) to states of the closure.
  GeneratedModel(ModelShape shape, uint32_t states, uint32_t visible_per_state);
  GeneratedModel(const GeneratedModel&) = delete;
  GeneratedModel& operator=(const GeneratedModel&) = delete;

  const TableModel& table() const { return table_; }
  /// One flag per label: true for the internal label.
  const std::vector<bool>& internal_labels() const { return internal_labels_; }
  uint64_t internal_transitions() const { return internal_transitions_; }
  uint64_t visible_transitions() const { return visible_transitions_; }
  /// "chain/1000" and the like: names the benchmark cases.
  std::string name() const;

 private:
  ModelShape shape_;
  std::vector<uint32_t> first_transition_;
  std::vector<TableModelTransition> transitions_;
  std::vector<bool> internal_labels_;
  uint64_t internal_transitions_ = 0;
  uint64_t visible_transitions_ = 0;
  TableModel table_{};
};

/// The shapes and closure sizes the expansion benchmarks run on.
inline constexpr ModelShape bench_shapes[] = {ModelShape::chain, ModelShape::fanout,
                                              ModelShape::random, ModelShape::shuffled_chain,
                                              ModelShape::shuffled_tree};
inline constexpr uint32_t bench_sizes[] = {1000, 10000, 100000, 1000000};

/// The model of that shape and size with one visible transition per state,
/// built on first use and kept for the life of the process.
const GeneratedModel& shared_model(ModelShape shape, uint32_t states);

/// The gate lists that make the visible labels of a generated model inputs and
/// outputs.
inline constexpr const char* generated_input_gates = "IN";
inline constexpr const char* generated_output_gates = "OUT";
