/*
 * Turns the argument words of a tool into option values, plain words and model file options.
 * ToolCommandLine::parse first lets settle_values put the words into a form the CLI11 parser reads
 * as wanted, then builds a parser from the option table, and at last copies the results into the
 * object's members. The lookups value, number and gates read only those members, so they tell
 * something only after parse has run. Values and words are appended, not replaced, so an object is
 * meant for one command line. A tool's main function can call start, which wraps parse with the
 * help, the check for one model file and the exit status.
 */
#include "models/tool_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <variant>

namespace {

// The pointer leads into the given vector, so it holds only while that vector is unchanged. Null
// means an unknown name, which settle_values leaves for the parser to deal with.
const ToolOption* find_long(const std::vector<ToolOption>& options, std::string_view name) {
  for (const ToolOption& option : options) {
    if (option.long_name == name) return &option;
  }
  return nullptr;
}

const ToolOption* find_short(const std::vector<ToolOption>& options, char name) {
  for (const ToolOption& option : options) {
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

// Two readings of these tools that the parser does not share, settled before
// it runs: "--NAME=" gives NAME an empty value (rather than taking the next
// word), and a flag given a value ("--verbose=yes") is a mistake. The words
// with "--NAME=" split, or the flag given a value.
std::variant<std::vector<std::string>, std::string> settle_values(
    const std::vector<ToolOption>& options, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // From "--" on the words are copied unread, so a later "-s" stays a plain word.
    if (arg == "--") {
      out.insert(out.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    out.push_back(arg);
    if (arg.size() < 2 || arg[0] != '-') continue;
    bool value_follows = false;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      // For "--seed=4" equals is 6, so the name is the 4 characters from offset 2, "seed". Without
      // "=" the count is huge and substr stops at the end of the word.
      const ToolOption* option = find_long(options, std::string_view(arg).substr(2, equals - 2));
      if (option == nullptr) continue;
      if (equals == std::string::npos) {
        value_follows = option->takes_value;
      } else if (!option->takes_value) {
        // The whole word goes back, so that parse can cut the name at "=" for its message and
        // still keep the word as written.
        return arg;
      } else if (equals + 1 == arg.size()) {
        // "--seed=" becomes the two words "--seed" and "". value_follows stays false, so the word
        // after it is not taken as the value.
        out.back().pop_back();
        out.emplace_back();
      }
    } else {
      // "-vs 3": flags, then perhaps one option whose value is the rest or the next word.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const ToolOption* option = find_short(options, arg[k]);
        if (option == nullptr || !option->takes_value) continue;
        // In "-vs" the flag v is passed over and s stands last (2 + 1 == 3), so the next word is
        // its value. In "-s3" the rest of the word is the value.
        value_follows = k + 1 == arg.size();
        break;
      }
    }
    // The value is copied without a look at it, so the "--" in "-s --" does not end the options
    // here.
    if (value_follows && i + 1 < args.size()) out.push_back(args[++i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> ToolCommandLine::parse(const std::vector<std::string>& args) {
  std::vector<ToolOption> all = options_;
  for (std::string_view name : kModelFileOptionNames) all.push_back({0, name, true});
  auto settled = settle_values(all, args);
  if (const std::string* flag = std::get_if<std::string>(&settled)) {
    bad_word_ = *flag;
    return "the option " + flag->substr(0, flag->find('=')) + " takes no value";
  }

  CLI::App app;
  app.set_help_flag();  // -h and --help are the tool's own, when it has them
  app.allow_extras();   // unknown options are named below, as the user wrote them
  // Sized before the loop because add_option keeps a reference to its element; a vector that grew
  // later would leave those references dangling.
  std::vector<std::vector<std::string>> given(all.size());
  std::vector<CLI::Option*> added;
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::string names = "--" + std::string(all[i].long_name);
    if (all[i].short_name != 0) names = std::string("-") + all[i].short_name + "," + names;
    if (all[i].takes_value) {
      // TakeAll keeps the values of repeated options, and without extra arguments each occurrence
      // takes one value, so "-s 3 m" leaves m among the words.
      added.push_back(app.add_option(names, given[i])
                          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                          ->allow_extra_args(false));
    } else {
      added.push_back(app.add_flag(names));
    }
  }
  std::vector<std::string> words;
  app.add_option("words", words);
  std::vector<std::string> reversed = std::get<std::vector<std::string>>(settled);
  // CLI11 takes a vector of arguments from its back, so the words must be handed over in reverse.
  std::reverse(reversed.begin(), reversed.end());
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // Only an option at the end can lack its value.
    bad_word_ = args.back();
    return "the option " + args.back() + " needs a value";
  } catch (const CLI::ParseError& error) {
    return std::string(error.what());
  }
  for (const std::string& extra : app.remaining()) {
    if (extra.size() >= 2 && extra[0] == '-' && extra != "--") {
      bad_word_ = extra;
      return "unknown option '" + extra + "'";
    }
  }
  words_.insert(words_.end(), words.begin(), words.end());

  // Values are stored option by option in table order, but those of one option keep their order on
  // the command line, which value relies on. A flag is stored with an empty value, so it counts as
  // given.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].takes_value) {
      if (added[i]->count() > 0) values_.emplace_back(all[i].long_name, "");
      continue;
    }
    for (const std::string& value : given[i]) {
      values_.emplace_back(all[i].long_name, value);
      for (std::string_view file_option : kModelFileOptionNames) {
        if (all[i].long_name != file_option) continue;
        if (auto error = apply_model_file_option(model_file_options_, file_option, value)) {
          return *error;
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> ToolCommandLine::value(std::string_view long_name) const {
  // The search runs backwards: after "-s 3 --seed=4" it meets "4" first.
  for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
    if (it->first == long_name) return it->second;
  }
  return std::nullopt;
}

std::optional<int> ToolCommandLine::start(int argc, char** argv, std::string_view program,
                                          std::string_view usage, std::ostream& out,
                                          std::ostream& err) {
  std::optional<std::string> error = parse(std::vector<std::string>(argv + 1, argv + argc));
  // Help is looked at before the words are counted, so "--help" works without a model file.
  if (!error && value("help")) {
    out << usage;
    return 0;
  }
  if (!error && words_.size() != 1) error = "name one model file";
  if (!error) return std::nullopt;
  err << program << ": " << *error << "\n" << usage;
  return 2;
}

std::optional<uint64_t> ToolCommandLine::number(std::string_view long_name,
                                                uint64_t fallback) const {
  std::optional<std::string> text = value(long_name);
  if (!text) return fallback;
  // std::stoull would skip leading blanks and take a sign, turning "-1" into a huge number, so the
  // first character must be a digit.
  if (text->empty() || (*text)[0] < '0' || (*text)[0] > '9') return std::nullopt;
  try {
    std::size_t used = 0;
    const uint64_t number = std::stoull(*text, &used);
    // For "12x" only 2 of 3 characters are used, so it is no number. A value too large for the
    // type throws and ends as no number too.
    if (used == text->size()) return number;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> ToolCommandLine::gates(
    ModelFormat format, std::string& error) const {
  std::optional<std::string> inputs = value("inputs");
  std::optional<std::string> outputs = value("outputs");
  if (format == ModelFormat::aut && (!inputs || !outputs)) {
    error = words_.at(0) +
            " is an LTS: name its input and output gates (--inputs GATES --outputs GATES)";
    return std::nullopt;
  }
  return std::pair{comma_list(inputs.value_or("In")), comma_list(outputs.value_or("Out"))};
}
