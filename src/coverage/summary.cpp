#include "coverage/summary.h"

namespace coverage {

float coverage_percent(std::int64_t done, std::int64_t total) {
  // 0 of 0 would be NaN, printed as "-nan" or "nan" depending on the platform;
  // readers of the log expect a number, and nothing has been covered.
  if (total == 0) return 0.0f;
  return static_cast<float>(done * 100) / static_cast<float>(total);
}

void write_summary(std::FILE* out, std::int64_t total, std::int64_t done,
                   const std::string* block_name) {
  std::fprintf(out, "LOG COVERAGE total=%lld todo=%lld done=%lld percent=%f",
               static_cast<long long>(total), static_cast<long long>(total - done),
               static_cast<long long>(done), static_cast<double>(coverage_percent(done, total)));
  if (block_name != nullptr) {
    std::fputs(" id=", out);
    // Written by length: a name is whatever bytes the data file held.
    std::fwrite(block_name->data(), 1, block_name->size(), out);
  }
  std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace coverage
