// Where a coverage run takes its mode and its data file from: the environment
// variables COVERAGE and COVDATAFILE, overridden by the options "-s MODE" and
// "-d FILE".
#pragma once

#include <span>
#include <string>

namespace coverage {

struct Settings {
  std::string mode;       // the mode string; only its letters C, I and D matter
  std::string data_file;  // the data file name; empty when none was given
};

/// The settings from the environment values (null when a variable is unset)
/// and the arguments after the program name. "-s" and "-d" take the next
/// argument unchanged, even when it begins with a dash; a trailing "-s" or "-d"
/// has no effect, a repeated one overrides the earlier, anything else is ignored.
Settings read_settings(const char* env_mode, const char* env_data_file,
                       std::span<const char* const> args);

/// What the mode letters select. Each letter counts wherever it stands in the
/// mode string, and letters may be combined ("CI").
struct Mode {
  bool cumulative = false;   // C: write the table back to the data file at the end
  bool incremental = false;  // I: count every mark instead of reporting repeats
  bool disabled = false;     // D: do nothing at all, silently
};

/// The mode selected by a mode string; characters other than C, I, D are ignored.
Mode parse_mode(const std::string& mode);

}  // namespace coverage
