/*
 * Turns the text of a model file into a header and a list of numbered transitions, in one pass
 * that stops at the first fault and reports its line. LineSplitter hands out the lines, and a
 * LineCursor over each non-blank one reads its tokens. The header comes first, because its counts
 * bound the state numbers and the transitions that follow. Label texts go to the caller's intern
 * function, which returns their numbers.
 */
#include "models/aut_file.h"

#include <algorithm>
#include <limits>

#include "base/printable.h"

namespace {

constexpr std::string_view kHeaderForm = "'des (initial, transitions, states)'";
constexpr std::string_view kTransitionForm = "'(source, label, target)'";

// A carriage return counts as a blank, so lines ending in CR LF need no separate handling. The
// line feed is absent because LineSplitter removes it.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool is_blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), is_blank);
}

// Reads the tokens of one line. Every expect_ function either consumes what it
// names or records why it could not; after the first failure the others do
// nothing, so a line is read as a straight sequence of calls.
class LineCursor {
 public:
  explicit LineCursor(std::string_view line) : rest_(line) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  /// A fault in the layout of the line is shown with the layout expected.
  bool layout_fault() const { return layout_fault_; }

  // Only the first failure is kept, so the message names the leftmost fault. The message must not
  // be empty, because failed() tests for an empty one.
  void fail(std::string message, bool layout_fault = true) {
    if (failed()) return;
    error_ = std::move(message);
    layout_fault_ = layout_fault;
  }

  void skip_blanks() {
    while (!rest_.empty() && is_blank(rest_.front())) rest_.remove_prefix(1);
  }

  // The word is matched as a prefix, with no boundary after it: "des(0,1,2)" is accepted, while
  // "desk (0,1,2)" passes here and fails at the parenthesis.
  void expect_word(std::string_view word, std::string_view context) {
    skip_blanks();
    if (failed()) return;
    if (rest_.substr(0, word.size()) != word) {
      fail(std::string(context) + ": expected '" + std::string(word) + "', found " + found());
      return;
    }
    rest_.remove_prefix(word.size());
  }

  // Returns 0 on failure, which is also a valid number, so callers test failed() before they rely
  // on the result. Leading zeros are accepted; a sign is not, since only digits are read.
  uint32_t expect_number(std::string_view what, std::string_view context) {
    skip_blanks();
    if (failed()) return 0;
    std::size_t digits = 0;
    uint64_t value = 0;
    bool too_large = false;
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9') {
      // The value before this step is at most 4294967295, so ten times it plus 9 stays far inside
      // 64 bits however many digits follow.
      value = value * 10 + static_cast<uint64_t>(rest_[digits] - '0');
      if (value > std::numeric_limits<uint32_t>::max()) too_large = true;
      // Stop accumulating once too large, but keep the digits for the message.
      if (too_large) value = std::numeric_limits<uint32_t>::max();
      ++digits;
    }
    if (digits == 0) {
      fail(std::string(context) + ": expected the " + std::string(what) + " (a number), found " +
           found());
      return 0;
    }
    if (too_large) {
      fail(std::string(context) + ": the " + std::string(what) + " " +
           std::string(rest_.substr(0, digits)) + " is too large (at most 4294967295)");
      return 0;
    }
    rest_.remove_prefix(digits);
    return static_cast<uint32_t>(value);
  }

  // A quoted label runs to the next double quote; an unquoted one to the next
  // blank, comma, parenthesis or double quote.
  std::string_view expect_label() {
    skip_blanks();
    if (failed()) return {};
    if (!rest_.empty() && rest_.front() == '"') {
      std::size_t close = rest_.find('"', 1);
      if (close == std::string_view::npos) {
        fail("unterminated quoted label " + printable(rest_), false);
        return {};
      }
      // For "a b" with its quotes, close is 4 and the label is the three characters from position
      // 1. There are no escapes: a backslash does not protect a quote.
      std::string_view label = rest_.substr(1, close - 1);
      rest_.remove_prefix(close + 1);
      if (label.empty()) fail("empty label", false);
      return label;
    }
    std::size_t end = 0;
    // A blank ends an unquoted label, so G !1 without quotes gives the label G, and the comma
    // expected next fails at !1.
    while (end < rest_.size() && !is_blank(rest_[end]) && rest_[end] != ',' && rest_[end] != '(' &&
           rest_[end] != ')' && rest_[end] != '"') {
      ++end;
    }
    if (end == 0) {
      fail("expected a label, found " + found());
      return {};
    }
    std::string_view label = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return label;
  }

  void expect_end(std::string_view context) {
    skip_blanks();
    if (failed()) return;
    if (!rest_.empty()) fail("unexpected text after the " + std::string(context) + ": " + found());
  }

 private:
  std::string found() const { return rest_.empty() ? "the end of the line" : printable(rest_); }

  // A view into the caller's text, as are the labels handed out, so that text must outlive them.
  std::string_view rest_;
  std::string error_;
  bool layout_fault_ = false;
};

