// What the log keeps of the model for the report: at the end of the test a
// "model" record with every state and transition of
// the model and how often the test was in or took it. The model record is
// written only for models of at most kModelRecordLimit transitions, so that a
// log stays small; the report then shows no model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tester/link/primer_client.h"
#include "tester/log/json_text.h"

namespace tester {

/// Models with more transitions than this get no model record.
constexpr std::int64_t kModelRecordLimit = 50000;

/// {"record":"model","initial":I|null,"states":[[id,count],...],
/// "transitions":[[id,source,target,kind,count,label],...]}, ids as primer gives them.
Json model_to_json(const CoverageDetail& detail, std::optional<std::int64_t> initial);

/// The state the test starts in: of the states covered at start (the initial
/// state and those its internal steps reach), the one no internal step of
/// another of them leads to; the lowest id when that does not tell.
std::optional<std::int64_t> initial_state(const CoverageDetail& at_start);

/// Asks primer, before the first step and at the end of a test, for what the
/// model record needs.
class CoverageRecorder {
 public:
  /// Before the first step: for a model small enough to be recorded, learns the
  /// initial state. Nothing when primer does not count coverage.
  void at_start(PrimerClient& primer);
  /// At the end: the model record for a model small enough, else none.
  std::optional<Json> at_end(PrimerClient& primer);

 private:
  std::optional<std::int64_t> initial_;
};

}  // namespace tester
