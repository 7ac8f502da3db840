#include "models/event_label.h"

#include <vector>

#include "base/printable.h"
#include "events/unparse.h"
#include "expr/expr.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_alnum(char c) {
  return is_letter(c) || (c >= '0' && c <= '9');
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The event notation skips some characters without a word (quotes, '$', '|',
// bytes above 0x7F, an underscore outside a name), so "G !$x" would silently
// mean "G !x". Such a label is refused instead: the user sees that the model
// would not say what the file says.
std::optional<std::string> find_ignored_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return std::string("a byte above 0x7F (only ASCII is read)");
    switch (c) {
      case '"':
      case '$':
      case '\'':
      case '`':
      case '|':
        return "the character '" + std::string(1, static_cast<char>(c)) + "'";
      case '_': {
        std::size_t end = text.find_first_not_of('_', i);
        bool inside_name =
            i > 0 && is_alnum(text[i - 1]) && end != std::string_view::npos && is_alnum(text[end]);
        if (!inside_name) return std::string("an underscore that is not inside a name");
        i = end - 1;
        break;
      }
      default:
        break;
    }
  }
  return std::nullopt;
}

// The printer of primer's answer text takes a plain function, so the pieces
// are gathered through this pointer while one text is written.
std::string* canonical_out = nullptr;

void append_piece(const char* piece, uview /*view*/) {
  *canonical_out += piece;
}

// The text primer itself writes for the event: "G ! v ! f( x, y )". Written in
// one canonical form, labels that mean the same event share one table entry,
// and the text the engine parses at run time holds nothing but the event.
std::string canonical_text(ut_event event) {
  std::string out;
  canonical_out = &out;
  unparse_ut_event(event, append_piece, base_view);
  canonical_out = nullptr;
  return out;
}

std::string not_an_event(std::string_view label, std::string_view why) {
  return "label " + printable(label) + " is not an event: " + std::string(why);
}

// Whether the last parse failed on the nesting limit of the event notation.
bool last_parse_too_deep() {
  return std::string_view(event_parse_error()).rfind("parser stack overflow", 0) == 0;
}

std::string nested_too_deeply(std::string_view label, std::string_view why) {
  return "label nested too deeply: " + printable(label) + " " + std::string(why);
}

ut_event parse(std::string_view text) {
  return parse_event(std::string(text).c_str());
}

// Splits "G(v1, v2)" into the gate and the argument texts; nothing when the
// text is not a name followed by one parenthesised list that ends the label.
struct FunctionForm {
  std::string_view gate;
  std::vector<std::string_view> arguments;
};

std::optional<FunctionForm> split_function_form(std::string_view text) {
  std::size_t open = text.find('(');
  if (open == std::string_view::npos || text.back() != ')') return std::nullopt;
  FunctionForm form{trim(text.substr(0, open)), {}};
  if (!is_identifier(form.gate)) return std::nullopt;
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      if (--depth == 0 && i + 1 != text.size()) return std::nullopt;
    } else if (text[i] == ',' && depth == 1) {
      form.arguments.push_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (depth != 0) return std::nullopt;
  form.arguments.push_back(trim(text.substr(start, text.size() - 1 - start)));
  if (form.arguments.size() == 1 && form.arguments[0].empty()) form.arguments.clear();
  return form;
}

// "G(v1, v2)" as the event "G !v1 !v2", each argument a single value.
ut_event parse_function_form(std::string_view label, const FunctionForm& form, std::string& error) {
  std::string text(form.gate);
  for (std::string_view argument : form.arguments) {
    if (argument.empty()) {
      error = not_an_event(label, "empty argument");
      return nullptr;
    }
    ut_event single = parse(std::string(form.gate) + " !" + std::string(argument));
    if (single == nullptr && last_parse_too_deep()) {
      error = nested_too_deeply(label, "nests deeper than primer reads");
      return nullptr;
    }
    if (single == nullptr || length_ut_experiments(single->ut_experiments_1) != 1) {
      error = not_an_event(label, "argument " + printable(argument) + " is not a value");
      return nullptr;
    }
    text += " !";
    text += argument;
  }
  ut_event event = parse(text);
  if (event == nullptr) error = not_an_event(label, "its gate is not a name");
  return event;
}

std::optional<EventLabel> internal_step() {
  return EventLabel{true, "i", ""};
}

}  // namespace

bool is_identifier(std::string_view name) {
  if (name.empty() || !is_letter(name.front()) || name.back() == '_') return false;
  for (char c : name) {
    if (!is_alnum(c) && c != '_') return false;
  }
  return true;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<EventLabel> read_event_label(std::string_view label, std::string& error) {
  std::string_view text = trim(label);
  if (same_name(text, "i") || same_name(text, "tau")) return internal_step();
  if (text.empty()) {
    error = "empty label";
    return std::nullopt;
  }
  // primer's reader ends a line's text at a NUL byte, so what follows one
  // could never be told back.
  if (text.find('\0') != std::string_view::npos) {
    error = not_an_event(label, "it holds a NUL byte, which events cannot contain");
    return std::nullopt;
  }
  if (std::optional<std::string> ignored = find_ignored_character(text)) {
    error = not_an_event(label, "it holds " + *ignored + ", which events cannot contain");
    return std::nullopt;
  }
  ut_event event = parse(text);
  if (event == nullptr && last_parse_too_deep()) {
    error = nested_too_deeply(label, "nests deeper than primer reads");
    return std::nullopt;
  }
  if (event == nullptr) {
    std::optional<FunctionForm> form = split_function_form(text);
    if (!form) {
      error = not_an_event(label,
                           "expected a gate followed by offers, such as 'G !v ?w', or the function "
                           "form 'G(v1, v2)'");
      return std::nullopt;
    }
    event = parse_function_form(label, *form, error);
    if (event == nullptr) return std::nullopt;
  }
  bool has_offers = event->ut_experiments_1->prod_sel == sel_Consut_experiments;
  bool internal_gate = event->ut_gate_1->prod_sel == sel_UT_Internal ||
                       same_name(event->ut_gate_1->nocasestring_1->name, "tau");
  if (internal_gate) {
    if (!has_offers) return internal_step();
    error = not_an_event(label, "an internal step ('i' or 'tau') carries no offers");
    return std::nullopt;
  }
  std::string canonical = canonical_text(event);
  // The engine reads the label back from this text at run time, and a driver
  // sends back the text primer prints. An infix chain is read without nesting
  // but printed as nested applications, so a long one cannot be read back.
  ut_event again = parse(canonical);
  if (again == nullptr && last_parse_too_deep()) {
    error = nested_too_deeply(label, "is printed with more nested applications than primer reads");
    return std::nullopt;
  }
  KC_ASSERT(again == event);  // any other text primer prints, it reads back
  return EventLabel{false, canonical, event->ut_gate_1->nocasestring_1->name};
}