// Splits the text into lines, dropping the line ends; counts line numbers.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) : rest_(text) {}

  /// The next line, or nothing at the end of the text.
  std::optional<std::string_view> next() {
    // A line end that closes the text starts no further line: "a" and one line end give one line,
    // "a" and two give two.
    if (rest_.empty()) return std::nullopt;
    std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    ++number_;
    return line;
  }

  /// The number of the line last returned (0 before the first).
  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

std::string state_range(uint32_t state_count) {
  // Handled apart because 0 - 1 would wrap to 4294967295 in the range below.
  if (state_count == 0) return "the header declares no states";
  return "the header declares " + std::to_string(state_count) + " states (0 to " +
         std::to_string(state_count - 1) + ")";
}

std::optional<std::string> parse_header(std::string_view line, AutHeader& header) {
  LineCursor cursor(line);
  cursor.expect_word("des", "bad header");
  cursor.expect_word("(", "bad header");
  header.initial_state = cursor.expect_number("initial state", "bad header");
  cursor.expect_word(",", "bad header");
  header.transition_count = cursor.expect_number("number of transitions", "bad header");
  cursor.expect_word(",", "bad header");
  header.state_count = cursor.expect_number("number of states", "bad header");
  cursor.expect_word(")", "bad header");
  cursor.expect_end("header");
  // Tested before the ranges, because a number that could not be read is 0 and would cause a
  // misleading range message.
  if (cursor.failed())
    return cursor.error() + " (the header reads " + std::string(kHeaderForm) + ")";
  if (header.state_count > kAutMaxStates) {
    return "the header declares " + std::to_string(header.state_count) +
           " states; a model has at most " + std::to_string(kAutMaxStates);
  }
  // This also rejects a state count of 0, as no initial state lies below it, so an accepted header
  // has at least one state.
  if (header.initial_state >= header.state_count) {
    return "initial state " + std::to_string(header.initial_state) +
           " is out of range: " + state_range(header.state_count);
  }
  return std::nullopt;
}

std::optional<std::string> parse_transition(std::string_view line, const AutHeader& header,
                                            const AutLabelInterner& intern,
                                            AutTransition& transition) {
  LineCursor cursor(line);
  cursor.skip_blanks();
  cursor.expect_word("(", "bad transition");
  transition.source = cursor.expect_number("source state", "bad transition");
  cursor.expect_word(",", "bad transition");
  std::string_view label = cursor.expect_label();
  cursor.expect_word(",", "bad transition");
  transition.target = cursor.expect_number("target state", "bad transition");
  cursor.expect_word(")", "bad transition");
  cursor.expect_end("transition");
  if (cursor.failed() && !cursor.layout_fault()) return cursor.error();
  if (cursor.failed()) {
    return cursor.error() + " (a transition reads " + std::string(kTransitionForm) + ")";
  }
  for (auto [state, what] :
       {std::pair{transition.source, "source"}, {transition.target, "target"}}) {
    if (state >= header.state_count) {
      return std::string(what) + " state " + std::to_string(state) +
             " is out of range: " + state_range(header.state_count);
    }
  }
  std::string label_error;
  // The label is interned last, so a line refused for its layout or its states adds nothing to the
  // caller's labels.
  std::optional<uint32_t> number = intern(label, label_error);
  if (!number) return label_error;
  transition.label = *number;
  return std::nullopt;
}

}  // namespace

std::variant<AutFile, AutError> read_aut(std::string_view text, const AutLabelInterner& intern) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Without this the mark would stand before "des" and the header would not match.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  LineSplitter lines(text);
  AutFile file{};
  bool have_header = false;
  while (std::optional<std::string_view> line = lines.next()) {
    if (line->find('\0') != std::string_view::npos) {
      return AutError{lines.number(), "NUL byte in the line: this is not a text file"};
    }
    // Blank lines are skipped anywhere, but still count in the line numbers.
    if (is_blank_line(*line)) continue;
    if (!have_header) {
      if (std::optional<std::string> error = parse_header(*line, file.header)) {
        return AutError{lines.number(), *error};
      }
      have_header = true;
      // The declared count is only a hint: a lying header must not make the
      // reader reserve more than the text can hold (a transition takes at
      // least 8 bytes).
      file.transitions.reserve(
          std::min<std::size_t>(file.header.transition_count, text.size() / 8));
      continue;
    }
    // Tested before the line is parsed, so a surplus line is reported as such even when it is
    // malformed. With a declared count of 0, the first transition line ends here.
    if (file.transitions.size() == file.header.transition_count) {
      return AutError{lines.number(), "more transitions than the " +
                                          std::to_string(file.header.transition_count) +
                                          " declared in the header"};
    }
    AutTransition transition{};
    if (std::optional<std::string> error =
            parse_transition(*line, file.header, intern, transition)) {
      return AutError{lines.number(), *error};
    }
    file.transitions.push_back(transition);
  }
  if (!have_header) {
    return AutError{1, "empty file: expected the header " + std::string(kHeaderForm)};
  }
  // Only too few transitions can get this far, as a surplus has already returned.
  if (file.transitions.size() != file.header.transition_count) {
    return AutError{lines.number(), "the file ends after " +
                                        std::to_string(file.transitions.size()) +
                                        " transitions, but the header declares " +
                                        std::to_string(file.header.transition_count)};
  }
  return file;
}
