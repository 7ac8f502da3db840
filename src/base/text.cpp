/*
 * Writes text for messages in two notations: quote gives a double-quoted form with escapes, and
 * shell_command a line of words that a POSIX shell splits back into the same words.
 */
#include "base/text.h"

#include <cstdio>

namespace tester {

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that byte 0xE9 prints as \xE9 even where char is signed and would be extended
    // to a negative int.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

namespace {

bool needs_quotes(std::string_view word) {
  // Unquoted, an empty word would vanish from the command line; quoted it stays as ''.
  if (word.empty()) return true;
  for (const char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '/' || c == ',' || c == '=' ||
                       c == ':' || c == '+' || c == '@' || c == '%';
    if (!plain) return true;
  }
  return false;
}

}  // namespace

std::string shell_command(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    // Even an empty word adds two quotes, so out is empty only before the first word.
    if (!out.empty()) out += ' ';
    if (!needs_quotes(word)) {
      out += word;
      continue;
    }
    out += '\'';
    for (const char c : word) {
      if (c == '\'') {
        // Nothing can be escaped inside single quotes, so they are closed, a quote is added with a
        // backslash, and they are opened again: it's becomes 'it'\''s'.
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

}  // namespace tester
