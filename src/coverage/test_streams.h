// Streams over strings for the tests of this folder.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace coverage::testing {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

/// A stream that reads the text from its start.
inline File read_from(const std::string& text) {
  File file(std::tmpfile());
  if (file) {
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
  }
  return file;
}

/// Everything written to the stream so far.
inline std::string contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) text.push_back(static_cast<char>(c));
  return text;
}

}  // namespace coverage::testing
