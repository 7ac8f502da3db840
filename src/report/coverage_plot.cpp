/*
 * Turns coverage samples into SVG text by scaling steps and counts onto a fixed canvas. The
 * samples are thinned out first; the last step and, in count mode, the highest count then choose
 * the ticks, and the last tick on an axis becomes the end of its scale. Grid, labels and both
 * lines go through the same two mapping functions, so they stay aligned with each other.
 */
#include "report/coverage_plot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/format.h"
#include "report/sampling.h"

namespace report {
namespace {

// Sizes are in viewBox units. The margins leave a plot area of 686 by 226: 760 - 58 - 16 across
// and 280 - 14 - 40 down.
constexpr int kWidth = 760;
constexpr int kHeight = 280;
constexpr int kLeft = 58;  // room for the y labels
constexpr int kRight = 16;
constexpr int kTop = 14;
constexpr int kBottom = 40;  // room for the x labels and the axis name

std::string coordinate(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

}  // namespace

namespace {

// The smallest of 1, 2 or 5 times a power of ten that reaches max in at most 5 steps.
std::int64_t tick_step(std::int64_t max) {
  // The test below rounds max / step up without adding to max, which could overflow. For 950, a
  // step of 100 needs 10 steps and 200 needs 5, so 200 is returned. The loop has no bound of its
  // own, but even INT64_MAX ends it at 2e18, before unit can overflow.
  for (std::int64_t unit = 1;; unit *= 10) {
    for (const std::int64_t factor : {1, 2, 5}) {
      const std::int64_t step = factor * unit;
      if (max / step + (max % step != 0) <= 5) return step;
    }
  }
}

}  // namespace

// Counts up from 0 until max is reached: 950 gives 0, 200, 400, 600, 800, 1000. A max below 1 is
// treated as 1, so the last value is at least 1 and can serve as a divisor.
std::vector<std::int64_t> ticks(std::int64_t max) {
  if (max < 1) max = 1;
  const std::int64_t step = tick_step(max);
  std::vector<std::int64_t> values = {0};
  // The second test stops before the addition would overflow; for INT64_MAX the list ends at 8e18.
  while (values.back() < max && values.back() <= INT64_MAX - step)
    values.push_back(values.back() + step);
  return values;
}

// Exact multiples of the unit are printed without a decimal, others are rounded to one: 20000
// gives 20k, 12345 gives 12.3k.
std::string compact(std::int64_t value) {
  const auto scaled = [](std::int64_t v, std::int64_t unit, const char* suffix) {
    char buffer[32];
    if (v % unit == 0) {
      std::snprintf(buffer, sizeof buffer, "%lld%s", static_cast<long long>(v / unit), suffix);
    } else {
      std::snprintf(buffer, sizeof buffer, "%.1f%s", static_cast<double>(v) / unit, suffix);
    }
    return std::string(buffer);
  };
  if (value >= 1000000000 || value <= -1000000000) return scaled(value, 1000000000, "G");
  if (value >= 1000000 || value <= -1000000) return scaled(value, 1000000, "M");
  if (value >= 10000 || value <= -10000) return scaled(value, 1000, "k");
  // From 1000 to 9999 the short form is used only where one decimal holds the value exactly: 1500
  // becomes 1.5k, but 1550 stays 1550.
  if (value >= 1000 && value % 100 == 0) return scaled(value, 1000, "k");
  return std::to_string(value);
}

std::string coverage_plot(const Coverage& coverage) {
  if (coverage.samples.empty()) return "";
  const std::vector<CoverageSample> samples = thin_out(coverage.samples, kPlotColumns);
  // Both totals must be known and above zero, because the two lines share one y axis and each
  // count is divided by its total.
  const bool in_percent = coverage.total_states && coverage.total_transitions &&
                          *coverage.total_states > 0 && *coverage.total_transitions > 0;

  // Relies on the samples being in ascending order of step, so that the last one has the highest.
  const std::int64_t last_step = std::max<std::int64_t>(samples.back().step, 1);
  std::int64_t top_count = 1;
  for (const CoverageSample& sample : samples)
    top_count = std::max({top_count, sample.states, sample.transitions});
  const std::vector<std::int64_t> x_ticks = ticks(last_step);
  const std::vector<std::int64_t> y_ticks =
      in_percent ? std::vector<std::int64_t>{0, 25, 50, 75, 100} : ticks(top_count);
  const double x_max = static_cast<double>(x_ticks.back());
  const double y_max = static_cast<double>(y_ticks.back());

  const double plot_width = kWidth - kLeft - kRight;
  const double plot_height = kHeight - kTop - kBottom;
  // Steps below zero are held at the left edge. With x_max 1000, step 500 lands at 58 + 686 / 2 =
  // 401.
  const auto x_of = [&](double step) { return kLeft + plot_width * std::max(step, 0.0) / x_max; };
  // SVG's y grows downwards, hence 1 minus the share: 25 of 100 gives 14 + 226 * 0.75 = 183.5. The
  // clamp keeps a count above its total inside the plot.
  const auto y_of = [&](double value) {
    return kTop + plot_height * (1 - std::clamp(value / y_max, 0.0, 1.0));
  };
  // The total is dereferenced only in percent mode, where it is known to be set.
  const auto value_of = [&](std::int64_t count, const std::optional<std::int64_t>& total) {
    return in_percent ? 100.0 * static_cast<double>(count) / static_cast<double>(*total)
                      : static_cast<double>(count);
  };

  std::string svg =
      "<svg class=\"coverage-plot\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
      std::to_string(kWidth) + " " + std::to_string(kHeight) +
      "\" role=\"img\" aria-label=\"Coverage over steps\">\n";
  for (const std::int64_t tick : y_ticks) {
    const std::string y = coordinate(y_of(static_cast<double>(tick)));
    svg += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" + y + "\" x2=\"" +
           std::to_string(kWidth - kRight) + "\" y2=\"" + y + "\"/>\n";
    svg += "<text class=\"tick\" x=\"" + std::to_string(kLeft - 8) + "\" y=\"" + y +
           "\" dy=\"4\" text-anchor=\"end\">" + compact(tick) + (in_percent ? "%" : "") +
           "</text>\n";
  }
  for (const std::int64_t tick : x_ticks) {
    const std::string x = coordinate(x_of(static_cast<double>(tick)));
    svg += "<line class=\"tick-mark\" x1=\"" + x + "\" y1=\"" + std::to_string(kHeight - kBottom) +
           "\" x2=\"" + x + "\" y2=\"" + std::to_string(kHeight - kBottom + 5) + "\"/>\n";
    svg += "<text class=\"tick\" x=\"" + x + "\" y=\"" + std::to_string(kHeight - kBottom + 19) +
           "\" text-anchor=\"middle\">" + compact(tick) + "</text>\n";
  }
  svg += "<line class=\"axis\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" +
         std::to_string(kHeight - kBottom) + "\" x2=\"" + std::to_string(kWidth - kRight) +
         "\" y2=\"" + std::to_string(kHeight - kBottom) + "\"/>\n";
  svg += "<text class=\"axis-name\" x=\"" + std::to_string(kWidth - kRight) + "\" y=\"" +
         std::to_string(kHeight - 4) + "\" text-anchor=\"end\">steps</text>\n";

  const auto polyline = [&](const char* css_class, auto count_of,
                            const std::optional<std::int64_t>& total) {
    std::string points;
    for (const CoverageSample& sample : samples) {
      if (!points.empty()) points += ' ';
      points += coordinate(x_of(static_cast<double>(sample.step))) + "," +
                coordinate(y_of(value_of(count_of(sample), total)));
    }
    // A single sample still shows, as a dot.
    if (samples.size() == 1) points += " " + points;
    return "<polyline class=\"" + std::string(css_class) + "\" points=\"" + points + "\"/>\n";
  };
  // SVG paints in document order, so the two lines come last to lie over the grid and the axis.
  svg += polyline(
      "line states", [](const CoverageSample& s) { return s.states; }, coverage.total_states);
  svg += polyline(
      "line transitions", [](const CoverageSample& s) { return s.transitions; },
      coverage.total_transitions);
  svg += "</svg>\n";
  return svg;
}

}  // namespace report
