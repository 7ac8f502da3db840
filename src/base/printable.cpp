/*
 * Decodes, checks and encodes UTF-8, and makes arbitrary bytes fit to show in a message.
 * utf8_length is the one place that decides what is well formed: is_utf8 steps through a text with
 * it, and append_character uses it to choose between copying a character and escaping a byte.
 * escaped and printable both loop over append_character and differ in the quotes and the length
 * limit.
 */
#include "base/printable.h"

#include <cstdio>

std::size_t utf8_length(std::string_view text, char32_t* code_point) {
  if (text.empty()) return 0;
  auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range allowed for the second byte
  unsigned char high = 0xBF;
  char32_t code = 0;
  if (lead < 0x80) {
    length = 1, code = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads 0xC0 and 0xC1 are left out, as they could only begin overlong forms of ASCII. The mask
    // keeps the lead's payload bits.
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the loop, which reads length bytes without checking the end again.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    // Each further byte adds six bits: C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  // Reached on success alone: after a return of 0 the caller's variable keeps its old value.
  if (code_point) *code_point = code;
  return length;
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_length(text.substr(i));
    // Leaving here also keeps the loop from standing still on a length of 0.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_encode(char32_t code) {
  std::string utf8;
  if (code < 0x80) {
    utf8 += static_cast<char>(code);
  } else if (code < 0x800) {
    utf8 += static_cast<char>(0xC0 | (code >> 6));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    utf8 += static_cast<char>(0xE0 | (code >> 12));
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    utf8 += static_cast<char>(0xF0 | (code >> 18));
    utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  }
  return utf8;
}

namespace {

// Appends the character that starts the text, escaped if need be; returns the
// bytes it took.
std::size_t append_character(std::string& out, std::string_view text) {
  // The text must not be empty; both callers test their position against the size first.
  const unsigned char c = static_cast<unsigned char>(text[0]);
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
    return 1;
  }
  if (std::size_t length = c >= 0x80 ? utf8_length(text) : 0; length > 0) {
    out += text.substr(0, length);
    return length;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
  // One byte is taken even from a cut sequence, so the bytes after it are judged afresh: E2 82
  // becomes two escapes.
  return 1;
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) i += append_character(out, text.substr(i));
  return out;
}

std::string printable(std::string_view text) {
  // Counts bytes of the input, not of the output, where one escaped byte takes four characters.
  constexpr std::size_t kMaxShown = 60;
  std::string out = "'";
  std::size_t i = 0;
  while (i < text.size() && i < kMaxShown) i += append_character(out, text.substr(i));
  // A character that starts at byte 59 is still copied whole, so i can pass the limit by up to
  // three bytes.
  if (i < text.size()) out += "...";
  out += "'";
  return out;
}
