#include "models/mealy_events.h"

namespace {

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "0x" and hexadecimal digits: the encoded form, which no plain name may take.
bool looks_encoded(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  for (char c : text.substr(2)) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

// What the event lexer reads as one name or number: letters and digits with
// runs of underscores only between two of them. The lexer takes "of" and
// "ofsort" (in three spellings each) as words of its own.
bool is_plain_name(std::string_view text) {
  if (text.empty() || !is_alnum(text.front()) || !is_alnum(text.back())) return false;
  for (char c : text) {
    if (!is_alnum(c) && c != '_') return false;
  }
  for (std::string_view word : {"of", "OF", "Of", "ofsort", "OFSORT", "Ofsort"}) {
    if (text == word) return false;
  }
  return !looks_encoded(text);
}

std::string encoded(std::string_view symbol) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "0x";
  for (char c : symbol) {
    unsigned char byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

std::string decoded(std::string_view value) {
  auto nibble = [](char c) {
    return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
  };
  std::string out;
  for (std::size_t i = 2; i + 1 < value.size(); i += 2) {
    out += static_cast<char>(nibble(value[i]) * 16 + nibble(value[i + 1]));
  }
  return out;
}

}  // namespace

std::vector<std::string> symbol_values(std::string_view symbol) {
  if (is_plain_name(symbol)) return {std::string(symbol)};
  std::vector<std::string> layers;
  for (std::size_t start = 0;;) {
    std::size_t bar = symbol.find('|', start);
    std::string_view layer =
        symbol.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (!is_plain_name(layer)) return {encoded(symbol)};
    layers.emplace_back(layer);
    if (bar == std::string_view::npos) return layers;
    start = bar + 1;
  }
}

std::string mealy_event(std::string_view gate, std::string_view symbol) {
  std::string text(gate);
  for (const std::string& value : symbol_values(symbol)) text += " !" + value;
  return text;
}

std::string symbol_of_values(const std::vector<std::string>& values) {
  if (values.size() == 1 && looks_encoded(values[0]) && values[0].size() % 2 == 0) {
    return decoded(values[0]);
  }
  std::string symbol;
  for (const std::string& value : values) {
    if (!symbol.empty()) symbol += '|';
    symbol += value;
  }
  return symbol;
}
