// Numbers, durations, rates and shares in the words the report uses, the same on
// the page, in the JUnit file and on the progress line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace report {

/// 1234567 as "1,234,567".
std::string thousands(std::int64_t value);

/// A duration for people: "0.42 s", "12.3 s", "3m 05s", "2h 03m".
std::string duration(double seconds);

/// A rate per second with about three significant digits: "4,210", "12.5", "0.31";
/// "0" for nothing, "–" when it cannot be computed (no time has passed).
std::string rate(double count, double seconds);

/// The share part/whole in percent with one decimal, rounded down so that
/// nothing short of all reads "100.0%"; a share above nothing but below 0.1%
/// reads "<0.1%". Empty when the whole is 0.
std::string percent(std::int64_t part, std::int64_t whole);

/// "covered/total (p%)", or just "covered" when the total is unknown.
std::string coverage_text(std::int64_t covered, std::optional<std::int64_t> total);

/// Seconds with at most three decimals and no exponent: "0.012", "1234.5".
std::string decimal_seconds(double seconds);

}  // namespace report
