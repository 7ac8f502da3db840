// The implementation as a program that speaks lines: it reads one input per
// line and writes the outputs of that step one per line, then a quiescence
// line ("Delta"); it announces quiescence once it has started, and again
// after each reset line. Each query starts from the initial state: after a
// reset line when one is given, else in a fresh process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "learn/learn.h"
#include "process/process.h"

namespace learn {

/// How symbols travel on the lines: as they are, or as the event texts of a
/// DOT Mealy machine ("In !scan_req" in, "Out !BTLE !BTLE_DATA" out), which
/// model-play speaks.
enum class LineCoding { symbols, events };

/// The line that carries an input symbol.
std::string input_line(LineCoding coding, const std::string& symbol);
/// The output symbol a line carries; none when the line carries none.
std::optional<std::string> output_symbol(LineCoding coding, const std::string& line);

struct ProcessSettings {
  std::vector<std::string> command;
  std::optional<std::string> reset_line;
  std::string quiescence = "Delta";
  LineCoding coding = LineCoding::symbols;
  /// How long the implementation may take for one line.
  int timeout_ms = 10000;
};

class ProcessSystem : public SystemUnderLearning {
 public:
  ProcessSystem(ProcessSettings settings, std::vector<std::string> input_symbols,
                OutputTable& outputs);
  ~ProcessSystem() override;
  Word query(const Word& inputs) override;
  uint64_t resets() const override { return resets_; }

 private:
  void start();
  void stop();
  void send(const std::string& text, const std::string& context);
  // The output symbols before the next quiescence line.
  std::vector<std::string> read_step(const std::string& context);
  [[noreturn]] void ended(const std::string& context);

  ProcessSettings settings_;
  std::vector<std::string> input_lines_;
  OutputTable& outputs_;
  std::unique_ptr<process::Child> child_;
  std::unique_ptr<process::LineReader> reader_;
  bool used_ = false;
  uint64_t resets_ = 0;
};

}  // namespace learn
