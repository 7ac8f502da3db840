// A program run as a child process, its standard input and output connected to
// the tester through pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tester/line_link.h"

namespace tester {

struct SpawnOptions {
  /// Run the child in a process group of its own, so that stopping it also stops
  /// what it started.
  bool own_process_group = false;
  /// Where the child's standard error goes; -1 keeps the tester's.
  int stderr_fd = -1;
};

class ChildProcess final : public LineLink {
 public:
  /// Starts the program argv[0] with the arguments argv, directly, without a
  /// shell: no text is ever interpreted by a shell. A program name without "/"
  /// is searched on PATH. Throws SetupError naming `role` ("primer", "the
  /// implementation") when the program cannot be started.
  ChildProcess(const std::vector<std::string>& argv, std::string_view role,
               const SpawnOptions& options);
  /// Stops the child if it still runs and reaps it.
  ~ChildProcess() override;

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool write_line(std::string_view line) override;
  ReadStatus read_line(std::string& line, int timeout_ms) override;
  std::string describe_end() override;

  /// Ends the child: closes its input, gives it grace_ms milliseconds to end on
  /// its own, then stops it with SIGTERM and at last SIGKILL. Reaps it, so no
  /// zombie is left. Returns the wait status; calling it again returns the same.
  int finish(int grace_ms);

  pid_t pid() const { return pid_; }
  /// True once the child has ended and been reaped.
  bool reaped() const { return reaped_; }

 private:
  // Waits up to timeout_ms for the child to end and reaps it; true when it has.
  bool wait_for_exit(int timeout_ms);
  void signal_child(int signal_number);

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool own_group_ = false;
  bool output_closed_ = false;
  bool reaped_ = false;
  int status_ = 0;
  std::string buffer_;
};

/// The text for a wait status: "exited with status 3", "was killed by signal 9".
std::string describe_wait_status(int status);

}  // namespace tester
