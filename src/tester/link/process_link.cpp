/*
 * Connects the LineLink interface to a child process: the constructor starts the program with
 * pipes on its input and output, and the read and write calls translate the results of the process
 * library into link statuses. Lines gain their line end on writing and lose it on reading. A pipe
 * that is no longer open gives Closed and not an exception; a failed start is what throws.
 */
#include "tester/link/process_link.h"

#include "process/process.h"

namespace tester {
namespace {}  // namespace

std::string describe_end(LineLink& link) {
  // A closed pipe usually means the program is ending; give it a moment.
  const std::optional<int> status = link.wait_for_end(1000);
  return status ? process::describe_wait_status(*status) : "is still running";
}

ProcessLink::ProcessLink(const std::vector<std::string>& argv, std::string_view role,
                         bool own_process_group, int stderr_fd) {
  process::SpawnOptions options;
  options.in = process::Redirect::pipe();
  options.out = process::Redirect::pipe();
  options.err = stderr_fd >= 0 ? process::Redirect::to_fd(stderr_fd) : process::Redirect::inherit();
  options.own_process_group = own_process_group;
  options.end_with_parent = true;
  try {
    child_ = std::make_unique<process::Child>(argv, options);
  } catch (const process::SpawnError& error) {
    // The argument list may be empty, so its first word is read only after a check.
    throw SetupError("cannot start " + std::string(role) + " '" +
                     (argv.empty() ? std::string() : argv[0]) + "': " + error.reason());
  }
  // The reader takes the child's output descriptor, so the child must have been started first.
  reader_ = std::make_unique<process::LineReader>(child_->output(), kMaxLineLength);
}

WriteStatus ProcessLink::write_line(std::string_view line, int timeout_ms) {
  if (child_->input() < 0) return WriteStatus::Closed;
  // Line and line end go out in one buffer under one timeout.
  std::string data(line);
  data += '\n';
  switch (process::write_all(child_->input(), data, timeout_ms)) {
    case process::WriteResult::Done:
      return WriteStatus::Done;
    case process::WriteResult::Timeout:
      return WriteStatus::Timeout;
    case process::WriteResult::Closed:
      break;
  }
  return WriteStatus::Closed;
}

ReadStatus ProcessLink::read_line(std::string& line, int timeout_ms) {
  if (child_->output() < 0) return ReadStatus::Closed;
  std::string_view text;
  switch (reader_->read_line(text, timeout_ms)) {
    case process::ReadResult::Line:
      // A carriage return before the line end belongs to the line end.
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      // The text is a view handed out by the reader, so it is copied into the caller's string.
      line.assign(text);
      return ReadStatus::Line;
    case process::ReadResult::Timeout:
      return ReadStatus::Timeout;
    case process::ReadResult::Closed:
      break;
  }
  return ReadStatus::Closed;
}

std::size_t ProcessLink::unread_input() {
  return child_->unread_input();
}

std::optional<int> ProcessLink::wait_for_end(int timeout_ms) {
  return child_->wait(timeout_ms);
}

}  // namespace tester
