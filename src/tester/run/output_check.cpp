/*
 * Decides whether a line may go to primer as it stands, and otherwise returns the reason as a
 * phrase beginning with "it". malformed_output first tests the line as a whole (empty, length,
 * blanks, leading '='), then walks its bytes and returns at the first offence. malformed_symbol is
 * looser: it tests length, a leading '=' and control characters, so blanks, quotes and bytes from
 * 0x80 up pass.
 */
#include "tester/run/output_check.h"

#include <cstdio>

#include "tester/link/primer_client.h"
#include "tester/link/process_link.h"

namespace tester {
namespace {

// Spelt out as ASCII ranges, so the result depends on no locale and a negative char is no problem,
// as it would be for std::isalnum.
bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters that belong to no token of the event notation: the reader drops
// them.
bool is_dropped(char c) {
  return c == '"' || c == '$' || c == '\'' || c == '`' || c == '|';
}

std::string hex_byte(unsigned char byte) {
  char text[8];
  // Needs five bytes with the closing null: byte 0x1B gives the four characters \x1B.
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace

std::optional<std::string> malformed_output(std::string_view line, std::size_t max_length) {
  if (line.empty()) return "it is an empty line";
  // Tested before max_length, because a line that was cut has lost its real length and the message
  // must not state one. The shift by 20 turns bytes into MiB.
  if (line.size() >= kMaxLineLength) {
    return "it is " + std::to_string(kMaxLineLength >> 20) +
           " MiB long or longer, and was read and logged up to there (the tester cuts output "
           "lines at " +
           std::to_string(kMaxLineLength >> 20) + " MiB); an output event may have at most " +
           std::to_string(max_length) + " bytes";
  }
  if (line.size() > max_length) {
    return "it is " + std::to_string(line.size()) +
           " bytes long; an output event may have at most " + std::to_string(max_length);
  }
  if (line.find_first_not_of(' ') == std::string_view::npos) return "it holds only blanks";
  if (line.front() == '=') return "it begins with '=', which primer would drop";
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // char may be signed; without the cast 0xC3 would be negative and pass for a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    // Tab and carriage return also lie below 0x20, so they must come before the general test to
    // get their own wording.
    if (c == '\t') return "it holds a tab";
    if (c == '\r') return "it holds a carriage return";
    if (byte < 0x20 || byte == 0x7F) return "it holds the control character " + hex_byte(byte);
    if (byte >= 0x80) return "it holds the byte " + hex_byte(byte) + ", which is not ASCII";
    if (is_dropped(c)) return std::string("it holds '") + c + "', which event texts drop";
    if (c == '_') {
      // Underscores stand only between letters or digits of a name or number.
      std::size_t end = i;
      while (end < line.size() && line[end] == '_') ++end;
      if (i == 0 || !is_letter_or_digit(line[i - 1]) || end == line.size() ||
          !is_letter_or_digit(line[end])) {
        return "it holds an underscore that stands between no two letters or digits, which "
               "event texts drop";
      }
      // Jumps over the whole group of underscores. In "a__b" i is 1 and end is 3, both neighbours
      // are letters, and the loop goes on at index 3.
      i = end - 1;
    }
    // The opening "(*" is enough, whether or not the comment is closed; "(x)" passes.
    if (c == '(' && i + 1 < line.size() && line[i + 1] == '*')
      return "it holds a comment, which event texts skip";
  }
  return std::nullopt;
}

}  // namespace tester

namespace tester {

std::optional<std::string> malformed_symbol(std::string_view line) {
  if (line.empty()) return "it is an empty line";
  // The symbol rides in a command to primer until it is translated there.
  const std::size_t max_length = max_output_event_length();
  if (line.size() > max_length) {
    return "it is " + std::to_string(line.size()) + " bytes long; a symbol may have at most " +
           std::to_string(max_length);
  }
  if (line.front() == '=') return "it begins with '=', which primer would drop";
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') return "it holds a tab";
    if (c == '\r') return "it holds a carriage return";
    if (byte < 0x20 || byte == 0x7F) return "it holds the control character " + hex_byte(byte);
  }
  return std::nullopt;
}

}  // namespace tester
