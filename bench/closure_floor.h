// The least work any superstate expansion must do: a breadth-first closure of
// the initial state under internal steps, over the same transition table the
// engine explores, with a hash set of seen states and a queue and nothing else.
// The expansion benchmarks report their time as a multiple of this one.
#pragma once

#include <cstddef>
#include <vector>

#include "model/table_model.h"

/// Number of states in the internal-step closure of the model's initial state.
/// internal_labels has one flag per label, true for an internal step. The set
/// is a flat open-addressing table, as a state table is.
size_t closure_floor(const TableModel& model, const std::vector<bool>& internal_labels);

/// The same closure with std::unordered_set, for reference.
size_t closure_floor_std(const TableModel& model, const std::vector<bool>& internal_labels);
