/*
 * Sorts the words of a command line into option values, plain words and model file settings, and
 * stops at the first mistake with its reason. parse only adds to these three stores, so a second
 * call on the same object would build on the first.
 */
#include "lts/tool_options.h"

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> ToolCommandLine::parse(const std::vector<std::string>& args) {
  std::vector<ToolOption> all = options_;
  for (std::string_view name : kModelFileOptionNames) all.push_back({0, name, true});
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      words_.insert(words_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    // An empty word and a lone "-" count as plain words.
    if (arg.size() < 2 || arg[0] != '-') {
      words_.push_back(arg);
      continue;
    }
    const bool long_form = arg[1] == '-';
    std::string_view name =
        long_form ? std::string_view(arg).substr(2) : std::string_view(arg).substr(1);
    // Only the first '=' splits, so "--hide=a=b" has the value "a=b", and "--seed=" has an empty
    // value that still counts as given.
    std::optional<std::string> value;
    if (long_form && name.find('=') != std::string_view::npos) {
      value = std::string(name.substr(name.find('=') + 1));
      name = name.substr(0, name.find('='));
    }
    const ToolOption* option = nullptr;
    for (const ToolOption& candidate : all) {
      // A short option must be a single letter: "-s3" has the name "s3" and is unknown.
      if (long_form ? candidate.long_name == name
                    : name.size() == 1 && candidate.short_name == name[0]) {
        option = &candidate;
      }
    }
    if (option == nullptr) return "unknown option '" + arg + "'";
    if (!option->takes_value && value)
      return "the option --" + std::string(name) + " takes no value";
    if (option->takes_value && !value) {
      if (i + 1 == args.size()) return "the option " + arg + " needs a value";
      // The next word is taken whatever it looks like, so "-s -v" gives s the value "-v".
      value = args[++i];
    }
    // A flag is stored with an empty text, which is enough for given() to find it.
    values_.emplace_back(option->long_name, value.value_or(""));
    for (std::string_view file_option : kModelFileOptionNames) {
      if (option->long_name != file_option) continue;
      // The value is present here, because the model file options were all added as taking one.
      if (auto error = apply_model_file_option(model_file_options_, file_option, *value)) {
        return *error;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> ToolCommandLine::value(std::string_view long_name) const {
  for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
    if (it->first == long_name) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> gate_names(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view name = trim(list.substr(0, comma));
    // The last piece has no comma after it, so the whole rest is removed and the loop ends.
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}
