// For end-to-end tests: runs a program to its end with no input and gives its
// exit status and what it wrote on its standard output and error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process/process.h"

namespace tester {

struct Result {
  int status = -1;  // the exit status, -1 when a signal ended it
  std::string out;
  std::string err;  // empty when standard error went elsewhere
};

inline std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, got);
  std::fclose(file);
  return text;
}

/// Runs the command; its standard error goes to `err_fd` when one is given.
/// `environment` changes the program's environment as in process::SpawnOptions.
inline Result run_program(
    const std::vector<std::string>& words, int err_fd = -1,
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  process::SpawnOptions options;
  options.in = process::Redirect::null();
  options.out = process::Redirect::to_fd(fileno(out));
  options.err = process::Redirect::to_fd(err_fd >= 0 ? err_fd : fileno(err));
  options.environment = std::move(environment);
  Result result;
  {
    process::Child program(words, options);
    const int status = program.stop(600000);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  result.out = read_all(out);
  result.err = read_all(err);
  return result;
}

}  // namespace tester
