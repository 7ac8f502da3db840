/*
 * Turns counts, times and shares into short text, keeping no state between calls. Durations and
 * percentages are cut, not rounded, so they never show more than was reached; rate and
 * decimal_seconds round to the nearest digit. coverage_text joins thousands and percent, and rate
 * hands values from 100 up to thousands.
 */
#include "base/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

std::string thousands(std::int64_t value) {
  const bool negative = value < 0;
  // Digits of the magnitude, taken without negating (which overflows for the least value).
  std::string digits;
  // The body runs before the test, so 0 still yields one digit.
  do {
    const int digit = static_cast<int>(value % 10);
    // The remainder of a negative value is zero or negative: -1234 % 10 is -4, stored as '4'.
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    value /= 10;
  } while (value != 0);
  std::string out = negative ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets one with 6 left and
    // one with 3 left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string duration(double seconds) {
  // Nothing, NaN and infinity read as no time; anything beyond 30,000 years as
  // that much (so the conversions below stay in range).
  if (!(seconds >= 0) || std::isinf(seconds)) seconds = 0;
  seconds = std::min(seconds, 1e12);
  char buffer[64];
  if (seconds < 10) {
    // Cut before printing, since the format itself would round 9.999 up to "10.00 s".
    std::snprintf(buffer, sizeof buffer, "%.2f s", std::floor(seconds * 100) / 100);
  } else if (seconds < 60) {
    std::snprintf(buffer, sizeof buffer, "%.1f s", std::floor(seconds * 10) / 10);
  } else if (seconds < 3600) {
    const auto whole = static_cast<long long>(seconds);
    std::snprintf(buffer, sizeof buffer, "%lldm %02llds", whole / 60, whole % 60);
  } else {
    const double hours = std::floor(seconds / 3600);
    // For 7385 s, 2 hours leave 185 s, which gives 3 whole minutes: "2h 03m".
    const auto minutes = static_cast<long long>((seconds - hours * 3600) / 60);
    std::snprintf(buffer, sizeof buffer, "%.0fh %02lldm", hours, minutes);
  }
  return buffer;
}

std::string rate(double count, double seconds) {
  // Written as a negation so that NaN ends here too.
  if (!(seconds > 0)) return "–";
  const double per_second = count / seconds;
  if (!(per_second > 0)) return "0";
  if (per_second >= 100) return thousands(std::llround(per_second));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, per_second >= 10 ? "%.1f" : "%.2f", per_second);
  return buffer;
}

std::string percent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "";
  if (part <= 0) return "0.0%";
  if (part >= whole) return "100.0%";
  // Tenths of a percent, rounded down, in integers so that no rounding of a
  // double can make 99.96% read 100.0%.
  const auto tenths = static_cast<std::int64_t>(static_cast<long double>(part) * 1000 / whole);
  // 1 of 3000 comes to 0 tenths, yet "0.0%" would read as nothing at all.
  if (tenths == 0) return "<0.1%";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string coverage_text(std::int64_t covered, std::optional<std::int64_t> total) {
  if (!total) return thousands(covered);
  std::string text = thousands(covered) + "/" + thousands(*total);
  const std::string share = percent(covered, *total);
  if (!share.empty()) text += " (" + share + ")";
  return text;
}

std::string decimal_seconds(double seconds) {
  if (!(seconds >= 0) || std::isinf(seconds)) seconds = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  // The point stops the removal of zeros, so "100.000" ends as "100" and not as "1".
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace report
