// Command lines of the model tools (model-play, mutate, aut2model): options
// "-x VALUE", "-xVALUE", "--name VALUE", "--name=VALUE" and flags "-x",
// "--name" (several in one word: "-vx VALUE"), in any order among the other
// words; "--" ends the options. The last value of an option counts. The options of model files
// (lts/model_file.h: --hide, --quiet-outputs, --output-separator) are read
// by every tool the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_file.h"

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
  /// After a failed parse: the word that is no option, or one that lacks its
  /// value or has one it must not have; empty when a value was wrong.
  const std::string& bad_word() const { return bad_word_; }

  /// What every tool does first: reads its command line, which must name one
  /// model file. Nothing when the tool goes on; else the exit status, after
  /// the help on out (-h, --help: 0) or the fault and the usage on err (2).
  std::optional<int> start(int argc, char** argv, std::string_view program, std::string_view usage,
                           std::ostream& out, std::ostream& err);

  /// The option's value as a number, or the fallback when not given; nothing
  /// when it is no number.
  std::optional<uint64_t> number(std::string_view long_name, uint64_t fallback) const;

  /// The gates of a model given with --inputs and --outputs; a DOT Mealy
  /// machine has In and Out unless they are given. Nothing (and the reason)
  /// for an LTS without both.
  std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> gates(
      ModelFormat format, std::string& error) const;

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
  std::string bad_word_;
};
