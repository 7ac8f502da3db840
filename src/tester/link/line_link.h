// A line-oriented, two-way link to another program: the tester talks to primer
// and to the implementation under test through it.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tester {

/// A failure of the test set-up: a program that cannot start, an answer of
/// primer that makes no sense, an unusable option or log. Its message is
/// complete and meant for the user.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ReadStatus {
  Line,     // a whole line was read
  Timeout,  // no whole line came within the time allowed
  Closed,   // the other side closed its output; no line will come
};

enum class WriteStatus {
  Done,     // the line was written
  Closed,   // the other side no longer reads its input
  Timeout,  // the other side did not take the line within the time allowed
};

class LineLink {
 public:
  virtual ~LineLink() = default;
  /// Writes the line and a line end, waiting at most timeout_ms milliseconds
  /// (-1 without limit) for the other side to take it.
  virtual WriteStatus write_line(std::string_view line, int timeout_ms) = 0;
  /// Reads the next line (without its line end, and without a carriage return
  /// before it), waiting at most timeout_ms milliseconds (-1 without limit);
  /// 0 takes only a line that is there already.
  virtual ReadStatus read_line(std::string& line, int timeout_ms) = 0;
  /// Bytes written to the other side that it has not read yet.
  virtual std::size_t unread_input() = 0;
  /// The other side's wait status once it has ended, waiting for that at most
  /// timeout_ms milliseconds; none while it runs.
  virtual std::optional<int> wait_for_end(int timeout_ms) = 0;
};

/// For messages: what became of the other side after it closed its output or
/// its input, given a moment to end ("exited with status 3", "was killed by
/// SIGKILL (Killed)", "is still running").
std::string describe_end(LineLink& link);

}  // namespace tester
