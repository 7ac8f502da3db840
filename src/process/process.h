// Child processes for the programs and tests that drive other programs: start a
// program directly (never through a shell) with its standard streams on pipes,
// files or the caller's own; read its output line by line with time limits;
// write to it without blocking for ever; end it together with everything it
// started (its process group); and make sure no child outlives the caller when
// the caller is interrupted or dies.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace process {

/// A program that could not be started. what() is "cannot start 'PROGRAM':
/// REASON"; reason() is the reason alone ("No such file or directory").
class SpawnError : public std::runtime_error {
 public:
  SpawnError(const std::string& program, std::string reason);
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

/// Where one of the child's standard streams goes.
struct Redirect {
  enum class Kind { Inherit, Pipe, Fd, Null };
  Kind kind = Kind::Inherit;
  int fd = -1;  // for Kind::Fd: the caller's descriptor, left open in the caller

  static Redirect inherit() { return {Kind::Inherit, -1}; }
  static Redirect pipe() { return {Kind::Pipe, -1}; }
  static Redirect to_fd(int fd) { return {Kind::Fd, fd}; }
  static Redirect null() { return {Kind::Null, -1}; }
};

struct SpawnOptions {
  /// The file to run; empty runs argv[0]. A name without '/' is looked up on PATH.
  std::string program;
  Redirect in;
  Redirect out;
  Redirect err;
  /// Puts the child in a process group of its own, so that stop() and signal()
  /// reach whatever it starts, and a terminal's Ctrl-C reaches only the caller.
  bool own_process_group = false;
  /// The child gets SIGKILL when the caller dies, however it dies (Linux).
  bool end_with_parent = false;
  /// The child's working directory; empty keeps the caller's.
  std::string directory;
  /// Changes to the environment: a value sets the variable, none removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  /// Runs in the child right before the program replaces it (limits, signal
  /// dispositions). Only async-signal-safe calls belong here.
  std::function<void()> before_exec;
};

/// A running (or ended, not yet collected) child process.
class Child {
 public:
  /// Starts argv[0] (or options.program) with the arguments argv. Returns once
  /// the program runs; throws SpawnError when it cannot start.
  Child(const std::vector<std::string>& argv, const SpawnOptions& options);
  /// Stops the child as stop(0) does when it has not been stopped yet.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  /// The caller's ends of the pipes: the child's standard input (non-blocking),
  /// output and error. -1 for a stream that is not a pipe, or once closed.
  int input() const { return input_; }
  int output() const { return output_; }
  int errors() const { return errors_; }
  /// Closes the child's standard input: it reads the end of its input.
  void close_input();
  /// Bytes written to the child's standard input that it has not read yet.
  std::size_t unread_input() const;

  /// The wait status once the child has ended, waiting for that at most
  /// timeout_ms milliseconds (-1 without limit, 0 not at all); none while it
  /// runs. The child stays a zombie until stop() or the destructor, so that its
  /// process group cannot be mistaken for another.
  std::optional<int> wait(int timeout_ms);
  /// Sends the signal to the child's process group when it has one of its own,
  /// else to the child alone; nothing once the child has been collected.
  void signal(int signal_number);
  /// Ends the child and what it started: closes its input, gives it grace_ms
  /// milliseconds to end (-1: waits for its end without limit), then sends
  /// SIGTERM to its group (or to it), gives it a second more, then SIGKILL. A group gets both
  /// signals even when its leader has ended, so that nothing it left behind lives on. Collects the
  /// child and closes the pipes; returns the wait status. Later calls return the same.
  int stop(int grace_ms);

 private:
  void collect();

  pid_t pid_ = -1;
  bool own_group_ = false;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::optional<int> status_;  // known once the child has ended
  bool collected_ = false;
};

/// Runs work(fd) in a copy of this process made by fork, without starting
/// another program: a way to do something apart from the caller's state (and
/// its leaks, crashes and lasting side effects) and hand back its bytes. The
/// child writes to fd, the writing end of a pipe, and ends with the status work
/// returns (1 when it throws); meanwhile read(fd) runs in the caller with the
/// reading end. The child must not rely on other threads of the caller. Returns
/// the child's wait status once it has ended; throws SpawnError naming `what`
/// when it cannot be started.
int run_forked(const std::string& what, const std::function<int(int fd)>& work,
               const std::function<void(int fd)>& read);

enum class ReadResult {
  Line,     // a whole line (or a piece of an over-long one, or the unended last one)
  Timeout,  // no whole line within the time allowed
  Closed,   // the writer has closed its end and every line has been read
};

/// Reads lines from a descriptor: what came before each "\n".
class LineReader {
 public:
  /// Lines longer than max_line bytes are handed out in pieces of that size,
  /// so that a writer without line ends cannot make the buffer grow for ever.
  explicit LineReader(int fd, std::size_t max_line = 64 * 1024);

  /// The next line, without its "\n", waiting at most timeout_ms milliseconds
  /// (-1 without limit, 0 takes only what has come). The view is valid until
  /// the next call. Text after the last line end comes as a line once the
  /// writer closes.
  ReadResult read_line(std::string_view& line, int timeout_ms);
  /// True when a whole line has come and not been read yet.
  bool has_line() const;

 private:
  int fd_;
  std::size_t max_line_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // the unread text is buffer_[begin_, end_)
  std::size_t end_ = 0;
  bool closed_ = false;
};

enum class WriteResult { Done, Closed, Timeout };

/// Writes all of the data, waiting at most timeout_ms milliseconds (-1 without
/// limit) for the reader to take it. Closed when the reader has closed its end
/// (the caller must ignore SIGPIPE); Timeout when it did not take the data.
WriteResult write_all(int fd, std::string_view data, int timeout_ms);

/// The path that running this program name would run: the name itself when it
/// holds a '/', else the first executable file of that name on PATH; empty when
/// there is none.
std::string find_program(const std::string& name);

/// "SIGSEGV" for 11; "signal 99" for a number that names no signal.
std::string signal_name(int signal_number);
/// "exited with status 3", "was killed by SIGSEGV (Segmentation fault)".
std::string describe_wait_status(int status);

/// On SIGINT, SIGTERM or SIGHUP: stops every child started here that still
/// runs (SIGTERM to it or its group, up to a second's grace, then SIGKILL),
/// calls last_words(signal number) when given (it must be async-signal-safe),
/// and ends the program with status 128 + the signal's number.
void stop_children_on_termination(void (*last_words)(int signal_number));

/// Names a folder of files nobody asked to keep: when a termination signal
/// ends the program (see stop_children_on_termination), the files in it and
/// the folder are removed once the children have been stopped. One folder at
/// a time; an empty path forgets it. A path of 4096 bytes or more is not kept.
void remove_folder_on_termination(const std::string& path);

}  // namespace process
