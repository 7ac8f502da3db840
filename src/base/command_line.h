// Command lines read with CLI11 the way the tester and its subcommands read
// them: "-x VALUE", "--name VALUE" and "--name=VALUE" (empty after "="), flags
// "-x" and "--name"; one option a word; "--" ends the options. A value is the
// next word whatever it looks like ("-o -s" gives -o the value "-s").
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace command_line {

/// Thrown by an option's callback (given ->trigger_on_parse(), so that values
/// are read in the order of the command line) for a value it refuses: the
/// message says why.
struct BadValue : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// What is wrong with a command line, the first fault in it.
struct Fault {
  enum class Kind { unknown_option, missing_value, flag_with_value, bad_value };
  Kind kind;
  std::string option;   // the option as written ("-ni", "--verbose", "--seed")
  std::string message;  // "unknown option '-ni'", "the option -i needs a value (GATES)"
};

/// The place of each option in the words, found with the options of a CLI11
/// app.
struct Layout {
  struct Use {
    std::size_t word;           // the option's word
    std::size_t words;          // 1, or 2 when its value is the next word
    const CLI::Option* option;  // none for an unknown option
  };
  std::vector<Use> uses;
  std::vector<std::size_t> free_words;  // the words that are no option, before `end`
  std::size_t end = 0;                  // where the options end: at "--" or past the last word
  std::optional<Fault> fault;           // the first one
};

/// Where are the options of `app` among `args`. With `options_first`, the
/// first word that is no option ends the options (it and the words after it
/// belong to something else, such as a command to run); without, such words
/// may stand between options.
Layout layout(const CLI::App& app, const std::vector<std::string>& args, bool options_first);

/// Reads `args` into `app`: checks the layout, then lets CLI11 give each
/// option its values (running the callbacks, which may throw BadValue). The
/// words that are no option, and with `options_first` all words from the first
/// of them (a first "--" left out), go to `words`. Returns the first fault.
std::optional<Fault> parse(CLI::App& app, const std::vector<std::string>& args, bool options_first,
                           std::vector<std::string>& words);

/// A whole decimal number (a sign allowed) from `low` to `high`; nothing for
/// any other text.
std::optional<std::int64_t> integer(std::string_view text, std::int64_t low, std::int64_t high);

/// A plain decimal number such as 12, 99.5 or .5 (no exponent) from `low` to
/// `high`; nothing for any other text.
std::optional<double> decimal(std::string_view text, double low, double high);

/// The lines of one option in a usage text: "  -x, --name VALUE" (or
/// "      --name VALUE"), the help from column 27, wrapped at blanks to 80
/// columns.
std::string option_help(char short_name, std::string_view long_name, std::string_view value_name,
                        std::string_view help);

}  // namespace command_line
