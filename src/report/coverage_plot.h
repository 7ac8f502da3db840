// Coverage over the steps of a test as an SVG line plot: one line for states,
// one for transitions, in percent of the model's totals when both are known,
// else in counts. The samples are thinned out first, so the plot's size does not
// grow with the number of steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/report.h"

namespace report {

/// Columns the samples are thinned out to (see thin_out).
constexpr std::size_t kPlotColumns = 400;

/// The plot as an <svg> element; empty when there is no sample.
std::string coverage_plot(const Coverage& coverage);

/// Round tick values from 0 to at least `max` (about 4 to 6 of them, steps of
/// 1, 2 or 5 times a power of ten).
std::vector<std::int64_t> ticks(std::int64_t max);

/// A tick label: 950, "1.5k", "20k", "1M", "2.5M".
std::string compact(std::int64_t value);

}  // namespace report
