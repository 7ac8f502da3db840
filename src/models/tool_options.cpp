#include "models/tool_options.h"

std::optional<std::string> ToolCommandLine::parse(const std::vector<std::string>& args) {
  std::vector<ToolOption> all = options_;
  for (std::string_view name : kModelFileOptionNames) all.push_back({0, name, true});
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      words_.insert(words_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      words_.push_back(arg);
      continue;
    }
    const bool long_form = arg[1] == '-';
    std::string_view name =
        long_form ? std::string_view(arg).substr(2) : std::string_view(arg).substr(1);
    std::optional<std::string> value;
    if (long_form && name.find('=') != std::string_view::npos) {
      value = std::string(name.substr(name.find('=') + 1));
      name = name.substr(0, name.find('='));
    }
    const ToolOption* option = nullptr;
    for (const ToolOption& candidate : all) {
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
      value = args[++i];
    }
    values_.emplace_back(option->long_name, value.value_or(""));
    for (std::string_view file_option : kModelFileOptionNames) {
      if (option->long_name != file_option) continue;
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

std::optional<int> ToolCommandLine::start(int argc, char** argv, std::string_view program,
                                          std::string_view usage, std::ostream& out,
                                          std::ostream& err) {
  std::optional<std::string> error = parse(std::vector<std::string>(argv + 1, argv + argc));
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
  if (text->empty() || (*text)[0] < '0' || (*text)[0] > '9') return std::nullopt;
  try {
    std::size_t used = 0;
    const uint64_t number = std::stoull(*text, &used);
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
