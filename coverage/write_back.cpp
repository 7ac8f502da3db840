#include "coverage/write_back.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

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

}  // namespace

std::optional<std::string> replace_file(const std::string& path, const std::string& text) {
  const std::string target = resolve(path);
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

}  // namespace coverage
