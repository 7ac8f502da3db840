// The command line of primer: options only, "-s seed", "-i gates", "-o gates",
// "-d event", "-S strategy", read in the POSIX manner (options end at the first
// word that is not one, or after "--"). Besides them, "--model FILE" and the
// options that say how to read it (lts/model_file.h: "--hide GATES", ...),
// each written "--NAME VALUE" or "--NAME=VALUE" as a word of its own.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terms/terms.h"

/// The option values of one command line. A repeated option keeps its last value.
struct Options {
  int seed = 0;                      ///< -s; 0 lets the engine take the clock
  std::optional<std::string> istr;   ///< -i: comma-separated input gates
  std::optional<std::string> ostr;   ///< -o: comma-separated output gates
  std::optional<std::string> dstr;   ///< -d: suspension event of "out"
  std::optional<std::string> Sstr;   ///< -S: strategy name
  std::optional<std::string> model;  ///< --model: a model file to serve instead of the built-in one
  /// The options for reading it (name without "--", value), in command-line order.
  std::vector<std::pair<std::string, std::string>> model_options;
  int errflg = 0;           ///< unknown options and options without argument
  bool words_left = false;  ///< a word follows the options
};

/// Reads the options; every -s writes "A_DEBUG The seed given is %d" on out as
/// it is read. A long option without its value counts as an error and is
/// named on standard error.
Options read_options(int argc, char** argv, FILE* out);

/// The long options alone (--model and how to read it), read without a word
/// printed; the other fields keep their defaults.
Options read_long_options(int argc, char** argv);

/// The gates named in a comma-separated text, last name first. Blanks are kept,
/// empty names between commas are gates, a trailing comma adds nothing; no
/// text or the empty text gives the empty list.
ut_gates parse_gate_list(const char* text);
