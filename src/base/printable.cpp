#include "base/printable.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence that starts the text (no
// overlong forms, no surrogates, nothing beyond U+10FFFF), or 0.
std::size_t utf8_sequence(std::string_view text) {
  auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range allowed for the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Appends the character that starts the text, escaped if need be; returns the
// bytes it took.
std::size_t append_character(std::string& out, std::string_view text) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
    return 1;
  }
  if (std::size_t length = c >= 0x80 ? utf8_sequence(text) : 0; length > 0) {
    out += text.substr(0, length);
    return length;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
  return 1;
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) i += append_character(out, text.substr(i));
  return out;
}

std::string printable(std::string_view text) {
  constexpr std::size_t kMaxShown = 60;
  std::string out = "'";
  std::size_t i = 0;
  while (i < text.size() && i < kMaxShown) i += append_character(out, text.substr(i));
  if (i < text.size()) out += "...";
  out += "'";
  return out;
}
