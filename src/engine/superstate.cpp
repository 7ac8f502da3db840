// The current superstate (see superstate.h) and the sorted lists of its
// history numbers that the state identifier prints.
#include "engine/superstate.h"

#include <algorithm>

#include "engine/engine_internal.h"
#include "model/transition_table.h"

namespace {

ut_superstate_t view(const int32_t* begin, int32_t count) {
  return {count == 0 ? nullptr : begin, count};
}

/// The numbers as they are when ascending, else a sorted copy in the buffer.
ut_superstate_t sorted_view(const int32_t* begin, int32_t count, std::vector<int32_t>& buffer) {
  if (std::is_sorted(begin, begin + count)) return view(begin, count);
  buffer.assign(begin, begin + count);
  std::sort(buffer.begin(), buffer.end());
  return view(buffer.data(), count);
}

}  // namespace

void clear_superstate() {
  SuperstateMembers& members = superstate();
  members.order.clear();
  if (++members.round == 0) {
    // After 2^32 - 1 superstates the rounds start again: forget the old ones.
    std::fill(members.joined_in.begin(), members.joined_in.end(), 0);
    members.round = 1;
  }
}

void grow_superstate_rounds(CAESAR_TYPE_INDEX_TABLE_1 history) {
  std::vector<uint32_t>& joined_in = superstate().joined_in;
  size_t wanted = std::max<size_t>(size_t{history} + 1, joined_in.size() * 2);
  // A table-driven model's history holds at most its states: once its first
  // states are met, room for them all costs less than growing by halves
  // (each growth fills and copies what is there), and so does room for a
  // superstate of them all, which takes memory only as it fills.
  const TableModel* model = model_transition_table();
  if (model != nullptr && joined_in.size() >= 1024 && history < model->state_count) {
    wanted = std::max<size_t>(wanted, model->state_count);
    superstate().order.reserve(model->state_count);
  }
  joined_in.resize(std::max<size_t>(wanted, 1024), 0);
}

void update_superstate_table(int ini, int all) {
  // History numbers are handed out as states join, so the lists are mostly
  // ascending already and are shown as they are. Where they are not, the
  // whole list is the merge of its two sorted parts.
  SuperstateMembers& members = superstate();
  EngineCore& core = engine_core();
  const int32_t* order = members.order.data();
  if (std::is_sorted(order, order + all)) {
    core.initstates = view(order, ini);
    core.transstates = view(order + ini, all - ini);
    core.allstates = view(order, all);
  } else {
    core.initstates = sorted_view(order, ini, members.sorted_init);
    core.transstates = sorted_view(order + ini, all - ini, members.sorted_trans);
    members.sorted_all.resize(static_cast<size_t>(all));
    std::merge(core.initstates.array, core.initstates.array + ini, core.transstates.array,
               core.transstates.array + (all - ini), members.sorted_all.begin());
    core.allstates = view(members.sorted_all.data(), all);
  }
}
