#include "bench/closure_floor.h"

#include <cstdint>
#include <unordered_set>

namespace {

// A set of state numbers: linear probing in a power-of-two array, at most half
// full. Slots hold state + 1, so that 0 marks a free slot.
class StateSet {
 public:
  StateSet() : slots_(1024, 0) {}

  /// True when the state was not in the set yet.
  bool insert(uint32_t state) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    uint32_t* slot = find(state);
    if (*slot != 0) return false;
    *slot = state + 1;
    ++used_;
    return true;
  }

 private:
  uint32_t* find(uint32_t state) {
    size_t mask = slots_.size() - 1;
    size_t i = (state * 0x9E3779B1u) & mask;
    while (slots_[i] != 0 && slots_[i] != state + 1) i = (i + 1) & mask;
    return &slots_[i];
  }

  void grow() {
    std::vector<uint32_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (uint32_t slot : old) {
      if (slot != 0) *find(slot - 1) = slot;
    }
  }

  std::vector<uint32_t> slots_;
  size_t used_ = 0;
};

template <typename Set>
size_t closure(const TableModel& model, const std::vector<bool>& internal_labels) {
  Set seen;
  std::vector<uint32_t> queue;
  seen.insert(model.initial_state);
  queue.push_back(model.initial_state);
  for (size_t next = 0; next < queue.size(); ++next) {
    uint32_t state = queue[next];
    for (uint32_t t = model.first_transition[state]; t < model.first_transition[state + 1]; ++t) {
      const TableModelTransition& transition = model.transitions[t];
      if (!internal_labels[transition.label]) continue;
      if (seen.insert(transition.target)) queue.push_back(transition.target);
    }
  }
  return queue.size();
}

// std::unordered_set with the insert() of StateSet.
struct StdStateSet {
  bool insert(uint32_t state) { return set.insert(state).second; }
  std::unordered_set<uint32_t> set;
};

}  // namespace

size_t closure_floor(const TableModel& model, const std::vector<bool>& internal_labels) {
  return closure<StateSet>(model, internal_labels);
}

size_t closure_floor_std(const TableModel& model, const std::vector<bool>& internal_labels) {
  return closure<StdStateSet>(model, internal_labels);
}
