#include "coverage/summary.h"

#include <cstdio>

namespace coverage {

float coverage_percent(std::int64_t done, std::int64_t total) {
  // 0 of 0 would be NaN, printed as "-nan" or "nan" depending on the platform;
  // readers of the log expect a number, and nothing has been covered.
  if (total == 0) return 0.0f;
  return static_cast<float>(done * 100) / static_cast<float>(total);
}

std::string summary_line(std::int64_t total, std::int64_t done, const std::string* block_name) {
  char head[160];
  const int length = std::snprintf(
      head, sizeof head, "LOG COVERAGE total=%lld todo=%lld done=%lld percent=%f",
      static_cast<long long>(total), static_cast<long long>(total - done),
      static_cast<long long>(done), static_cast<double>(coverage_percent(done, total)));
  std::string line(head, static_cast<std::size_t>(length));
  if (block_name != nullptr) {
    line += " id=";
    line += *block_name;
  }
  line += '\n';
  return line;
}

}  // namespace coverage
