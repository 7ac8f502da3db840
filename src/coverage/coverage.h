// The coverage filter: it loads a table of named blocks with hit counts from a
// data file, tallies the block names ("marks") read from its input, prints a
// "LOG COVERAGE" summary line after loading and after each mark it reports, and
// in cumulative mode writes the table back at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "coverage/block_table.h"
#include "coverage/settings.h"

namespace coverage {

/// Exit status when the data file cannot be loaded (-1 as the C library sees it).
inline constexpr int kExitNotLoaded = 255;
/// Exit status when the table cannot be written back; the old file is kept.
inline constexpr int kExitNotWritten = 1;

/// The state of one run.
struct Coverage {
  Mode mode;
  std::string data_file;
  BlockTable table;
  std::int64_t done = 0;            // blocks whose count is above 0
  std::vector<std::int64_t> marks;  // the marks tallied this run, by block
  std::string not_loaded;           // why the data file was refused, when it was
  bool cut_short = false;           // the data file's last line has no line end
  std::FILE* out = stdout;
};

/// Takes the mode and data file name from the settings and, unless the mode is
/// D, loads the data file and prints the first summary. False when the data
/// file cannot be read, with the reason in not_loaded when it is anything but
/// a regular file (which is refused unread); reporting that is the caller's.
bool init_coverage(Coverage& coverage, const Settings& settings);

/// Tallies one mark. The first mark of a block covers it and is reported; a
/// repeated mark is counted in mode I and reported again otherwise. A name that
/// is in no block changes nothing and prints nothing. Nothing at all in mode D.
void MarkCov(Coverage& coverage, const std::string& name);

/// Writes one summary line, naming the block at the position if one is given,
/// and flushes it.
void print_coverage(const Coverage& coverage, std::optional<std::size_t> block);

/// In mode C (without D) writes the table back to the data file: same names in
/// the same order, the new counts. The marks of this run are applied to the
/// table the file holds at that moment, so that runs sharing the file lose no
/// counts: a block first covered here is set to 1 if it is still 0 there, and
/// in mode I each mark adds one. The reason on failure, when the old file is
/// still intact.
std::optional<std::string> done_coverage(const Coverage& coverage);

/// The whole program: loads, tallies every mark read from in until it ends, and
/// writes back, with summaries on out and failures on err. Returns the exit status.
int run_coverage(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace coverage
