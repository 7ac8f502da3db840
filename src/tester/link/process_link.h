// A program run by the tester (primer or the implementation under test) as a
// line link: its standard input and output are pipes to the tester.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "process/process.h"
#include "tester/link/line_link.h"

namespace tester {

/// A line longer than this is handed out in pieces of this size: a program
/// that writes without line ends cannot make the tester's memory grow without
/// bound. An output line is judged and logged whole up to this length; the
/// first piece of a longer one is far too long to be an event, and the failure
/// says the line was cut there (see malformed_output).
inline constexpr std::size_t kMaxLineLength = std::size_t{16} << 20;

class ProcessLink final : public LineLink {
 public:
  /// Starts the program directly, without a shell; it is killed when the tester
  /// dies. `stderr_fd` takes its standard error (-1 keeps the tester's).
  /// Throws SetupError naming `role` ("primer", "the implementation") when the
  /// program cannot start.
  ProcessLink(const std::vector<std::string>& argv, std::string_view role, bool own_process_group,
              int stderr_fd);

  WriteStatus write_line(std::string_view line, int timeout_ms) override;
  ReadStatus read_line(std::string& line, int timeout_ms) override;
  std::size_t unread_input() override;
  std::optional<int> wait_for_end(int timeout_ms) override;

  /// Ends the program and whatever it started, as process::Child::stop does;
  /// returns its wait status.
  int stop(int grace_ms) { return child_->stop(grace_ms); }

 private:
  std::unique_ptr<process::Child> child_;
  std::unique_ptr<process::LineReader> reader_;
};

}  // namespace tester
