#include "report/sampling.h"

#include <algorithm>

namespace report {

std::vector<CoverageSample> thin_out(const std::vector<CoverageSample>& given,
                                     std::size_t columns) {
  const auto by_step = [](const CoverageSample& a, const CoverageSample& b) {
    return a.step < b.step;
  };
  // Samples out of order (which a caller should not give) are put in order on
  // a copy, so that the bound on the result holds for any input.
  std::vector<CoverageSample> sorted;
  if (!std::is_sorted(given.begin(), given.end(), by_step)) {
    sorted = given;
    std::stable_sort(sorted.begin(), sorted.end(), by_step);
  }
  const std::vector<CoverageSample>& samples = sorted.empty() ? given : sorted;
  if (samples.size() <= 2 * columns + 2 || columns == 0) {
    if (columns > 0 || samples.size() <= 2) return samples;
    return {samples.front(), samples.back()};
  }
  const long double first = static_cast<long double>(samples.front().step);
  const long double span = static_cast<long double>(samples.back().step) - first;
  const auto column_of = [&](const CoverageSample& sample) -> std::size_t {
    if (span <= 0) return 0;
    const long double position = (sample.step - first) / span * columns;
    return position < columns ? static_cast<std::size_t>(position) : columns - 1;
  };
  std::vector<CoverageSample> kept;
  kept.push_back(samples.front());
  std::size_t column = column_of(samples.front());
  for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
    const std::size_t this_column = column_of(samples[i]);
    const std::size_t next_column = column_of(samples[i + 1]);
    // The first of a column (its predecessor lies in an earlier one) or the last
    // of one (its successor lies in a later one).
    if (this_column != column || next_column != this_column) kept.push_back(samples[i]);
    column = this_column;
  }
  kept.push_back(samples.back());
  return kept;
}

}  // namespace report
