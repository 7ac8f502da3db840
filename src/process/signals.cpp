// Signals: their names, the words for how a child ended, and the handler that
// stops every child when the program is interrupted. The children are kept in a
// fixed table of atomics, the only form a signal handler may read safely.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "process/process.h"
#include "process/registry.h"

namespace process {
namespace {

// More children than this at once are not stopped by the handler; their
// end_with_parent option is then the only backstop.
constexpr int kMaxChildren = 64;
std::atomic<pid_t> g_children[kMaxChildren];

void (*g_last_words)(int) = nullptr;

// The folder to empty and remove on a termination signal: its path as a C
// string, published by the flag once written.
char g_folder[4096];
std::atomic<bool> g_folder_set{false};

// Removes the files in the folder and then the folder, with system calls
// only: it runs in the handler. A few passes, in case a file comes while it
// removes (a child that was slow to end); a folder in it stays.
void remove_folder(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int pass = 0; dir >= 0 && pass < 4 && rmdir(path) != 0; ++pass) {
    lseek(dir, 0, SEEK_SET);
    alignas(8) char entries[8192];
    for (long got; (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        unlinkat(dir, entry->d_name, 0);  // fails harmlessly on "." and ".."
        at += entry->d_reclen;
      }
    }
  }
  if (dir >= 0) close(dir);
}

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// True once the child (a pid, or minus the pid of a group leader) has ended;
// it is left a zombie.
bool has_ended(pid_t target) {
  siginfo_t info{};
  const pid_t pid = target < 0 ? -target : target;
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

void on_termination(int signal_number) {
  for (std::atomic<pid_t>& child : g_children) {
    const pid_t target = child.load();
    if (target != 0) kill(target, SIGTERM);
  }
  for (int wait = 0; wait < 100; ++wait) {
    bool all_ended = true;
    for (std::atomic<pid_t>& child : g_children) {
      const pid_t target = child.load();
      if (target != 0 && !has_ended(target)) all_ended = false;
    }
    if (all_ended) break;
    const timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  for (std::atomic<pid_t>& child : g_children) {
    const pid_t target = child.load();
    if (target != 0) kill(target, SIGKILL);
  }
  if (g_folder_set.load()) remove_folder(g_folder);
  if (g_last_words) g_last_words(signal_number);
  _exit(128 + signal_number);
}

}  // namespace

namespace registry {

void add(pid_t target) {
  for (std::atomic<pid_t>& child : g_children) {
    pid_t free = 0;
    if (child.compare_exchange_strong(free, target)) return;
  }
}

void remove(pid_t target) {
  for (std::atomic<pid_t>& child : g_children) {
    pid_t expected = target;
    if (child.compare_exchange_strong(expected, 0)) return;
  }
}

}  // namespace registry

std::string signal_name(int signal_number) {
  if (const char* abbreviation = sigabbrev_np(signal_number))
    return std::string("SIG") + abbreviation;
  return "signal " + std::to_string(signal_number);
}

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    std::string text = "was killed by " + signal_name(WTERMSIG(status));
    if (const char* description = strsignal(WTERMSIG(status)))
      text += std::string(" (") + description + ")";
    return text;
  }
  return "ended with wait status " + std::to_string(status);
}

void remove_folder_on_termination(const std::string& path) {
  g_folder_set = false;
  if (path.empty() || path.size() >= sizeof g_folder) return;
  memcpy(g_folder, path.c_str(), path.size() + 1);
  g_folder_set = true;
}

void stop_children_on_termination(void (*last_words)(int signal_number)) {
  g_last_words = last_words;
  struct sigaction action {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal waits until the program has ended.
  for (int signal_number : kTerminationSignals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : kTerminationSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace process
