/*
 * Converts texts to JSON values and back without losing a byte: valid UTF-8 becomes a string,
 * other bytes an object with one hexadecimal member. Reading checks the form strictly and gives no
 * text for a value that does not fit.
 */
#include "tester/log/json_text.h"

#include <nlohmann/json.hpp>

#include "base/printable.h"

namespace tester {
namespace {

constexpr const char* kHexKey = "hex";
constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Json text_to_json(std::string_view text) {
  if (is_utf8(text)) return Json(std::string(text));
  std::string hex;
  hex.reserve(2 * text.size());
  for (const char c : text) {
    // A plain char may be negative for bytes from 0x80 on, and shifting it would then index
    // outside the digit table.
    const auto byte = static_cast<unsigned char>(c);
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0xF];
  }
  Json value = Json::object();
  value[kHexKey] = hex;
  return value;
}

std::optional<std::string> text_from_json(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_object() || value.size() != 1 || !value.contains(kHexKey) ||
      !value[kHexKey].is_string())
    return std::nullopt;
  const std::string& hex = value[kHexKey].get_ref<const std::string&>();
  // Two digits make one byte, so an odd number cannot be a whole text; this also keeps hex[i + 1]
  // in range below.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string text;
  text.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_value(hex[i]);
    const int low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    text += static_cast<char>(high * 16 + low);
  }
  return text;
}

}  // namespace tester
