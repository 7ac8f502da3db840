// What the log keeps of the model's coverage for the report: a "coverage"
// record with primer's counts (before the first step and at the end of the
// test) and, at the end, a "model" record with every state and transition of
// the model and how often the test was in or took it. The model record is
// written only for models of at most kModelRecordLimit transitions, so that a
// log stays small; the report then shows no model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tester/json_text.h"
#include "tester/primer_client.h"

namespace tester {

/// Models with more transitions than this get no model record.
constexpr std::int64_t kModelRecordLimit = 50000;

/// {"record":"coverage","step":S,"states":C,"transitions":C,"states_total":T|null,
/// "transitions_total":T|null}
Json coverage_to_json(std::int64_t step, const CoverageCounts& counts);

/// {"record":"model","initial":I|null,"states":[[id,count],...],
/// "transitions":[[id,source,target,kind,count,label],...]}, ids as primer gives them.
Json model_to_json(const CoverageDetail& detail, std::optional<std::int64_t> initial);

/// The state the test starts in: of the states covered at start (the initial
/// state and those its internal steps reach), the one no internal step of
/// another of them leads to; the lowest id when that does not tell.
std::optional<std::int64_t> initial_state(const CoverageDetail& at_start);

/// Asks primer for the coverage at the start and at the end of a test and
/// makes the records of it.
class CoverageRecorder {
 public:
  /// Before the first step: the coverage record for step 0. For a model small
  /// enough to be recorded, it also learns the initial state. Nothing when
  /// primer does not count coverage.
  std::vector<Json> at_start(PrimerClient& primer);
  /// After `steps` steps: the coverage record and, for a model small enough,
  /// the model record; nothing when primer does not count coverage.
  std::vector<Json> at_end(PrimerClient& primer, std::int64_t steps);

 private:
  std::optional<std::int64_t> initial_;
};

}  // namespace tester
