// Starting a child process and ending it: everything the child needs is made
// before fork, so that between fork and exec the child only arranges its
// descriptors, signals and directory. A pipe that closes on exec tells the
// parent whether the program started, and why not.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>

#include "process/process.h"
#include "process/registry.h"

extern char** environ;

namespace process {
namespace {

using Clock = std::chrono::steady_clock;

// What the child reports through the exec pipe when it cannot go on.
struct ChildFailure {
  int step;  // kStepDirectory or kStepExec
  int error;
};
constexpr int kStepDirectory = 1;
constexpr int kStepExec = 2;

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Descriptors closed when the scope ends, unless released to their owner.
class Descriptors {
 public:
  ~Descriptors() {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  int add(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  void release() { fds_.clear(); }

 private:
  std::vector<int> fds_;
};

[[noreturn]] void fail_in_child(int report, int step) {
  const ChildFailure failure{step, errno};
  [[maybe_unused]] const ssize_t ignored = write(report, &failure, sizeof failure);
  _exit(127);
}

// The environment for the child: the caller's, with the changes applied.
std::vector<std::string> child_environment(const SpawnOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool changed = false;
    for (const auto& change : options.environment) changed |= change.first == name;
    if (!changed) entries.emplace_back(text);
  }
  for (const auto& change : options.environment) {
    if (change.second) entries.push_back(change.first + "=" + *change.second);
  }
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool is_executable_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The termination signals are blocked from fork until the child has set their
// default actions back: a Ctrl-C in between must not run the parent's handler
// in the child.
class TerminationSignalsBlocked {
 public:
  TerminationSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, signal_number);
    sigprocmask(SIG_BLOCK, &block, &saved_);
  }
  ~TerminationSignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

// Makes the child's end of one stream (0 input, 1 output, 2 errors) as the
// redirect asks: a pipe (whose other end is the parent's), /dev/null or a
// given descriptor. Ends made here are closed with their Descriptors.
void open_stream(const std::string& name, int stream, const Redirect& redirect,
                 Descriptors& child_side, Descriptors& parent_side, int& child_end,
                 int& parent_end) {
  if (redirect.kind == Redirect::Kind::Pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw SpawnError(name, std::strerror(errno));
    const bool to_child = stream == 0;
    child_end = child_side.add(to_child ? ends[0] : ends[1]);
    parent_end = parent_side.add(to_child ? ends[1] : ends[0]);
  } else if (redirect.kind == Redirect::Kind::Null) {
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) throw SpawnError(name, std::string("/dev/null: ") + std::strerror(errno));
    child_end = child_side.add(fd);
  } else if (redirect.kind == Redirect::Kind::Fd) {
    child_end = redirect.fd;
  }
}

// In the forked child: its process group, signals and streams, then the
// program. A step that fails is reported on report_write.
[[noreturn]] void run_in_child(const SpawnOptions& options, pid_t parent, const int child_ends[3],
                               int report_write, const std::string& path,
                               const std::vector<char*>& args, const std::vector<char*>& envp) {
  if (options.own_process_group) setpgid(0, 0);
#ifdef __linux__
  if (options.end_with_parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before the line above
  }
#else
  (void)parent;
#endif
  // The caller may ignore SIGPIPE or handle the termination signals; the
  // program gets the usual actions and no blocked signal.
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int stream = 0; stream < 3; ++stream) {
    if (child_ends[stream] >= 0) dup2(child_ends[stream], stream);
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
    fail_in_child(report_write, kStepDirectory);
  if (options.before_exec) options.before_exec();
  execve(path.c_str(), args.data(), envp.data());
  fail_in_child(report_write, kStepExec);
}

}  // namespace

SpawnError::SpawnError(const std::string& program, std::string reason)
    : std::runtime_error("cannot start '" + program + "': " + reason), reason_(std::move(reason)) {}

std::string find_program(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  const std::string directories = path ? path : "/bin:/usr/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = directories.find(':', start);
    const std::string_view directory = std::string_view(directories).substr(start, colon - start);
    // An empty entry stands for the working directory.
    const std::string candidate = (directory.empty() ? "." : std::string(directory)) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

Child::Child(const std::vector<std::string>& argv, const SpawnOptions& options)
    : own_group_(options.own_process_group) {
  const std::string name = options.program.empty() && !argv.empty() ? argv[0] : options.program;
  if (argv.empty() || name.empty()) throw SpawnError(name, "no program given");
  const std::string path = find_program(name);
  if (path.empty()) throw SpawnError(name, std::strerror(ENOENT));

  std::vector<std::string> words = argv;
  const std::vector<char*> args = pointers_to(words);
  std::vector<std::string> environment = child_environment(options);
  const std::vector<char*> envp = pointers_to(environment);

  // The child's end and the parent's end of each stream. The child's ends are
  // closed here once the child has its copies; the parent's ends only when
  // something fails before the child runs.
  Descriptors child_side;
  Descriptors parent_side;
  int child_ends[3] = {-1, -1, -1};
  int* parent_ends[3] = {&input_, &output_, &errors_};
  const Redirect* redirects[3] = {&options.in, &options.out, &options.err};
  for (int stream = 0; stream < 3; ++stream) {
    open_stream(name, stream, *redirects[stream], child_side, parent_side, child_ends[stream],
                *parent_ends[stream]);
  }
  // Writes to the child wait with poll, so that they can give up in time.
  if (input_ >= 0) fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw SpawnError(name, std::strerror(errno));
  const int report_read = child_side.add(report[0]);
  int report_write = report[1];

  const pid_t parent = getpid();
  {
    const TerminationSignalsBlocked blocked;
    pid_ = fork();
    if (pid_ == 0) run_in_child(options, parent, child_ends, report_write, path, args, envp);
  }
  if (pid_ < 0) {
    close(report_write);
    input_ = output_ = errors_ = -1;
    throw SpawnError(name, std::string("fork failed: ") + std::strerror(errno));
  }
  // Also here, so that no signal to the group can come before the child made it.
  if (own_group_) setpgid(pid_, pid_);
  close(report_write);

  ChildFailure failure{};
  ssize_t got;
  do {
    got = read(report_read, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    input_ = output_ = errors_ = -1;
    pid_ = -1;
    collected_ = true;
    throw SpawnError(name, failure.step == kStepDirectory
                               ? "cannot change to the directory " + options.directory + ": " +
                                     std::strerror(failure.error)
                               : std::strerror(failure.error));
  }
  parent_side.release();
  registry::add(own_group_ ? -pid_ : pid_);
}

Child::~Child() {
  if (!collected_) stop(0);
}

void Child::close_input() {
  close_fd(input_);
}

std::size_t Child::unread_input() const {
  int unread = 0;
  if (input_ < 0 || ioctl(input_, FIONREAD, &unread) != 0 || unread < 0) return 0;
  return static_cast<std::size_t>(unread);
}

std::optional<int> Child::wait(int timeout_ms) {
  if (status_ || pid_ < 0) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie: its process id, and so its group's,
    // cannot be taken by another process before stop() signals the group.
    const int flags = WEXITED | WNOWAIT | (timeout_ms < 0 ? 0 : WNOHANG);
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, flags) != 0) {
      if (errno == EINTR) continue;
      // Not our child (cannot happen unless someone else collected it).
      status_ = 0;
      collected_ = true;
      return status_;
    }
    if (info.si_pid == pid_) {
      if (info.si_code == CLD_EXITED) {
        status_ = W_EXITCODE(info.si_status, 0);
      } else {
        status_ = W_EXITCODE(0, info.si_status) | (info.si_code == CLD_DUMPED ? WCOREFLAG : 0);
      }
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    const timespec pause = {0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void Child::signal(int signal_number) {
  if (collected_ || pid_ < 0) return;
  if (own_group_) {
    kill(-pid_, signal_number);
  } else if (!status_) {
    kill(pid_, signal_number);
  }
}

void Child::collect() {
  if (collected_) return;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (!status_) status_ = status;
  collected_ = true;
  registry::remove(own_group_ ? -pid_ : pid_);
}

int Child::stop(int grace_ms) {
  if (collected_) return status_.value_or(0);
  close_input();
  if (!status_) wait(grace_ms);
  signal(SIGTERM);
  if (!status_) wait(1000);
  signal(SIGKILL);
  wait(-1);
  collect();
  close_fd(output_);
  close_fd(errors_);
  return *status_;
}

}  // namespace process
