#include "coverage/record_reader.h"

#include <limits>

namespace coverage {
namespace {

// The C locale's white space: the only bytes that end a name.
bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int RecordReader::peek() {
  int c = std::getc(stream_);
  if (c != EOF) std::ungetc(c, stream_);
  return c;
}

void RecordReader::skip_white_space() {
  while (is_white_space(peek())) std::getc(stream_);
}

bool RecordReader::read_name(std::string& name) {
  name.clear();
  skip_white_space();
  // The byte that ends the name is left unread: on an interactive stream the
  // caller can act on the name as soon as its line is complete.
  for (int c = peek(); c != EOF && !is_white_space(c); c = peek()) {
    name.push_back(static_cast<char>(std::getc(stream_)));
  }
  return !name.empty();
}

std::optional<std::int32_t> RecordReader::read_count() {
  skip_white_space();
  int c = peek();
  bool negative = false;
  if (c == '+' || c == '-') {
    // Only one byte can be pushed back, so a sign that turns out not to start a
    // number is consumed, exactly as the C library's "%d" does.
    negative = c == '-';
    std::getc(stream_);
    c = peek();
  }
  if (!is_digit(c)) return std::nullopt;

  // The magnitude saturates just past the 32-bit range, so long digit runs are
  // read to their end without overflow and then clamped.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; is_digit(c); c = peek()) {
    std::getc(stream_);
    if (magnitude < kLimit) magnitude = magnitude * 10 + (c - '0');
  }
  if (magnitude > kLimit) magnitude = kLimit;
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) {
    value = std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace coverage
