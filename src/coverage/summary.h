// The one-line coverage summary:
//   "LOG COVERAGE total=T todo=U done=D percent=P[ id=NAME]\n"
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace coverage {

/// done * 100 / total in single precision (both operands converted to float
/// first), which is why 1 of 3 reads 33.333332. An empty table reads 0.
float coverage_percent(std::int64_t done, std::int64_t total);

/// Writes the summary line with its line end to out, with " id=" and the name
/// only when a block is given, and flushes out so that a reader sees each line
/// as it is made.
void write_summary(std::FILE* out, std::int64_t total, std::int64_t done,
                   const std::string* block_name);

}  // namespace coverage
