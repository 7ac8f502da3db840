/*
 * Checks the recorded output of a session against the commands in its input, line by line. The
 * input is cut into lines and command words, and each command must be met by an answer of the
 * right shape; whether the reported values are true is not examined. A Checker walks the output
 * with a single cursor: first the start-up lines, then one answer per command, then the final
 * A_QUIT. The helpers outside the class only judge the text of a line, while the Checker's methods
 * move the cursor past what they accept. The first failure is kept and ends the check.
 */
#include "fuzz/answer_check.h"

#include <array>
#include <vector>

namespace fuzz {
namespace {

// ---- The driver's side: which lines are commands ----

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Folds ASCII letters only, so the result does not depend on the locale.
char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_word(std::string_view a, std::string_view b) {
  // Equal lengths are needed before the loop, which indexes both words with the same i.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The lines primer reads: split at line ends, the last one counted only when
// it holds something; the text of a line ends at its first NUL byte.
std::vector<std::string_view> input_lines(std::string_view input) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Empty lines inside the input are kept, so that an index in the result is also the line number:
  // "a\n\nb" gives three lines, "a\n" just one.
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    // Without a NUL byte find returns npos, and substr then keeps the whole line.
    line = line.substr(0, line.find('\0'));
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The command word as the reader takes it: after blanks, up to a blank, the
// end or a byte outside 7-bit ASCII.
std::string_view command_word(std::string_view line) {
  // "  C_INPUT a" gives "C_INPUT". A line whose first non-blank byte is outside ASCII gives an
  // empty word, which run treats like a blank line.
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  // The cast matters where char is signed: such bytes would be negative there and pass the
  // comparison with 0x80.
  while (end < line.size() && !is_blank(line[end]) && static_cast<unsigned char>(line[end]) < 0x80)
    ++end;
  return line.substr(start, end - start);
}

// Unknown stands for any word that is not in kWords; such a line still gets an answer, an error
// that repeats it.
enum class Command {
  Unknown,
  Eot,
  Stats,
  StateId,
  State,
  Quit,
  Inputs,
  Outputs,
  Input,
  GetInput,
  Output,
  IoKind,
  Channels,
  Coverage,
  Reset,
  Guide,
};

struct KnownWord {
  std::string_view name;
  Command command;
};

// Whole words are compared, so C_STATE and C_STATEID cannot be mistaken for each other and the
// order of the entries does not matter. The array size has to grow with the table.
constexpr std::array<KnownWord, 15> kWords = {{
    {"C_EOT", Command::Eot},
    {"C_STATS", Command::Stats},
    {"C_STATEID", Command::StateId},
    {"C_STATE", Command::State},
    {"C_QUIT", Command::Quit},
    {"C_INPUTS", Command::Inputs},
    {"C_OUTPUTS", Command::Outputs},
    {"C_INPUT", Command::Input},
    {"C_GETINPUT", Command::GetInput},
    {"C_OUTPUT", Command::Output},
    {"C_IOKIND", Command::IoKind},
    {"C_CHANNELS", Command::Channels},
    {"C_COVERAGE", Command::Coverage},
    {"C_RESET", Command::Reset},
    {"C_GUIDE", Command::Guide},
}};

Command command_of(std::string_view word) {
  for (const KnownWord& known : kWords)
    if (same_word(word, known.name)) return known.command;
  return Command::Unknown;
}

// ---- primer's side: the shapes of answer lines ----

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr shortens the count when text is shorter than prefix, so a short text simply compares
  // unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// The classes of the command reader's error lines.
bool is_command_error(std::string_view line) {
  // UnknownCommand is left out on purpose of this list's use: answer compares that error with the
  // full input line instead.
  for (std::string_view error_class :
       {"WrongValue", "Inconsistency", "ArgumentMissing", "ParseErrorEvent", "Illegal"}) {
    std::string head = "A_ERROR " + std::string(error_class) + ": ";
    if (starts_with(line, head)) return true;
  }
  return false;
}

bool is_channel_name(std::string_view name) {
  return name == "in" || name == "out";
}

// "event=" text "\tchannel=" name, and with_suspension "\tsuspension=" 0 or 1.
bool is_event_item(std::string_view item, bool with_suspension) {
  // In "event=a\tchannel=in" the tab is at 7; at 6 the event text would be empty. Searching from
  // the right lets the event text itself contain tabs or "channel=". The suspension item comes
  // last, so it is cut off before the channel is looked for.
  if (!starts_with(item, "event=")) return false;
  if (with_suspension) {
    std::size_t at = item.rfind("\tsuspension=");
    if (at == std::string_view::npos) return false;
    std::string_view flag = item.substr(at + 12);
    if (flag != "0" && flag != "1") return false;
    item = item.substr(0, at);
  }
  std::size_t at = item.rfind("\tchannel=");
  if (at == std::string_view::npos || at <= 6) return false;  // the event text is never empty
  return is_channel_name(item.substr(at + 9));
}

bool is_digits(std::string_view text) {
  // Refusing the empty text makes "/5" and "3/" fail in is_count.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "C/T" with T a number or "?".
bool is_count(std::string_view text) {
  // "3/10" and "3/?" pass. "?/3" fails because the count must be a number, and "3/4/5" fails
  // because "4/5" is not one.
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || !is_digits(text.substr(0, slash))) return false;
  std::string_view total = text.substr(slash + 1);
  return total == "?" || is_digits(total);
}

// "checks=C/T\tchecks_reachable=0|1\tcheck_pending=0|1" (C_COVERAGE with check).
bool is_check_items(std::string_view items) {
  if (!starts_with(items, "checks=")) return false;
  std::size_t tab = items.find('\t');
  if (tab == std::string_view::npos || !is_count(items.substr(7, tab - 7))) return false;
  items = items.substr(tab + 1);
  // Each round takes one key and its one-character flag off the front. A tab must follow the first
  // flag, and nothing may follow the second, which the final empty() test enforces.
  for (std::string_view key : {"checks_reachable=", "check_pending="}) {
    if (!starts_with(items, key) || items.size() < key.size() + 1) return false;
    const char flag = items[key.size()];
    if (flag != '0' && flag != '1') return false;
    items = items.substr(key.size() + 1);
    if (key == "checks_reachable=") {
      if (!starts_with(items, "\t")) return false;
      items = items.substr(1);
    }
  }
  return items.empty();
}

bool is_coverage_items_tail(std::string_view items) {
  // 12 is the length of "reachable=0\t", so the check items start right after it.
  return (starts_with(items, "reachable=0\t") || starts_with(items, "reachable=1\t")) &&
         is_check_items(items.substr(12));
}

// "states=C/T\ttransitions=C/T\treachable=0|1", the check items after a tab, and
// the share item after a tab.
bool is_coverage_items(std::string_view items) {
  if (!starts_with(items, "states=")) return false;
  std::size_t tab = items.find('\t');
  if (tab == std::string_view::npos || !is_count(items.substr(7, tab - 7))) return false;
  items = items.substr(tab + 1);
  if (!starts_with(items, "transitions=")) return false;
  tab = items.find('\t');
  if (tab == std::string_view::npos || !is_count(items.substr(12, tab - 12))) return false;
  items = items.substr(tab + 1);
  // With share=K/N: "\tshare_reachable=0|1" last.
  constexpr std::string_view kShare = "\tshare_reachable=";
  // The share item is last when present, so it is removed first; what remains then has the same
  // form with or without it.
  const std::size_t share = items.rfind(kShare);
  if (share != std::string_view::npos) {
    const std::string_view flag = items.substr(share + kShare.size());
    if (flag != "0" && flag != "1") return false;
    items = items.substr(0, share);
  }
  // "reachable=0" has 11 characters, so a tab at index 11 means that check items follow. A tab
  // with nothing after it falls through to the exact comparison and fails.
  if (items.size() > 12 && items[11] == '\t') return is_coverage_items_tail(items);
  return items == "reachable=0" || items == "reachable=1";
}

// Only the start of a detail line is checked; what follows "id=" may be anything.
bool is_coverage_detail_line(std::string_view line) {
  return starts_with(line, "A_COVERAGE_STATE\tid=") ||
         starts_with(line, "A_COVERAGE_TRANSITION\tid=");
}

// An input ("event=E\tchannel=in\tiokind=input") or observing
// ("channel=out\tiokind=output"), then "\treachable=0|1".
bool is_guide_line(std::string_view line) {
  if (!starts_with(line, "A_GUIDE\t")) return false;
  std::string_view items = line.substr(8);
  // The line is taken apart from its end: the flag first, then the kind, so that what is left is a
  // plain event item or the fixed text for observing.
  std::size_t at = items.rfind("\treachable=");
  if (at == std::string_view::npos) return false;
  std::string_view flag = items.substr(at + 11);
  if (flag != "0" && flag != "1") return false;
  items = items.substr(0, at);
  if (items == "channel=out\tiokind=output") return true;
  const std::string_view input_kind = "\tiokind=input";
  // The length test comes first because the subtraction would wrap around for a shorter text.
  if (items.size() < input_kind.size() ||
      items.substr(items.size() - input_kind.size()) != input_kind)
    return false;
  return is_event_item(items.substr(0, items.size() - input_kind.size()), false);
}

bool is_channel_line(std::string_view line) {
  return line == "A_CHANNEL\tchannel=in\tiokind=input" ||
         line == "A_CHANNEL\tchannel=out\tiokind=output";
}

// Good for one run: neither the cursor nor the result is ever reset. The lines are views into the
// caller's output, which must outlive the object.
class Checker {
 public:
  Checker(std::string_view output, std::string_view program) : program_(program) {
    std::size_t start = 0;
    while (start < output.size()) {
      std::size_t end = output.find('\n', start);
      if (end == std::string_view::npos) {
        // The unfinished last line is still stored, but the recorded failure makes run return at
        // once.
        fail("the output does not end with a line end");
        end = output.size();
      }
      lines_.push_back(output.substr(start, end - start));
      start = end + 1;
    }
  }

  SessionCheck run(std::string_view input);

 private:
  bool at_end() const { return next_ >= lines_.size(); }
  // At the end this is an empty view, so comparing it with an expected line fails without a
  // separate test. An empty output line looks the same, which is why the loops also ask at_end().
  std::string_view peek() const { return at_end() ? std::string_view() : lines_[next_]; }

  // Keeps the first problem only, and returns false so that a caller can report and leave in one
  // statement.
  bool fail(const std::string& why) {
    if (result_.ok) {
      result_.ok = false;
      result_.problem = why;
    }
    return false;
  }
  // Both positions are counted from 1 in the message, and at most 200 bytes of the offending line
  // are quoted.
  bool fail_at(std::size_t command_line, const std::string& why) {
    std::string where = "input line " + std::to_string(command_line + 1) + ", output line " +
                        std::to_string(next_ + 1) + ": ";
    std::string seen =
        at_end() ? "(end of output)" : "\"" + std::string(peek().substr(0, 200)) + "\"";
    return fail(where + why + ", got " + seen);
  }

  // Warnings and debug lines may come before any answer.
  void skip_diagnostics() {
    while (!at_end() && (starts_with(peek(), "A_WARNING ") || starts_with(peek(), "A_DEBUG "))) {
      if (starts_with(peek(), "A_WARNING ")) ++result_.warnings;
      ++next_;
    }
  }

  bool preamble();
  bool answer(std::size_t line_number, std::string_view line, Command command);
  bool field_answer(std::size_t line_number, std::string_view head, Command command);
  bool one_line(std::size_t line_number, bool matches, const char* expected);
  bool state_lines(std::size_t line_number, std::string_view head);
  bool coverage_lines(std::size_t line_number, std::string_view head);
  bool list(std::size_t line_number, std::string_view start, std::string_view end,
            bool (*is_item)(std::string_view));

  std::string_view program_;
  std::vector<std::string_view> lines_;
  // Index of the first output line not yet accepted; it only moves forward.
  std::size_t next_ = 0;
  SessionCheck result_;
};

// The start-up lines: the seed, gate-list warnings and the complaints about
// the options (a suspension event that does not parse, an unknown strategy).
// A usage line ends the run.
bool Checker::preamble() {
  std::string own_error = "A_ERROR " + std::string(program_) + ": ";
  // Complaints and diagnostics may alternate, so both are skipped until another kind of line
  // appears. That line is left in place for the first answer.
  for (;;) {
    skip_diagnostics();
    // Not a failure here: run still misses the answer or the A_QUIT and reports that.
    if (at_end()) return true;
    if (starts_with(peek(), "A_ERROR usage: ")) {
      ++next_;
      // After a usage line no command is answered and no A_QUIT is expected, so run stops there.
      result_.usage_error = true;
      if (!at_end()) return fail("output goes on after the usage line");
      return true;
    }
    if (!starts_with(peek(), own_error) &&
        !starts_with(peek(), "A_ERROR could not parse delta-event: "))
      return true;
    ++next_;
  }
}

bool event_line(std::string_view line) {
  return starts_with(line, "A_EVENT\t") && is_event_item(line.substr(8), false);
}

bool event_line_s(std::string_view line) {
  return starts_with(line, "A_EVENT\t") && is_event_item(line.substr(8), true);
}

// An empty list is accepted. A malformed item ends the loop and is then reported, because it is
// not the end line either.
bool Checker::list(std::size_t line_number, std::string_view start, std::string_view end,
                   bool (*is_item)(std::string_view)) {
  if (peek() != start) return fail_at(line_number, "expected " + std::string(start));
  ++next_;
  while (!at_end() && is_item(peek())) ++next_;
  if (peek() != end) return fail_at(line_number, "expected an item or " + std::string(end));
  ++next_;
  return true;
}

// One answer line, taken when it matches.
bool Checker::one_line(std::size_t line_number, bool matches, const char* expected) {
  if (!matches) return fail_at(line_number, expected);
  ++next_;
  return true;
}

bool Checker::state_lines(std::size_t line_number, std::string_view head) {
  if (head != "A_STATE_START") return fail_at(line_number, "expected A_STATE_START");
  ++next_;
  while (!at_end() && !starts_with(peek(), "A_")) ++next_;
  return one_line(line_number, peek() == "A_STATE_END", "expected A_STATE_END");
}

bool Checker::coverage_lines(std::size_t line_number, std::string_view head) {
  // The tab in the prefix keeps A_COVERAGE_START lines out of this one-line form; they open a
  // block with detail lines and an end line.
  if (starts_with(head, "A_COVERAGE\t") && is_coverage_items(head.substr(11))) {
    ++next_;
    return true;
  }
  if (!starts_with(head, "A_COVERAGE_START\t") || !is_coverage_items(head.substr(17)))
    return fail_at(line_number, "expected A_COVERAGE or A_COVERAGE_START");
  ++next_;
  while (!at_end() && is_coverage_detail_line(peek())) ++next_;
  return one_line(line_number, peek() == "A_COVERAGE_END", "expected A_COVERAGE_END");
}

bool Checker::answer(std::size_t line_number, std::string_view line, Command command) {
  skip_diagnostics();
  if (at_end()) return fail_at(line_number, "no answer");
  std::string_view head = peek();

  if (command == Command::Unknown) {
    // The error repeats the whole input line, not just its word: "foo bar" must give "A_ERROR
    // UnknownCommand: foo bar".
    std::string expected = "A_ERROR UnknownCommand: " + std::string(line);
    if (head != expected) return fail_at(line_number, "expected the UnknownCommand error");
    ++next_;
    ++result_.errors;
    return true;
  }
  // For the five commands named here an error line is not accepted as an answer. For the others it
  // is, and it counts both as an error and, in run, as an answer.
  bool takes_fields = command != Command::Eot && command != Command::Stats &&
                      command != Command::StateId && command != Command::State &&
                      command != Command::Reset;
  if (takes_fields && is_command_error(head)) {
    ++next_;
    ++result_.errors;
    return true;
  }
  return field_answer(line_number, head, command);
}

// The answer of a known command, its errors aside.
bool Checker::field_answer(std::size_t line_number, std::string_view head, Command command) {
  switch (command) {
    case Command::Eot:
      return one_line(line_number, head == "A_EOT_YES" || head == "A_EOT_NO", "expected A_EOT");
    case Command::Stats:
      return one_line(line_number, starts_with(head, "A_STATS\t #statesini "), "expected A_STATS");
    case Command::StateId:
      return one_line(line_number, starts_with(head, "A_STATEID super="), "expected A_STATEID");
    case Command::State:
      return state_lines(line_number, head);
    case Command::Inputs:
      return list(line_number, "A_INPUTS_START", "A_INPUTS_END", event_line);
    case Command::Outputs:
      return list(line_number, "A_OUTPUTS_START", "A_OUTPUTS_END", event_line_s);
    case Command::Channels:
      return list(line_number, "A_CHANNELS_START", "A_CHANNELS_END", is_channel_line);
    case Command::Input:
      return one_line(line_number,
                      head == "A_INPUT_ERROR" || (starts_with(head, "A_INPUT_OK\t") &&
                                                  is_event_item(head.substr(11), false)),
                      "expected A_INPUT_OK or A_INPUT_ERROR");
    case Command::GetInput:
      return one_line(line_number,
                      head == "A_GETINPUT_ERROR" || (starts_with(head, "A_GETINPUT_OK\t") &&
                                                     is_event_item(head.substr(14), false)),
                      "expected A_GETINPUT_OK or A_GETINPUT_ERROR");
    case Command::Output:
      return one_line(line_number,
                      head == "A_OUTPUT_ERROR" || (starts_with(head, "A_OUTPUT_OK\t") &&
                                                   is_event_item(head.substr(12), true)),
                      "expected A_OUTPUT_OK or A_OUTPUT_ERROR");
    case Command::IoKind:
      return one_line(line_number,
                      head == "A_IOKIND\tchannel=in\tiokind=input" ||
                          head == "A_IOKIND\tchannel=out\tiokind=output",
                      "expected A_IOKIND");
    case Command::Coverage:
      return coverage_lines(line_number, head);
    case Command::Reset:
      return one_line(line_number, head == "A_RESET", "expected A_RESET");
    case Command::Guide:
      return one_line(line_number, is_guide_line(head), "expected A_GUIDE");
    // Neither arrives here: run stops at Quit, and answer deals with Unknown itself.
    case Command::Quit:
    case Command::Unknown:
      break;
  }
  return fail_at(line_number, "no answer expected for this command");
}

SessionCheck Checker::run(std::string_view input) {
  // The constructor may already have found a failure, and that one is kept.
  if (!result_.ok) return result_;
  if (!preamble() || result_.usage_error) return result_;

  std::vector<std::string_view> lines = input_lines(input);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view word = command_word(lines[i]);
    if (word.empty()) continue;  // blank lines get no answer
    ++result_.commands;
    Command command = command_of(word);
    // Input after the quit command is ignored. The command is counted but has no answer of its
    // own, so commands is then one more than answers; the A_QUIT below is due with or without it.
    if (command == Command::Quit) {
      result_.quit_command = true;
      break;
    }
    if (!answer(i, lines[i], command)) return result_;
    ++result_.answers;
  }

  skip_diagnostics();
  // This also fails when the output has ended, since peek is then empty.
  if (peek() != "A_QUIT") {
    fail("output line " + std::to_string(next_ + 1) + ": expected the final A_QUIT");
    return result_;
  }
  ++next_;
  if (!at_end()) fail("output line " + std::to_string(next_ + 1) + ": output goes on after A_QUIT");
  return result_;
}

}  // namespace

SessionCheck check_session(std::string_view input, std::string_view output,
                           std::string_view program) {
  Checker checker(output, program);
  return checker.run(input);
}

}  // namespace fuzz
