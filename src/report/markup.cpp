/*
 * Turns arbitrary bytes into text that can stand in HTML or XML. printable() decodes the input and
 * replaces what cannot be shown, escape() runs on its result and adds character references, and
 * escape_text() applies escape() line by line. shorten() stands apart: it cuts raw text and
 * escapes nothing, so callers shorten first and escape afterwards, or a reference could be cut in
 * two.
 */
#include "report/markup.h"

#include <cstdint>
#include <cstdio>

#include "base/printable.h"

namespace report {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void append_visible_escape(std::string& out, char32_t code_point) {
  switch (code_point) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  // Of the larger code points only U+FFFE and U+FFFF get here, so four digits are enough.
  char buffer[16];
  if (code_point < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(code_point));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(code_point));
  }
  out += buffer;
}

// Control characters other than DEL cannot stand in XML 1.0 at all (not even as
// character references), and U+FFFE/U+FFFF are no characters.
bool needs_visible_escape(char32_t code_point) {
  return code_point < 0x20 || code_point == 0xFFFE || code_point == 0xFFFF;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_length(text, &code_point);
    // One bad byte is replaced at a time and decoding resumes at the next, so the cut-short
    // "\xE2\x82" gives two U+FFFD.
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    if (needs_visible_escape(code_point)) {
      append_visible_escape(out, code_point);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string escape(std::string_view text) {
  const std::string clean = printable(text);
  std::string out;
  out.reserve(clean.size() + clean.size() / 8);
  // Going byte by byte is fine in UTF-8: the bytes of a multi-byte character are all 0x80 or above
  // and match no case.
  for (const char c : clean) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escape_text(std::string_view text) {
  std::string out;
  for (;;) {
    // The split comes before escape(), which would turn a line end into a visible "\n".
    const std::size_t end = text.find('\n');
    out += escape(text.substr(0, end));
    if (end == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

std::string shorten(std::string_view text, std::size_t limit) {
  if (limit == 0) return text.empty() ? "" : "…";
  std::size_t characters = 0;
  std::size_t position = 0;
  std::size_t cut = std::string_view::npos;  // where the ellipsis would go
  while (position < text.size()) {
    // Reached only with text left over. For "abcdefg" and limit 6, cut is set to 5 after five
    // characters, and the seventh gives "abcde…"; "abcdef" ends the loop first and stays whole.
    if (characters == limit) return std::string(text.substr(0, cut)) + "…";
    if (characters + 1 == limit) cut = position;
    char32_t code_point = 0;
    const std::size_t length = utf8_length(text.substr(position), &code_point);
    // A byte that does not decode counts as one character, which also keeps the loop moving.
    position += length == 0 ? 1 : length;
    ++characters;
  }
  return std::string(text);
}

}  // namespace report
