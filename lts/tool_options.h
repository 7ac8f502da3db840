// Command lines of the model tools (model-play, mutate): options "-x VALUE",
// "--name VALUE", "--name=VALUE" and flags "-x", "--name", in any order among
// the other words; "--" ends the options. The options of model files
// (lts/model_file.h: --hide, --quiet-outputs, --output-separator) are read
// by every tool the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lts/model_file.h"

struct ToolOption {
  char short_name;  // 0 for none
  std::string_view long_name;
  bool takes_value;
};

class ToolCommandLine {
 public:
  explicit ToolCommandLine(std::vector<ToolOption> options) : options_(std::move(options)) {}

  /// Reads the words after the program name; the reason when one is wrong.
  std::optional<std::string> parse(const std::vector<std::string>& args);

  /// The last value of an option (by its long name), if it was given.
  std::optional<std::string> value(std::string_view long_name) const;
  bool given(std::string_view long_name) const { return value(long_name).has_value(); }
  const std::vector<std::string>& words() const { return words_; }
  const ModelFileOptions& model_file_options() const { return model_file_options_; }

 private:
  std::vector<ToolOption> options_;
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> words_;
  ModelFileOptions model_file_options_;
};

/// The names of a comma-separated list, blanks around them dropped, empty ones
/// left out.
std::vector<std::string> gate_names(std::string_view list);
