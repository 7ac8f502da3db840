// One step of an on-line test: an input given or an observation checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tester/link/primer_client.h"

namespace tester {

enum class StepKind {
  Input,       // an input given to the implementation
  Output,      // an output the implementation wrote
  Quiescence,  // no output: announced by the implementation or seen by the timeout
};

/// How an observation fared with primer.
enum class Judgement {
  Accepted,   // allowed by the specification (every given input is)
  Rejected,   // not allowed: the test fails here
  Unchecked,  // not judged: quiescence under a strategy that cannot observe it
  Malformed,  // an output line that is no event text as written: the test fails here
};

/// How quiescence was seen.
enum class QuiescenceSource {
  None,       // not a quiescence step
  Announced,  // the implementation wrote the suspension event's text
  Timeout,    // nothing came within the timeout
};

struct StepRecord {
  std::int64_t step = 0;  // 1 for the first step of the test; runs go on counting
  StepKind kind = StepKind::Input;
  std::string event;  // the event text; for quiescence, the suspension event's text
  QuiescenceSource source = QuiescenceSource::None;
  Judgement judgement = Judgement::Accepted;
  Superstate superstate;     // primer's superstate after the step
  std::int64_t time_ms = 0;  // milliseconds since the run started
  std::int64_t run = 0;      // 1 for the first run; 0 in a log that has no runs

  friend bool operator==(const StepRecord&, const StepRecord&) = default;
};

std::string_view kind_name(StepKind kind);
std::optional<StepKind> kind_from_name(std::string_view name);
std::string_view judgement_name(Judgement judgement);
std::optional<Judgement> judgement_from_name(std::string_view name);
std::string_view source_name(QuiescenceSource source);
std::optional<QuiescenceSource> source_from_name(std::string_view name);

}  // namespace tester
