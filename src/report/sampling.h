// Coverage samples thinned out for a plot: a test of a million steps may record
// a sample per step, but a plot a few hundred points wide shows no more than a
// couple of points per column.
#pragma once

#include <cstddef>
#include <vector>

#include "report/report.h"

namespace report {

/// At most 2 * columns + 2 samples that draw the same picture at that width:
/// the steps from the first to the last sample are split into `columns` equal
/// ranges, and of each range the first and the last sample are kept. Coverage
/// only grows, so those two bound every sample between them; the first and last
/// samples are always kept. The result is in order of steps (samples given
/// out of order are sorted first).
std::vector<CoverageSample> thin_out(const std::vector<CoverageSample>& samples,
                                     std::size_t columns);

}  // namespace report
