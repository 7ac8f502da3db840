// Helpers of the model tests: text written on a stream, and on standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "caesar/caesar_graph.h"

/// Everything that write(stream) writes on a fresh stream.
inline std::string written(const std::function<void(std::FILE*)>& write) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&bytes, &size);
  write(stream);
  std::fclose(stream);
  std::string text(bytes, size);
  std::free(bytes);
  return text;
}

/// Everything that run() writes on standard output.
inline std::string stdout_of(const std::function<void()>& run) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  run();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

/// A label block holding a label number, as the models fill it.
struct LabelBlock {
  alignas(4) unsigned char bytes[4];
  CAESAR_TYPE_LABEL get() { return reinterpret_cast<CAESAR_TYPE_LABEL>(bytes); }
};

inline LabelBlock label_block(CAESAR_TYPE_NATURAL number) {
  LabelBlock block;
  std::memcpy(block.bytes, &number, sizeof number);
  return block;
}
