// The reported failing run as a sequence chart in SVG: the tester and the
// implementation side by side, one arrow per step (inputs to the
// implementation, outputs and quiescence back), the rejected observation
// marked and what was allowed there listed below it.
#pragma once

#include <cstddef>
#include <string>

#include "report/report.h"

namespace report {

/// Steps drawn at most; of a longer trace the last ones are drawn, since they
/// lead to the failure, and a first row says how many come before.
constexpr std::size_t kChartSteps = 80;
/// Allowed outputs named in the chart at most; the page lists them all.
constexpr std::size_t kChartAllowed = 12;

/// The chart as an <svg> element, every text escaped.
std::string sequence_chart(const FailingTrace& trace, std::size_t max_steps = kChartSteps);

}  // namespace report
