/*
 * Runs a program with its standard input and output joined to pipes, exchanges text lines with it
 * under time limits, and sees that it is reaped. The constructor forks and waits for word on
 * whether exec worked; write_line and read_line then use the two pipes, with output not yet handed
 * out kept in buffer_. wait_for_exit collects the exit for both describe_end and finish, and
 * reaped_ records that pid_ must no longer be waited for or signalled.
 */
#include "tester/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tester {
namespace {

using Clock = std::chrono::steady_clock;

// A child that does not take a line within this time is taken as no longer
// reading its input.
constexpr int kWriteTimeoutMs = 30000;
// A line longer than this is handed out in pieces, so that a child writing
// without line ends cannot make the tester's memory grow without bound.
constexpr std::size_t kMaxLineLength = 64 * 1024;

std::string errno_text(int error) {
  return std::strerror(error);
}

// Keeps the descriptor from leaking into an exec'd program. Copies made by dup2 do not carry the
// flag, so the child's standard streams survive exec while the original pipe ends vanish.
void set_close_on_exec(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void make_pipe(int fds[2]) {
  if (pipe(fds) != 0) throw SetupError("cannot create a pipe: " + errno_text(errno));
  set_close_on_exec(fds[0]);
  set_close_on_exec(fds[1]);
}

// Resetting to -1 makes a second call do nothing and lets write_line and read_line see that the
// pipe is gone.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int milliseconds_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void sleep_briefly() {
  const timespec pause = {0, 5 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string text = "was killed by signal " + std::to_string(WTERMSIG(status));
    if (const char* name = strsignal(WTERMSIG(status))) text += std::string(" (") + name + ")";
    return text;
  }
  return "ended with wait status " + std::to_string(status);
}

// If this throws, the destructor does not run, so each failure path has to close the descriptors,
// and reap the child, by itself.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::string_view role,
                           const SpawnOptions& options)
    : own_group_(options.own_process_group) {
  if (argv.empty() || argv[0].empty())
    throw SetupError("no program given for " + std::string(role));

  // Everything the child needs is prepared before fork: after it, the child only
  // rearranges descriptors and execs.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int input[2], output[2], report[2];
  make_pipe(input);
  try {
    make_pipe(output);
  } catch (...) {
    close(input[0]), close(input[1]);
    throw;
  }
  try {
    make_pipe(report);
  } catch (...) {
    close(input[0]), close(input[1]), close(output[0]), close(output[1]);
    throw;
  }

  pid_ = fork();
  if (pid_ < 0) {
    const int error = errno;
    for (int fd : {input[0], input[1], output[0], output[1], report[0], report[1]}) close(fd);
    throw SetupError("cannot start " + std::string(role) + ": fork failed: " + errno_text(error));
  }
  if (pid_ == 0) {
    if (options.own_process_group) setpgid(0, 0);
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    if (options.stderr_fd >= 0) dup2(options.stderr_fd, STDERR_FILENO);
    // The tester ignores SIGPIPE; the child gets the usual behaviour back.
    signal(SIGPIPE, SIG_DFL);
    execvp(args[0], args.data());
    const int error = errno;
    [[maybe_unused]] ssize_t ignored = write(report[1], &error, sizeof error);
    // _exit skips the exit handlers and unflushed stdio buffers that the child inherited by fork.
    _exit(127);
  }

  if (options.own_process_group) setpgid(pid_, pid_);  // also here, so no signal races the child
  // The tester must drop its copies of the child's ends: with output[1] open read_line would never
  // see end of file, and with report[1] open the read below would not return after a successful
  // exec.
  close(input[0]);
  close(output[1]);
  close(report[1]);
  to_child_ = input[1];
  from_child_ = output[0];
  // Non-blocking, so that a full pipe gives EAGAIN and write_line can apply its deadline.
  fcntl(to_child_, F_SETFL, fcntl(to_child_, F_GETFL) | O_NONBLOCK);

  // The report pipe closes on a successful exec and carries errno otherwise.
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    close_fd(to_child_);
    close_fd(from_child_);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
    throw SetupError("cannot start " + std::string(role) + " '" + argv[0] +
                     "': " + errno_text(error));
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) finish(0);
}

// Sends the line plus a line end, in as many writes as the pipe needs. One deadline covers the
// whole line; on false, a part of it may already have been delivered.
bool ChildProcess::write_line(std::string_view line) {
  if (to_child_ < 0) return false;
  std::string data(line);
  data += '\n';
  std::size_t done = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  while (done < data.size()) {
    const ssize_t wrote = write(to_child_, data.data() + done, data.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiting = {to_child_, POLLOUT, 0};
      const int ready = poll(&waiting, 1, milliseconds_left(deadline));
      if (ready == 0) return false;
      continue;
    }
    return false;  // EPIPE: the child no longer reads
  }
  return true;
}

// Serves lines from buffer_ before touching the pipe, so output written before the child ended is
// still handed out. With "ok\r\nne" buffered it returns "ok" and keeps "ne" for the next call.
ReadStatus ChildProcess::read_line(std::string& line, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos || buffer_.size() >= kMaxLineLength ||
        (output_closed_ && !buffer_.empty())) {
      const std::size_t length =
          end != std::string::npos ? end : std::min(buffer_.size(), kMaxLineLength);
      line = buffer_.substr(0, length);
      buffer_.erase(0, end != std::string::npos ? end + 1 : length);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return ReadStatus::Line;
    }
    if (output_closed_ || from_child_ < 0) return ReadStatus::Closed;

    pollfd waiting = {from_child_, POLLIN, 0};
    const int ready = poll(&waiting, 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return ReadStatus::Timeout;
    char chunk[4096];
    const ssize_t got = read(from_child_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Goes round once more instead of returning, so that an unfinished last line is delivered
      // before Closed.
      output_closed_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

// Asks with WNOHANG about every 5 ms, and at least once even with a timeout of 0.
bool ChildProcess::wait_for_exit(int timeout_ms) {
  if (reaped_) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const pid_t done = waitpid(pid_, &status_, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      return true;
    }
    if (done < 0 && errno != EINTR) {
      // Not our child any more (cannot happen unless someone else reaped it).
      reaped_ = true;
      status_ = 0;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    sleep_briefly();
  }
}

// Once the child is reaped its pid may be given to another process, so nothing is sent. A negative
// pid addresses the whole process group.
void ChildProcess::signal_child(int signal_number) {
  if (reaped_) return;
  if (own_group_) {
    kill(-pid_, signal_number);
  } else {
    kill(pid_, signal_number);
  }
}

std::string ChildProcess::describe_end() {
  // A closed pipe usually means the child is ending; give it a moment to finish.
  if (!wait_for_exit(1000)) return "is still running";
  return describe_wait_status(status_);
}

// Closing the input first lets a child that reads to end of file leave by itself. from_child_
// stays open until the child is reaped, so its late output does not hit a broken pipe. The last
// wait has no limit because SIGKILL cannot be caught or ignored.
int ChildProcess::finish(int grace_ms) {
  close_fd(to_child_);
  if (!wait_for_exit(grace_ms)) {
    signal_child(SIGTERM);
    if (!wait_for_exit(1000)) {
      signal_child(SIGKILL);
      while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    }
  }
  close_fd(from_child_);
  return status_;
}

}  // namespace tester
