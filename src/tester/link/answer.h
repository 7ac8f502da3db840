// Lines that primer writes: answers to driver commands, and the diagnostic lines
// it may write between them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tester {

enum class LineKind {
  Answer,      // an answer (or a line of an answer block), e.g. "A_OUTPUT_OK\t..."
  Diagnostic,  // "A_WARNING ..." or "A_DEBUG ...": information only
  Error,       // "A_ERROR ...": primer refused a command or an option
  Other,       // any other text (messages of the model, echoed characters)
};

/// One line of primer's output, split into its tag and its tab-separated items.
struct PrimerLine {
  LineKind kind = LineKind::Other;
  std::string tag;  // "A_GETINPUT_OK", "A_WARNING", ...; empty for LineKind::Other
  // Items "key=value" in the order written. A value keeps every "=" after the
  // first one; a piece without a key (a tab inside an event text) is joined to
  // the value before it.
  std::vector<std::pair<std::string, std::string>> items;
  std::string message;  // the text after the tag of a diagnostic or error line
  std::string stray;    // text that stood on the line before the tag
  std::string text;     // the whole line as read

  /// The value of the first item with this key, or null.
  const std::string* item(std::string_view key) const;
};

/// Splits one line of primer's output (without its line end). primer may echo
/// stray characters of an event text before an answer; such text is moved to
/// `stray` and the line is classified by the tag that follows it.
PrimerLine parse_primer_line(std::string_view line);

}  // namespace tester
