// primer as seen by a test whose implementation speaks the model's own
// symbols (--io symbols): the event of every command to primer is written as
// the model's event, and every event in primer's answers comes back as its
// symbol. The rest of the tester then works with the symbols the
// implementation reads and writes, and shows them as the model's author wrote
// them.
#pragma once

#include <deque>
#include <string>

#include "models/model_symbols.h"
#include "tester/link/line_link.h"

namespace tester {

class SymbolLink final : public LineLink {
 public:
  /// `inputs` and `outputs` are the test's gates (comma-separated): a symbol
  /// that the model has on both sides is an input in C_INPUT, an output in
  /// C_OUTPUT.
  SymbolLink(LineLink& primer, ModelSymbols symbols, std::string inputs = {},
             std::string outputs = {})
      : primer_(primer),
        symbols_(std::move(symbols)),
        inputs_(std::move(inputs)),
        outputs_(std::move(outputs)) {}

  /// A C_OUTPUT of a text that is no symbol of the model never reaches primer:
  /// it is answered here as primer answers a text that is no event.
  WriteStatus write_line(std::string_view line, int timeout_ms) override;
  ReadStatus read_line(std::string& line, int timeout_ms) override;
  std::size_t unread_input() override { return primer_.unread_input(); }
  std::optional<int> wait_for_end(int timeout_ms) override {
    return primer_.wait_for_end(timeout_ms);
  }

  const ModelSymbols& symbols() const { return symbols_; }

 private:
  LineLink& primer_;
  ModelSymbols symbols_;
  std::string inputs_, outputs_;
  std::deque<std::string> answers_;  // answers given here, read before primer's
};

/// The message with which the tester's answer to C_OUTPUT says that the
/// implementation wrote no symbol of the model.
inline constexpr std::string_view kNoSymbolMessage = "no output symbol of the model";

}  // namespace tester
