// Line-by-line reading and whole writes on pipes, each with a time limit: a
// program that stops talking, or stops listening, can only cost the caller the
// time it allowed.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "process/process.h"

namespace process {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 64 * 1024;

// Milliseconds left until the deadline, for poll: -1 without a deadline.
int poll_timeout(int timeout_ms, Clock::time_point deadline) {
  if (timeout_ms < 0) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

LineReader::LineReader(int fd, std::size_t max_line) : fd_(fd), max_line_(max_line) {}

bool LineReader::has_line() const {
  const std::size_t available = end_ - begin_;
  return (available > 0 && std::memchr(buffer_.data() + begin_, '\n', available) != nullptr) ||
         available >= max_line_ || (closed_ && available > 0);
}

ReadResult LineReader::read_line(std::string_view& line, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* end = available > 0 ? std::memchr(start, '\n', available) : nullptr;
    if (end || available >= max_line_ || (closed_ && available > 0)) {
      std::size_t length =
          end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) : available;
      // A line longer than the limit comes in pieces; only the last ends at "\n".
      const bool whole = end && length <= max_line_;
      length = std::min(length, max_line_);
      line = std::string_view(start, length);
      begin_ += whole ? length + 1 : length;
      return ReadResult::Line;
    }
    if (closed_) return ReadResult::Closed;

    // Keep the unread text at the front, then read more after it.
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, available);
      begin_ = 0;
      end_ = available;
    }
    if (end_ == buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), kChunk));
    if (timeout_ms >= 0) {
      pollfd waiting = {fd_, POLLIN, 0};
      const int ready = poll(&waiting, 1, poll_timeout(timeout_ms, deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return ReadResult::Timeout;
    }
    const ssize_t got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiting = {fd_, POLLIN, 0};
      poll(&waiting, 1, poll_timeout(timeout_ms, deadline));
      continue;
    }
    closed_ = true;  // the end, or a read error: nothing more will come
  }
}

WriteResult write_all(int fd, std::string_view data, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiting = {fd, POLLOUT, 0};
      const int ready = poll(&waiting, 1, poll_timeout(timeout_ms, deadline));
      if (ready == 0) return WriteResult::Timeout;
      continue;
    }
    return WriteResult::Closed;  // EPIPE: the reader is gone
  }
  return WriteResult::Done;
}

}  // namespace process
