// coverage: tallies coverage marks read from standard input against the blocks
// of a data file. See coverage.h.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "coverage/coverage.h"

int main(int argc, char** argv) {
  // argv[0] is the program name; a program started with no argv at all has none.
  const std::span<const char* const> args =
      argc > 0 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  const coverage::Settings settings =
      coverage::read_settings(std::getenv("COVERAGE"), std::getenv("COVDATAFILE"), args);
  return coverage::run_coverage(settings, stdin, stdout, stderr);
}
