/*
 * Turns primer's coverage answers into the model record of a log. CoverageRecorder asks for the
 * totals first and for the detail only when the model is small enough. at_start keeps the initial
 * state in initial_ and at_end puts it in the record, so without an earlier at_start the record's
 * initial state is null.
 */
#include "tester/log/model_record.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

namespace tester {
namespace {

Json optional_number(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// An unknown total counts as too large.
bool small_enough(const CoverageCounts& counts) {
  return counts.transitions_total && *counts.transitions_total <= kModelRecordLimit;
}

}  // namespace

Json model_to_json(const CoverageDetail& detail, std::optional<std::int64_t> initial) {
  Json record = Json::object();
  record["record"] = "model";
  record["initial"] = optional_number(initial);
  Json states = Json::array();
  for (const CoveredState& state : detail.states)
    states.push_back(Json::array({state.id, state.count}));
  record["states"] = std::move(states);
  Json transitions = Json::array();
  for (const CoveredTransition& t : detail.transitions) {
    transitions.push_back(Json::array(
        {t.id, t.source, t.target, text_to_json(t.kind), t.count, text_to_json(t.label)}));
  }
  record["transitions"] = std::move(transitions);
  return record;
}

std::optional<std::int64_t> initial_state(const CoverageDetail& at_start) {
  std::set<std::int64_t> start;
  for (const CoveredState& state : at_start.states)
    if (state.count > 0) start.insert(state.id);
  if (start.empty()) return std::nullopt;
  std::set<std::int64_t> reached;
  for (const CoveredTransition& t : at_start.transitions) {
    // A self loop is passed over, as it would rule out its own state.
    if (t.kind == "internal" && t.source != t.target && start.count(t.source) > 0)
      reached.insert(t.target);
  }
  std::vector<std::int64_t> candidates;
  // Both sets are sorted, as set_difference requires. With 0 and 2 covered and an internal step
  // from 2 to 0, start is {0, 2}, reached is {0} and 2 remains. Internal steps in a cycle leave no
  // candidate, so the lowest id is taken.
  std::set_difference(start.begin(), start.end(), reached.begin(), reached.end(),
                      std::back_inserter(candidates));
  return candidates.size() == 1 ? candidates.front() : *start.begin();
}

void CoverageRecorder::at_start(PrimerClient& primer) {
  const std::optional<CoverageCounts> counts = primer.coverage_counts();
  if (counts && small_enough(*counts)) initial_ = initial_state(primer.coverage_detail());
}

std::optional<Json> CoverageRecorder::at_end(PrimerClient& primer) {
  const std::optional<CoverageCounts> counts = primer.coverage_counts();
  if (!counts || !small_enough(*counts)) return std::nullopt;
  return model_to_json(primer.coverage_detail(), initial_);
}

}  // namespace tester
