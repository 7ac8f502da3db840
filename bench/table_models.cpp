#include "bench/table_models.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>

namespace {

// Label 0 is the internal step; the others are visible, half inputs and half
// outputs, some with value offers so that expansion meets parsed labels too.
constexpr const char* kLabels[] = {"i",   "IN",     "IN !1",  "IN !2",    "IN !f(a, b)",
                                   "OUT", "OUT !1", "OUT !2", "OUT !g(c)"};
constexpr uint32_t kLabelCount = sizeof kLabels / sizeof kLabels[0];
constexpr uint32_t kVisibleLabelCount = kLabelCount - 1;
constexpr uint32_t kFanoutWidth = 1000;
constexpr uint32_t kRandomExtraSteps = 2;
constexpr uint32_t kShuffleSeed = 54321;

// The internal successors of every state of a random model, as a list per
// state. Chains and fan-outs are computed on the fly instead, so that building
// them needs no memory beyond the model itself (the memory benchmark measures
// the peak of the process).
struct InternalSteps {
  std::vector<uint32_t> first;  // states + 1 entries
  std::vector<uint32_t> targets;
};

// Every state but 0 hangs below a random earlier state, so all are reachable;
// extra_steps more per state go anywhere and make the closure meet known states.
InternalSteps random_steps(uint32_t states, uint32_t extra_steps, std::mt19937& rng) {
  std::vector<uint32_t> parent(states, 0);
  std::vector<uint32_t> children(states + 1, 0);
  for (uint32_t s = 1; s < states; ++s) {
    parent[s] = static_cast<uint32_t>(rng() % s);
    ++children[parent[s]];
  }
  InternalSteps steps;
  steps.first.resize(states + 1);
  uint32_t total = 0;
  for (uint32_t s = 0; s < states; ++s) {
    steps.first[s] = total;
    total += children[s] + extra_steps;
  }
  steps.first[states] = total;
  steps.targets.resize(total);
  // children[] becomes the next free slot of each state.
  for (uint32_t s = 0; s < states; ++s) children[s] = steps.first[s];
  for (uint32_t s = 1; s < states; ++s) steps.targets[children[parent[s]]++] = s;
  for (uint32_t s = 0; s < states; ++s) {
    for (uint32_t k = 0; k < extra_steps; ++k) {
      steps.targets[children[s]++] = static_cast<uint32_t>(rng() % states);
    }
  }
  return steps;
}

}  // namespace

const char* model_shape_name(ModelShape shape) {
  switch (shape) {
    case ModelShape::chain:
      return "chain";
    case ModelShape::fanout:
      return "fanout";
    case ModelShape::random:
      return "random";
    case ModelShape::shuffled_chain:
      return "shuffled_chain";
    case ModelShape::shuffled_tree:
      return "shuffled_tree";
  }
  return "?";
}

GeneratedModel::GeneratedModel(ModelShape shape, uint32_t states, uint32_t visible_per_state)
    : shape_(shape) {
  InternalSteps random;
  if (shape == ModelShape::random || shape == ModelShape::shuffled_tree) {
    std::mt19937 rng(12345);
    random = random_steps(states, shape == ModelShape::random ? kRandomExtraSteps : 0, rng);
  }
  // The shuffled shapes give every state a random number (new_number[s] for
  // the state s of the unshuffled shape; old_number is its inverse).
  std::vector<uint32_t> new_number;
  std::vector<uint32_t> old_number;
  if (shape == ModelShape::shuffled_chain || shape == ModelShape::shuffled_tree) {
    new_number.resize(states);
    for (uint32_t s = 0; s < states; ++s) new_number[s] = s;
    std::mt19937 rng(kShuffleSeed);
    std::shuffle(new_number.begin(), new_number.end(), rng);
    old_number.resize(states);
    for (uint32_t s = 0; s < states; ++s) old_number[new_number[s]] = s;
  }
  auto renumbered = [&](uint32_t s) { return new_number.empty() ? s : new_number[s]; };
  auto original = [&](uint32_t s) { return old_number.empty() ? s : old_number[s]; };
  // Calls add(target) for every internal step of state s (unshuffled numbers), in order.
  auto for_each_internal_step = [&](uint32_t s, auto add) {
    switch (shape) {
      case ModelShape::chain:
      case ModelShape::shuffled_chain:
        if (s + 1 < states) add(s + 1);
        break;
      case ModelShape::fanout: {
        uint64_t begin = uint64_t{s} * kFanoutWidth + 1;
        uint64_t end = std::min<uint64_t>(begin + kFanoutWidth, states);
        for (uint64_t t = begin; t < end; ++t) add(static_cast<uint32_t>(t));
        break;
      }
      case ModelShape::random:
      case ModelShape::shuffled_tree:
        for (uint32_t t = random.first[s]; t < random.first[s + 1]; ++t) add(random.targets[t]);
        break;
    }
  };

  uint64_t internal = 0;
  for (uint32_t s = 0; s < states; ++s) for_each_internal_step(s, [&](uint32_t) { ++internal; });
  internal_transitions_ = internal;
  visible_transitions_ = uint64_t{states} * visible_per_state;

  // Every state, in the order of its number: its internal steps first, then
  // its visible transitions.
  first_transition_.resize(uint64_t{states} + 1);
  transitions_.reserve(internal_transitions_ + visible_transitions_);
  for (uint32_t n = 0; n < states; ++n) {
    uint32_t s = original(n);
    first_transition_[n] = static_cast<uint32_t>(transitions_.size());
    for_each_internal_step(s, [&](uint32_t target) {
      transitions_.push_back({0, renumbered(target)});
    });
    for (uint32_t v = 0; v < visible_per_state; ++v) {
      uint32_t label = 1 + (s + v) % kVisibleLabelCount;
      uint32_t target = static_cast<uint32_t>((uint64_t{s} * 31 + uint64_t{v} * 7 + 1) % states);
      transitions_.push_back({label, renumbered(target)});
    }
  }
  first_transition_[states] = static_cast<uint32_t>(transitions_.size());

  internal_labels_.assign(kLabelCount, false);
  internal_labels_[0] = true;

  table_.initial_state = renumbered(0);
  table_.state_count = states;
  table_.first_transition = first_transition_.data();
  table_.transitions = transitions_.data();
  table_.label_count = kLabelCount;
  table_.labels = kLabels;
}

std::string GeneratedModel::name() const {
  return std::string(model_shape_name(shape_)) + "/" + std::to_string(table_.state_count);
}

const GeneratedModel& shared_model(ModelShape shape, uint32_t states) {
  static std::map<std::pair<ModelShape, uint32_t>, std::unique_ptr<GeneratedModel>> models;
  std::unique_ptr<GeneratedModel>& model = models[{shape, states}];
  if (!model) model = std::make_unique<GeneratedModel>(shape, states, 1);
  return *model;
}
