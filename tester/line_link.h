// A line-oriented, two-way link to another program: the tester talks to primer
// and to the implementation under test through it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tester {

/// A failure of the test set-up: a program that cannot start or ended early, an
/// answer that makes no sense, an unusable option. Its message is complete and
/// meant for the user.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ReadStatus {
  Line,     // a whole line was read
  Timeout,  // no whole line came within the time allowed
  Closed,   // the other side closed its output; no line will come
};

class LineLink {
 public:
  virtual ~LineLink() = default;
  /// Writes the line and a line end. Returns false when the other side no longer
  /// reads its input.
  virtual bool write_line(std::string_view line) = 0;
  /// Reads the next line (without its line end), waiting at most timeout_ms
  /// milliseconds; 0 takes only a line that is there already.
  virtual ReadStatus read_line(std::string& line, int timeout_ms) = 0;
  /// Says, for error messages, what became of the other side ("exited with
  /// status 3", "was killed by signal 9", "is still running").
  virtual std::string describe_end() = 0;
};

}  // namespace tester
