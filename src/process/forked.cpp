// Work done in a forked copy of the caller, its answer read through a pipe.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "process/process.h"
#include "process/registry.h"

namespace process {

int run_forked(const std::string& what, const std::function<int(int fd)>& work,
               const std::function<void(int fd)>& read) {
  int channel[2];
  if (pipe(channel) != 0) throw SpawnError(what, std::strerror(errno));
  // Nothing buffered may be written twice, by the child too.
  std::fflush(nullptr);
  // As for a program: no termination signal between fork and the child's own
  // dispositions may run the caller's handler in the child.
  sigset_t block, saved;
  sigemptyset(&block);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, signal_number);
  sigprocmask(SIG_BLOCK, &block, &saved);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // The child ends with its caller: a caller stopped while the work goes on
    // leaves nothing behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    // A caller that stopped reading is no reason for a message, and the
    // caller's handlers (which stop the caller's children) are not the child's.
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(signal_number, SIG_DFL);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    int status = 1;
    try {
      status = work(channel[1]);
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  const int fork_error = errno;
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  close(channel[1]);
  if (child < 0) {
    close(channel[0]);
    throw SpawnError(what, std::string("fork failed: ") + std::strerror(fork_error));
  }
  registry::add(child);
  auto collect = [&] {
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    registry::remove(child);
    return status;
  };
  try {
    read(channel[0]);
  } catch (...) {
    collect();
    throw;
  }
  return collect();
}

}  // namespace process
