/*
 * Loads a model file in a forked child process, so that a crash while reading ends only the child
 * and reaches the caller as an error text. The child runs the loader, packs its result into one
 * byte string with encode and writes that to a pipe. The parent reads the pipe to its end, reaps
 * the child and rebuilds the result with decode. The bytes carry no field names, so encode and
 * decode must handle the same fields in the same order.
 */
#include "lts/load_apart.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The answer travels as native numbers and byte strings: writer and reader
// are the same program.
class Writer {
 public:
  void number(uint32_t value) { bytes(&value, sizeof value); }
  void text(const std::string& value) {
    number(static_cast<uint32_t>(value.size()));
    bytes(value.data(), value.size());
  }
  void bytes(const void* data, std::size_t size) {
    out_.append(static_cast<const char*>(data), size);
  }
  const std::string& data() const { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool number(uint32_t& value) { return bytes(&value, sizeof value); }
  bool text(std::string& value) {
    uint32_t size;
    // The length is checked against the bytes left before anything is copied, so a cut-off text
    // fails here.
    if (!number(size) || size > data_.size()) return false;
    value.assign(data_.substr(0, size));
    data_.remove_prefix(size);
    return true;
  }
  bool bytes(void* out, std::size_t size) {
    if (size > data_.size()) return false;
    std::memcpy(out, data_.data(), size);
    data_.remove_prefix(size);
    return true;
  }
  template <typename T>
  bool array(std::vector<T>& values) {
    uint32_t count;
    // Dividing avoids an overflow, and checking before resize keeps a wrong count from asking for
    // a huge allocation. With 20 bytes left and 8-byte elements, a count of 2 passes and 3 fails.
    if (!number(count) || count > data_.size() / sizeof(T)) return false;
    values.resize(count);
    return bytes(values.data(), count * sizeof(T));
  }
  bool at_end() const { return data_.empty(); }

 private:
  std::string_view data_;
};

std::string encode(const std::variant<LoadedModel, std::string>& result) {
  Writer out;
  if (const std::string* error = std::get_if<std::string>(&result)) {
    // A leading 0 marks an error, 1 a model. The error "bad" takes 11 bytes: 4 for the mark, 4 for
    // the length, 3 for the text.
    out.number(0);
    out.text(*error);
    return out.data();
  }
  const LoadedModel& loaded = std::get<LoadedModel>(result);
  const CompiledModel& model = loaded.model;
  out.number(1);
  out.number(loaded.format == ModelFormat::dot ? 1 : 0);
  out.number(static_cast<uint32_t>(loaded.warnings.size()));
  for (const std::string& warning : loaded.warnings) out.text(warning);
  out.number(model.initial_state);
  out.number(model.state_count);
  out.number(static_cast<uint32_t>(model.first_transition.size()));
  out.bytes(model.first_transition.data(), model.first_transition.size() * sizeof(uint32_t));
  out.number(static_cast<uint32_t>(model.transitions.size()));
  out.bytes(model.transitions.data(), model.transitions.size() * sizeof(TableModelTransition));
  out.number(static_cast<uint32_t>(model.labels.size()));
  for (const std::string& label : model.labels) out.text(label);
  return out.data();
}

std::optional<std::variant<LoadedModel, std::string>> decode(std::string_view data) {
  using Result = std::variant<LoadedModel, std::string>;
  Reader in(data);
  uint32_t ok;
  if (!in.number(ok)) return std::nullopt;
  if (ok == 0) {
    std::string error;
    if (!in.text(error) || !in.at_end()) return std::nullopt;
    return Result(std::in_place_index<1>, std::move(error));
  }
  LoadedModel loaded;
  uint32_t format, warnings, labels;
  if (!in.number(format) || !in.number(warnings)) return std::nullopt;
  loaded.format = format == 1 ? ModelFormat::dot : ModelFormat::aut;
  // The count needs no check up front: each text takes at least the 4 bytes of its length, so too
  // high a count runs out of data and fails.
  for (uint32_t i = 0; i < warnings; ++i) {
    if (!in.text(loaded.warnings.emplace_back())) return std::nullopt;
  }
  CompiledModel& model = loaded.model;
  if (!in.number(model.initial_state) || !in.number(model.state_count) ||
      !in.array(model.first_transition) || !in.array(model.transitions) || !in.number(labels)) {
    return std::nullopt;
  }
  for (uint32_t i = 0; i < labels; ++i) {
    if (!in.text(model.labels.emplace_back())) return std::nullopt;
  }
  // Leftover bytes mean that the two sides disagree on the layout, so the whole answer is refused.
  if (!in.at_end()) return std::nullopt;
  return Result(std::in_place_index<0>, std::move(loaded));
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t written = write(fd, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

std::string read_all(int fd) {
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of data and a read error both stop here; decode then notices an incomplete answer.
    if (got <= 0) return data;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::variant<LoadedModel, std::string> load_model_file_apart(const std::string& path,
                                                             const ModelFileOptions& options) {
  auto failure = [&path](const std::string& what) { return path + ": error: " + what; };
  int channel[2];
  if (pipe(channel) != 0) {
    return failure(std::string("cannot start the model reader: ") + std::strerror(errno));
  }
  // Nothing buffered may be written twice, by the child too.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    // close may overwrite errno, so it is saved first.
    const int error = errno;
    close(channel[0]);
    close(channel[1]);
    return failure(std::string("cannot start the model reader: ") + std::strerror(error));
  }
  if (child == 0) {
    // If the child kept this read end, its writes would block on a full pipe after the parent had
    // gone, instead of raising SIGPIPE.
    close(channel[0]);
    // A parent that stopped reading is no reason for a message.
    std::signal(SIGPIPE, SIG_DFL);
    const bool sent = write_all(channel[1], encode(load_model_file(path, options)));
    // _exit skips the exit handlers and the stream flushing inherited from the parent.
    _exit(sent ? 0 : 1);
  }
  // While the parent holds a write end, read_all would never see the end of the pipe.
  close(channel[1]);
  // Reading must come before waitpid: a child whose answer exceeds the pipe's capacity blocks
  // until it is read, and both processes would wait forever.
  const std::string data = read_all(channel[0]);
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::optional<std::variant<LoadedModel, std::string>> result = decode(data);
  // An answer counts only if it is complete and the child exited with 0. A loading error sent by
  // the child is such an answer too and is returned as it stands.
  if (result && WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::move(*result);
  if (WIFSIGNALED(status)) {
    return failure("the model reader ended with signal " + std::to_string(WTERMSIG(status)) + " (" +
                   strsignal(WTERMSIG(status)) + ")");
  }
  return failure("the model reader ended without an answer");
}
