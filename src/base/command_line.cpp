/*
 * Splits a command line into options and other words, and converts and describes option values.
 * layout only looks up names in the CLI11 app and records positions and the first fault; parse
 * acts on that record, feeding the options to CLI11 and then collecting the remaining words.
 * Because layout comes first, a misspelt option is found before a callback has run. integer and
 * decimal are strict converters that refuse partly read text, and option_help formats usage lines.
 */
#include "base/command_line.h"

#include <algorithm>
#include <charconv>

namespace command_line {
namespace {

bool option_like(const std::string& word) {
  // A lone "-" is too short to be an option and counts as an ordinary word, while "-5" is looked
  // up as an option unless it stands as the value of one.
  return word.size() >= 2 && word[0] == '-' && word != "--";
}

bool takes_value(const CLI::Option& option) {
  return option.get_items_expected_max() > 0;
}

}  // namespace

Layout layout(const CLI::App& app, const std::vector<std::string>& args, bool options_first) {
  Layout found;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (!option_like(word)) {
      if (options_first) break;
      found.free_words.push_back(i);
      continue;
    }
    // "--name=value" names the option before "="; "-x" is one letter alone.
    const bool long_form = word.rfind("--", 0) == 0;
    const std::size_t equals = long_form ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    // A single-dash word longer than two characters is not looked up at all, so "-vo" is reported
    // as unknown even where -v and -o exist.
    const CLI::Option* option =
        long_form || word.size() == 2 ? app.get_option_no_throw(name) : nullptr;
    Layout::Use use{i, 1, option};
    std::optional<Fault> fault;
    if (option == nullptr) {
      fault = Fault{Fault::Kind::unknown_option, word, "unknown option '" + word + "'"};
    } else if (!takes_value(*option)) {
      if (equals != std::string::npos)
        fault = Fault{Fault::Kind::flag_with_value, name, "the option " + name + " takes no value"};
    } else if (equals == std::string::npos) {
      if (i + 1 < args.size()) {
        use.words = 2;
      } else {
        fault = Fault{Fault::Kind::missing_value, name,
                      "the option " + name + " needs a value (" + option->get_type_name() + ")"};
      }
    }
    // Later faults are dropped but the scan goes on, so uses and end still describe the whole
    // line.
    if (fault && !found.fault) found.fault = std::move(fault);
    found.uses.push_back(use);
    // Steps over a value in the next word, so that in "-o -s" the "-s" is not taken for an option.
    // The loop's own increment accounts for the option's word.
    i += use.words - 1;
  }
  found.end = std::min(i, args.size());
  return found;
}

std::optional<Fault> parse(CLI::App& app, const std::vector<std::string>& args, bool options_first,
                           std::vector<std::string>& words) {
  const Layout found = layout(app, args, options_first);
  if (found.fault) return found.fault;
  // CLI11 reads the words from the back. Each option is given as its name and
  // value apart, so that "--name=" keeps its empty value.
  std::vector<std::string> given;
  for (const Layout::Use& use : found.uses) {
    const std::string& word = args[use.word];
    const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    given.push_back(word.substr(0, equals));
    if (equals != std::string::npos) given.push_back(word.substr(equals + 1));
    if (use.words == 2) given.push_back(args[use.word + 1]);
  }
  std::reverse(given.begin(), given.end());
  try {
    app.parse(given);
  } catch (const BadValue& refused) {
    // Options before the refused one have already run their callbacks, but `words` is untouched,
    // since it is filled only after a successful parse.
    return Fault{Fault::Kind::bad_value, "", refused.what()};
  } catch (const CLI::ParseError& error) {
    return Fault{Fault::Kind::bad_value, "", error.what()};
  }
  for (std::size_t index : found.free_words) words.push_back(args[index]);
  // From "--", or with options_first from the first word that is no option,
  // the words are no options.
  std::size_t rest = found.end;
  // Drops one "--" only: "-v -- -o --" leaves the words "-o" and "--".
  if (rest < args.size() && args[rest] == "--") ++rest;
  words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(rest), args.end());
  return std::nullopt;
}

std::optional<std::int64_t> integer(std::string_view text, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  // from_chars takes no leading blank or plus sign and reports overflow as an error. Comparing
  // `end` with the end of the text refuses trailing characters, as in "1x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<double> decimal(std::string_view text, double low, double high) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(value >= low && value <= high)) return std::nullopt;
  return value;
}

std::string option_help(char short_name, std::string_view long_name, std::string_view value_name,
                        std::string_view help) {
  constexpr std::size_t kHelpColumn = 27;
  constexpr std::size_t kWidth = 80;
  std::string line =
      short_name != '\0' ? "  -" + std::string(1, short_name) + ", --" : std::string("      --");
  line += std::string(long_name);
  if (!value_name.empty()) line += " " + std::string(value_name);
  std::string text;
  while (!help.empty()) {
    // Pads to the help column, or by one blank when the name already reaches it. On later rounds
    // `line` is empty, so this makes the 27 blanks of a continuation line.
    line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
    std::size_t take = help.size();
    if (line.size() + take > kWidth) {
      // With 27 columns used, the blank may be at index 53 at most, which leaves up to 53
      // characters of help before it. A first word longer than that is kept whole and runs past
      // column 80.
      take = help.rfind(' ', kWidth - line.size());
      if (take == std::string_view::npos) take = help.find(' ');
      if (take == std::string_view::npos) take = help.size();
    }
    text += line + std::string(help.substr(0, take)) + "\n";
    help.remove_prefix(take);
    if (!help.empty() && help.front() == ' ') help.remove_prefix(1);
    line.clear();
  }
  return text;
}

}  // namespace command_line
