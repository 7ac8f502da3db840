#include "coverage/write_back.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace coverage {
namespace {

std::string failure(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

// The file that the path finally names, so that a data file reached through a
// symbolic link is updated in place rather than replaced by a plain file. A path
// that does not resolve (the file was removed meanwhile) is used as it is.
std::string resolve(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// The new file should look like the old one to its users: same owner where we
// may set it, same permission bits. A file that vanished meanwhile gets what a
// freshly created file would get.
void copy_attributes(int fd, const std::string& target) {
  struct stat old_file;
  if (::stat(target.c_str(), &old_file) == 0) {
    if (old_file.st_uid != ::geteuid() || old_file.st_gid != ::getegid()) {
      // Only root may give a file away; for anyone else the new file stays theirs.
      [[maybe_unused]] const int given = ::fchown(fd, old_file.st_uid, old_file.st_gid);
    }
    ::fchmod(fd, old_file.st_mode & 0777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
}

// Writes the text to a temporary file beside the target and renames it over
// the target.
std::optional<std::string> replace(const std::string& target, const std::string& text) {
  std::string temporary = directory_of(target) + "/.coverage-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return failure("cannot create a temporary file in its directory");

  copy_attributes(fd, target);
  std::optional<std::string> error;
  if (!write_all(fd, text)) {
    error = failure("cannot write the new table");
  } else if (::fsync(fd) != 0) {
    error = failure("cannot flush the new table");
  }
  if (::close(fd) != 0 && !error) error = failure("cannot close the new table");
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = failure("cannot replace the old file");
  }
  if (error) ::unlink(temporary.c_str());
  return error;
}

// Closes the descriptor when it goes, which also releases a lock on it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A file without any write permission bit is read-only even for root, who
// may write anything: someone made it so on purpose.
bool read_only(const std::string& target, const struct stat& status) {
  return (status.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0;
}

std::optional<std::string> rewrite_from(int fd, const Rewrite& rewrite, std::string& text) {
  // A stream of its own over the same open file: closing it keeps the lock,
  // which belongs to the open file until its last descriptor is closed.
  const int copy = ::dup(fd);
  std::FILE* current = copy < 0 ? nullptr : ::fdopen(copy, "r");
  if (current == nullptr) {
    std::optional<std::string> error = failure("cannot read the data file again");
    if (copy >= 0) ::close(copy);
    return error;
  }
  std::optional<std::string> made = rewrite(current);
  std::fclose(current);
  if (!made) return std::string("cannot read the data file again");
  text = std::move(*made);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> update_file(const std::string& path, const Rewrite& rewrite) {
  const std::string target = resolve(path);
  for (;;) {
    // Opened without waiting: a pipe must be refused, not waited on.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) {
      // The file has gone meanwhile: it is made again from nothing.
      std::optional<std::string> text = rewrite(nullptr);
      if (!text) return std::string("cannot make the new table");
      return replace(target, *text);
    }
    if (fd < 0) return failure("cannot open the data file");
    const Descriptor file(fd);
    struct stat opened;
    if (::fstat(fd, &opened) != 0) return failure("cannot examine the data file");
    if (!S_ISREG(opened.st_mode)) return std::string("data file is not a regular file");
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return failure("cannot lock the data file");
    }
    // Another run may have replaced the file while this one waited for the
    // lock: then the lock is on the old file, and the new one is locked instead.
    struct stat named;
    if (::stat(target.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      continue;
    }
    if (read_only(target, named)) return std::string("data file is read-only");
    std::string text;
    if (std::optional<std::string> error = rewrite_from(fd, rewrite, text)) return error;
    return replace(target, text);
  }
}

}  // namespace coverage
