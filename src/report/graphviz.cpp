#include "report/graphviz.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern char** environ;

namespace report {
namespace {

// dot lays out a graph of the size the report draws in well under a second;
// this only guards against a program that never ends.
constexpr int kWaitLimitMs = 60 * 1000;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  return text;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

// Waits for the child to end, at most kWaitLimitMs; stops it after that.
int wait_for(pid_t pid, bool& timed_out) {
  int status = 0;
  const timespec pause = {0, 5 * 1000 * 1000};
  for (int waited = 0;; waited += 5) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    if (waited >= kWaitLimitMs) {
      timed_out = true;
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return status;
    }
    nanosleep(&pause, nullptr);
  }
}

// The <svg> element of dot's output: from "<svg" on, and sized by the page (its
// natural size as the largest it is drawn) rather than fixed in points.
std::string svg_element(const std::string& output) {
  const std::size_t start = output.find("<svg");
  if (start == std::string::npos) return "";
  std::string svg = output.substr(start);
  const std::size_t tag_end = svg.find('>');
  std::string tag = svg.substr(0, tag_end);
  std::string width;
  for (const char* attribute : {"width=\"", "height=\""}) {
    const std::size_t at = tag.find(attribute);
    if (at == std::string::npos) continue;
    const std::size_t value_start = at + std::strlen(attribute);
    const std::size_t value_end = tag.find('"', value_start);
    if (value_end == std::string::npos) continue;
    if (attribute[0] == 'w') width = tag.substr(value_start, value_end - value_start);
    tag.erase(at, value_end + 1 - at);
  }
  tag += " class=\"model-drawing\"";
  if (!width.empty()) tag += " style=\"max-width: " + width + "\"";
  while (!svg.empty() && (svg.back() == '\n' || svg.back() == ' ')) svg.pop_back();
  return tag + svg.substr(tag_end) + "\n";
}

}  // namespace

Drawing draw_with_dot(const std::string& program, std::string_view graph) {
  Drawing drawing;
  File input(std::tmpfile()), output(std::tmpfile()), errors(std::tmpfile());
  if (!input || !output || !errors) {
    drawing.error = std::string("cannot make a temporary file: ") + std::strerror(errno);
    return drawing;
  }
  if (std::fwrite(graph.data(), 1, graph.size(), input.get()) != graph.size() ||
      std::fflush(input.get()) != 0) {
    drawing.error = std::string("cannot write a temporary file: ") + std::strerror(errno);
    return drawing;
  }
  std::rewind(input.get());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(input.get()), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(output.get()), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(errors.get()), STDERR_FILENO);
  std::vector<std::string> words = {program, "-Tsvg"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    if (spawned == ENOENT) {
      drawing.status = Drawing::Status::NotInstalled;
    } else {
      drawing.error = "cannot start " + program + ": " + std::strerror(spawned);
    }
    return drawing;
  }

  bool timed_out = false;
  const int status = wait_for(pid, timed_out);
  if (timed_out) {
    drawing.error =
        program + " did not finish within " + std::to_string(kWaitLimitMs / 1000) + " s";
    return drawing;
  }
  // A shell-less start reports a missing program only from the child on some
  // systems: exit status 127 with nothing drawn.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && read_all(output.get()).empty()) {
    drawing.status = Drawing::Status::NotInstalled;
    return drawing;
  }
  drawing.svg =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 ? svg_element(read_all(output.get())) : "";
  if (drawing.svg.empty()) {
    std::string message = read_all(errors.get());
    message = message.substr(0, message.find('\n'));
    drawing.error =
        program + " " + describe_status(status) + (message.empty() ? "" : ": " + message);
    return drawing;
  }
  drawing.status = Drawing::Status::Drawn;
  return drawing;
}

}  // namespace report
