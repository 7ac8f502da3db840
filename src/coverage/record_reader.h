// Reads "name count" records the way the C library's formatted input reads them
// with the format "%s %d\n", so that data files and mark streams written for the
// original tool split into exactly the same names and counts:
//  - a name is a run of bytes that are not white space (space, \t, \n, \v, \f, \r);
//  - any white space separates fields and records;
//  - the count is an optional sign and decimal digits; when the token after a name
//    is not a number, the count is missing and that token is read as the next name;
//    a sign without digits is consumed and lost, as the C library does.
// Unlike the C library there is no length limit on a name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace coverage {

class RecordReader {
 public:
  /// Reads from the stream, which must stay open while the reader is used.
  explicit RecordReader(std::FILE* stream) : stream_(stream) {}

  /// Skips white space and reads the next name into name (its old contents are
  /// replaced, its capacity reused). False when the input ends before a name.
  bool read_name(std::string& name);

  /// Reads the count that may follow a name. Returns nothing when the next token
  /// is not a number (it stays unread, but for a lone sign) or the input ends.
  /// A number beyond the 32-bit range is clamped to that range.
  std::optional<std::int32_t> read_count();

  /// True when the stream reported a read error (not merely its end).
  bool failed() const { return std::ferror(stream_) != 0; }

 private:
  /// Returns the next byte without consuming it, or EOF.
  int peek();
  void skip_white_space();

  std::FILE* stream_;
};

}  // namespace coverage
