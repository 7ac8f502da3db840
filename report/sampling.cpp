#include "report/sampling.h"

namespace report {

std::vector<CoverageSample> thin_out(const std::vector<CoverageSample>& samples,
                                     std::size_t columns) {
  if (samples.size() <= 2 * columns + 2 || columns == 0) {
    if (columns > 0 || samples.size() <= 2) return samples;
    return {samples.front(), samples.back()};
  }
  const long double first = static_cast<long double>(samples.front().step);
  const long double span = static_cast<long double>(samples.back().step) - first;
  const auto column_of = [&](const CoverageSample& sample) -> std::size_t {
    if (span <= 0) return 0;
    const auto column = static_cast<std::size_t>((sample.step - first) / span * columns);
    return column < columns ? column : columns - 1;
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
