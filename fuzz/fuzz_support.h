// Small helpers shared by the fuzz targets: fuzz bytes as a stream, standard
// output captured in memory, and the silencing of standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fuzz {

/// A read-only stream over a private copy of the bytes (NUL bytes included).
/// The stream is closed when the object goes.
class ByteStream {
 public:
  ByteStream(const std::uint8_t* data, std::size_t size);
  explicit ByteStream(std::string_view bytes)
      : ByteStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  std::FILE* get() const { return stream_; }

 private:
  std::string bytes_;
  std::FILE* stream_ = nullptr;
};

/// Sends standard output (file descriptor 1 and the stdout stream) into an
/// in-memory file for the rest of the process; take() hands back what was
/// written since the last call and starts afresh. Fuzzing tools report on
/// standard error, so they are not affected.
class StdoutCapture {
 public:
  StdoutCapture();
  std::string take();

 private:
  int fd_ = -1;
};

/// Runs the set-up with the leak checker looking away: what it allocates lives
/// for the whole process. primer's model keeps a stream made with fopencookie,
/// and the C library hides the pointer to its buffer from leak checkers, so a
/// check between two inputs would take that buffer for lost.
void set_up_for_the_process(void (*set_up)());

/// Sends standard output to /dev/null for the rest of the process.
void silence_stdout();

/// Aborts with the message on standard error: a fuzz target's way of saying
/// that an input broke a property it checks.
[[noreturn]] void property_failed(const char* target, const std::string& message);

}  // namespace fuzz
