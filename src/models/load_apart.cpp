/*
 * Runs load_model_file in a forked child and carries its answer back through a pipe. send writes
 * the result field by field through Writer, and receive reads the same fields in the same order
 * through Reader, so the two must be changed together. load_model_file_apart joins them: the
 * child's callback sends, the parent's receives, and the answer is handed out only if it was
 * complete and the child exited with status 0. Otherwise the caller gets an error line built here
 * from the path and the reason.
 */
#include "models/load_apart.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "process/process.h"

namespace {

// The answer travels through the pipe as native numbers and byte strings:
// writer and reader are the same program. Small items go through a buffer;
// the tables go straight from and into their vectors, copied by no one else.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}

  void number(uint32_t value) { small(&value, sizeof value); }
  void text(const std::string& value) {
    number(static_cast<uint32_t>(value.size()));
    small(value.data(), value.size());
  }
  // Sends the elements as raw bytes, so T must be trivially copyable.
  template <typename T>
  void array(const std::vector<T>& values) {
    number(static_cast<uint32_t>(values.size()));
    // The count and whatever was buffered before it must leave first, or the elements would
    // overtake them in the pipe.
    flush();
    write_all(values.data(), values.size() * sizeof(T));
  }
  /// False once a write failed.
  bool flush() {
    write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }

 private:
  void small(const void* data, std::size_t size) {
    buffer_.append(static_cast<const char*>(data), size);
    if (buffer_.size() >= 1 << 16) flush();
  }

  void write_all(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    // One write may take only part of the data, so the loop goes on from where it stopped. After a
    // failure ok_ stays false and later calls write nothing.
    while (ok_ && size > 0) {
      ssize_t written = write(fd_, bytes, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        ok_ = false;
        break;
      }
      bytes += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  int fd_;
  bool ok_ = true;
  std::string buffer_;
};

class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}

  bool number(uint32_t& value) { return bytes(&value, sizeof value); }
  bool text(std::string& value) {
    uint32_t size;
    if (!number(size)) return false;
    value.resize(size);
    return bytes(value.data(), size);
  }
  template <typename T>
  bool array(std::vector<T>& values) {
    uint32_t count;
    if (!number(count)) return false;
    values.resize(count);
    return bytes(values.data(), count * sizeof(T));
  }
  /// True when the writer has nothing more to say.
  bool at_end() {
    // Asks for one byte more than the answer has; on a pipe this also waits until the writing end
    // is closed.
    char extra;
    return !bytes(&extra, 1);
  }

 private:
  bool bytes(void* out, std::size_t size) {
    if (size == 0) return true;  // an empty array may have no storage at all
    char* to = static_cast<char*>(out);
    // Takes what the buffer still holds first: with 10 bytes left and 100 wanted, 10 are copied
    // and 90 remain to be read.
    const std::size_t buffered = std::min(size, end_ - start_);
    std::memcpy(to, buffer_ + start_, buffered);
    start_ += buffered;
    to += buffered;
    size -= buffered;
    if (size == 0) return true;
    // Large reads go straight to their place, small ones through the buffer.
    if (size >= sizeof buffer_) return read_exactly(to, size);
    // The buffer is used up here. It is refilled from the front until it holds at least size
    // bytes; what read gives beyond that stays between start_ and end_ for the next call.
    start_ = end_ = 0;
    while (end_ < size) {
      ssize_t got = read(fd_, buffer_ + end_, sizeof buffer_ - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      end_ += static_cast<std::size_t>(got);
    }
    std::memcpy(to, buffer_, size);
    start_ = size;
    return true;
  }

  bool read_exactly(char* to, std::size_t size) {
    while (size > 0) {
      ssize_t got = read(fd_, to, size);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      to += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  int fd_;
  char buffer_[1 << 16];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// A leading 0 announces an error line, a leading 1 a model, and each list is preceded by its
// length. Writer does not flush when it goes away, so both paths end in flush, whose result tells
// whether all of it was written.
bool send(int fd, const std::variant<LoadedModel, std::string>& result) {
  Writer out(fd);
  if (const std::string* error = std::get_if<std::string>(&result)) {
    out.number(0);
    out.text(*error);
    return out.flush();
  }
  const LoadedModel& loaded = std::get<LoadedModel>(result);
  const CompiledModel& model = loaded.model;
  out.number(1);
  out.number(loaded.format == ModelFormat::dot ? 1 : 0);
  out.number(static_cast<uint32_t>(loaded.warnings.size()));
  for (const std::string& warning : loaded.warnings) out.text(warning);
  out.number(model.initial_state);
  out.number(model.state_count);
  out.number(static_cast<uint32_t>(model.labels.size()));
  for (const std::string& label : model.labels) out.text(label);
  out.array(model.first_transition);
  out.array(model.transitions);
  out.array(model.file_index);
  return out.flush();
}

std::optional<std::variant<LoadedModel, std::string>> receive(int fd) {
  using Result = std::variant<LoadedModel, std::string>;
  // Reader contains a 64 KiB buffer, which this keeps off the stack.
  auto reader = std::make_unique<Reader>(fd);
  Reader& in = *reader;
  uint32_t ok;
  if (!in.number(ok)) return std::nullopt;
  if (ok == 0) {
    std::string error;
    // Bytes after the expected end make the answer invalid, just as missing ones do.
    if (!in.text(error) || !in.at_end()) return std::nullopt;
    return Result(std::in_place_index<1>, std::move(error));
  }
  LoadedModel loaded;
  uint32_t format, warnings, labels;
  if (!in.number(format) || !in.number(warnings)) return std::nullopt;
  loaded.format = format == 1 ? ModelFormat::dot : ModelFormat::aut;
  for (uint32_t i = 0; i < warnings; ++i) {
    if (!in.text(loaded.warnings.emplace_back())) return std::nullopt;
  }
  CompiledModel& model = loaded.model;
  if (!in.number(model.initial_state) || !in.number(model.state_count) || !in.number(labels)) {
    return std::nullopt;
  }
  for (uint32_t i = 0; i < labels; ++i) {
    if (!in.text(model.labels.emplace_back())) return std::nullopt;
  }
  if (!in.array(model.first_transition) || !in.array(model.transitions) ||
      !in.array(model.file_index) || !in.at_end()) {
    return std::nullopt;
  }
  return Result(std::in_place_index<0>, std::move(loaded));
}

}  // namespace

std::variant<LoadedModel, std::string> load_model_file_apart(const std::string& path,
                                                             const ModelFileOptions& options) {
  auto failure = [&path](const std::string& what) { return path + ": error: " + what; };
  std::optional<std::variant<LoadedModel, std::string>> result;
  int status = 0;
  try {
    status = process::run_forked(
        "the model reader",
        [&](int fd) { return send(fd, load_model_file(path, options)) ? 0 : 1; },
        [&](int fd) {
          // Resizing to a received length may run out of memory. That counts as no answer, so the
          // exception does not leave the callback.
          try {
            result = receive(fd);
          } catch (const std::bad_alloc&) {
            result.reset();
          }
        });
  } catch (const process::SpawnError& error) {
    return failure("cannot start the model reader: " + error.reason());
  }
  // Both are required: a complete answer from a child that then failed is not used, nor is a
  // cut-off answer from one that exited with 0.
  if (result && WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::move(*result);
  // A crash while reading the model, such as a stack overflow, ends only the child and becomes an
  // error line with the signal's number and name.
  if (WIFSIGNALED(status)) {
    return failure("the model reader ended with signal " + std::to_string(WTERMSIG(status)) + " (" +
                   strsignal(WTERMSIG(status)) + ")");
  }
  return failure("the model reader ended without an answer");
}
