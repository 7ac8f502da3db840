// For tests: coverage detail as text, one line per state, then one per
// transition, tab-separated fields in the order of CoverageDetail.
#pragma once

#include <string>

#include "engine/coverage.h"

inline std::string coverage_detail_text(const CoverageDetail& detail) {
  std::string text;
  for (const CoverageDetail::State& s : detail.states) {
    text += "state\tid=" + std::to_string(s.id) + "\tcount=" + std::to_string(s.count) + "\n";
  }
  for (const CoverageDetail::Transition& t : detail.transitions) {
    text += "transition\tid=" + std::to_string(t.id) + "\tsource=" + std::to_string(t.source) +
            "\ttarget=" + std::to_string(t.target) + "\tkind=" + t.kind +
            "\tcount=" + std::to_string(t.count) + "\tlabel=" + t.label + "\n";
  }
  return text;
}
