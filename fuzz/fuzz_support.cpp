/*
 * Gives fuzz targets their input stream, control of descriptor 1 and a common way to fail. Output
 * is redirected at descriptor level with dup2, so stdio's buffer must be flushed before each
 * switch or read. Failures in here end in property_failed too, which aborts.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

// Present only when the program is built with a leak checker.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace fuzz {

ByteStream::ByteStream(const std::uint8_t* data, std::size_t size)
    : bytes_(reinterpret_cast<const char*>(data), size) {
  // fmemopen refuses an empty buffer; an empty file reads the same.
  stream_ =
      bytes_.empty() ? std::fopen("/dev/null", "r") : fmemopen(bytes_.data(), bytes_.size(), "r");
  if (stream_ == nullptr) property_failed("fuzz_support", "cannot open a stream over the input");
}

ByteStream::~ByteStream() {
  if (stream_ != nullptr) std::fclose(stream_);
}

StdoutCapture::StdoutCapture() {
  // Text still buffered belongs to the old destination; unflushed, it would turn up in the first
  // take().
  std::fflush(stdout);
  fd_ = memfd_create("fuzz-stdout", 0);
  if (fd_ < 0 || dup2(fd_, STDOUT_FILENO) < 0)
    property_failed("fuzz_support", "cannot capture standard output");
}

std::string StdoutCapture::take() {
  std::fflush(stdout);
  std::string text;
  // The end offset is the byte count: after 12 written bytes this gives 12.
  off_t size = lseek(fd_, 0, SEEK_END);
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < text.size()) {
      // pread may return fewer bytes than asked, hence the loop, and leaves the shared offset
      // alone.
      ssize_t n = pread(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Drops the zero-filled tail if reading stopped early.
    text.resize(done);
  }
  // Descriptor 1 shares the offset with fd_: both start again at 0.
  if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0)
    property_failed("fuzz_support", "cannot reset the captured output");
  return text;
}

void set_up_for_the_process(void (*set_up)()) {
  // An undefined weak symbol has a null address, so calling it untested would crash.
  if (__lsan_disable != nullptr) __lsan_disable();
  set_up();
  if (__lsan_enable != nullptr) __lsan_enable();
}

void silence_stdout() {
  std::fflush(stdout);
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0)
    property_failed("fuzz_support", "cannot silence standard output");
  // Descriptor 1 keeps /dev/null open by itself.
  close(null_fd);
}

void property_failed(const char* target, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: property broken: %s\n", target, message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
