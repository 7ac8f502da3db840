/*
 * Sits between the client and primer's link and rewrites the event fields of the lines that pass.
 * Commands are split at tabs, their symbols replaced by the model's events and joined again;
 * answers go the other way, including transition labels. An output that cannot be put to primer is
 * answered from a local queue, which read_line empties before it turns to primer.
 */
#include "tester/link/symbol_link.h"

#include <vector>

#include "tester/link/primer_client.h"

namespace tester {
namespace {

// A line with n tabs gives n + 1 fields, empty ones included, so even an empty line has a first
// field and join_tabs restores the line exactly.
std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::string join_tabs(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += fields[i];
  }
  return line;
}

constexpr std::string_view kEventField = "event=";
constexpr std::string_view kLabelField = "label=";

}  // namespace

WriteStatus SymbolLink::write_line(std::string_view line, int timeout_ms) {
  std::vector<std::string> fields = split_tabs(line);
  for (std::string& field : fields) {
    if (field.rfind(kEventField, 0) != 0) continue;
    const std::string symbol = field.substr(kEventField.size());
    // The first field is the command, and it picks the gates by which a symbol found on both sides
    // is resolved.
    const std::string& gates = fields[0] == "C_OUTPUT" ? outputs_ : inputs_;
    if (std::optional<std::string> event = symbols_.event_of(symbol, gates)) {
      field = std::string(kEventField) + *event;
    } else if (fields[0] == "C_OUTPUT") {
      // Nothing is sent, yet the write counts as done: the client then reads this answer as if
      // primer had given it. An unknown symbol in another command goes on to primer unchanged.
      answers_.push_back("A_ERROR ParseErrorEvent: " + std::string(kNoSymbolMessage));
      return WriteStatus::Done;
    }
  }
  std::string translated = join_tabs(fields);
  // Measured after the translation, as the model's event may be longer than the symbol the client
  // checked.
  if (fields[0] == "C_OUTPUT" && translated.size() > kMaxCommandLength) {
    answers_.push_back("A_ERROR ParseErrorEvent: its event is too long for a command to primer");
    return WriteStatus::Done;
  }
  return primer_.write_line(translated, timeout_ms);
}

ReadStatus SymbolLink::read_line(std::string& line, int timeout_ms) {
  // These answers belong to commands that primer did not receive, so waiting for primer here would
  // end in a timeout.
  if (!answers_.empty()) {
    line = std::move(answers_.front());
    answers_.pop_front();
    return ReadStatus::Line;
  }
  const ReadStatus status = primer_.read_line(line, timeout_ms);
  // Only primer's answers begin with A_; other lines, such as messages of the model, pass
  // unchanged.
  if (status != ReadStatus::Line || line.rfind("A_", 0) != 0) return status;
  std::vector<std::string> fields = split_tabs(line);
  bool changed = false;
  for (std::string& field : fields) {
    for (std::string_view key : {kEventField, kLabelField}) {
      if (field.rfind(key, 0) != 0) continue;
      if (std::optional<std::string> symbol = symbols_.symbol_of(field.substr(key.size()))) {
        field = std::string(key) + *symbol;
        changed = true;
      }
    }
  }
  if (changed) line = join_tabs(fields);
  return status;
}

}  // namespace tester
