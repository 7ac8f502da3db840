/*
 * Writes files as a whole and tells whether paths lead to the same file. write_whole_file follows
 * links to the real target, then either writes straight through a device or pipe, or fills a
 * temporary file beside the target and renames it into place. Both ways share write_all, and
 * errors travel back as optional texts, where nothing means success. overwritten_file uses
 * same_file to compare a program's outputs with its inputs and with each other before writing.
 */
#include "base/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace files {
namespace {

std::optional<std::string> write_all(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    // write may take only part of the text, so the loop goes on from `done`. An interrupted call
    // is repeated, and a result of 0 counts as an I/O error, because repeating it could loop
    // forever.
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return std::string(std::strerror(errno));
    if (wrote == 0) return std::string(std::strerror(EIO));
    done += static_cast<std::size_t>(wrote);
  }
  return std::nullopt;
}

// The path with its symbolic links followed, as far as they lead to something;
// a link to a missing file gives the missing file's path.
std::string resolved(const std::string& path) {
  std::error_code error;
  std::filesystem::path target = path;
  // The limit ends the walk when links point at each other in a circle.
  for (int hops = 0; hops < 40; ++hops) {
    if (!std::filesystem::is_symlink(target, error)) break;
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    // A relative link counts from the folder of the link, not from the working directory: /a/link
    // pointing to b.txt gives /a/b.txt.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target.string();
}

// Writes through a device or a pipe that is there already.
std::optional<std::string> write_through(const std::string& path, const struct stat& status,
                                         std::string_view content) {
  // A pipe without a reader would block the open for good.
  const int flags = O_WRONLY | O_CLOEXEC | (S_ISFIFO(status.st_mode) ? O_NONBLOCK : 0);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    if (errno == ENXIO) return std::string("it is a pipe that nothing reads");
    return std::string(std::strerror(errno));
  }
  // Non-blocking mode was needed for the open alone. Left on, a full pipe would make write fail
  // with EAGAIN instead of waiting for the reader.
  if (S_ISFIFO(status.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::optional<std::string> error = write_all(fd, content);
  if (close(fd) != 0 && !error) error = std::strerror(errno);
  return error;
}

}  // namespace

std::optional<std::string> write_whole_file(const std::string& path, std::string_view content) {
  const std::string target = resolved(path);
  struct stat status;
  const bool exists = ::stat(target.c_str(), &status) == 0;
  // ENOENT means a file still to be made; any other failure, such as a folder that may not be
  // searched, ends the write here.
  if (!exists && errno != ENOENT) return std::string(std::strerror(errno));
  mode_t mode = 0666;
  if (exists) {
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))
      return write_through(target, status, content);
    if (S_ISDIR(status.st_mode)) return std::string("it is a directory");
    if (!S_ISREG(status.st_mode)) return std::string("it is not a regular file");
    mode = status.st_mode & 07777;
  } else {
    // umask can be read only by setting it, so the old mask is put back at once. With a mask of
    // 022 a new file gets mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  const std::filesystem::path where = target;
  std::string temporary =
      (where.parent_path() / ("." + where.filename().string() + ".XXXXXX")).string();
  // The temporary lies in the target's folder because rename cannot cross file systems. mkostemp
  // creates it for the owner alone, hence the fchmod below.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  std::optional<std::string> error = write_all(fd, content);
  if (!error && fchmod(fd, mode) != 0) error = std::strerror(errno);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (!error && fsync(fd) != 0) error = std::strerror(errno);
  if (close(fd) != 0 && !error) error = std::strerror(errno);
  if (!error && std::rename(temporary.c_str(), target.c_str()) != 0) error = std::strerror(errno);
  // Each step above is skipped once `error` is set, except close, which always runs. The old file
  // is then still in place and just the temporary has to go.
  if (error) unlink(temporary.c_str());
  return error;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  const auto normal = [](const std::string& path) {
    std::error_code error;
    // Reached when at least one path cannot be examined. weakly_canonical resolves the part that
    // exists and normalises the rest, so files not yet made can be compared as well.
    std::filesystem::path full = std::filesystem::absolute(resolved(path), error);
    if (error) return std::filesystem::path(path).lexically_normal();
    const std::filesystem::path real = std::filesystem::weakly_canonical(full, error);
    return (error ? full : real).lexically_normal();
  };
  return normal(a) == normal(b);
}

std::optional<std::string> overwritten_file(const std::vector<FileRole>& inputs,
                                            const std::vector<FileRole>& outputs) {
  const auto stream_like = [](const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 &&
           (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const FileRole& output = outputs[i];
    if (output.path.empty() || stream_like(output.path)) continue;
    const auto clash = [&](const FileRole& other, const char* also) -> std::optional<std::string> {
      if (other.path.empty() || !same_file(output.path, other.path)) return std::nullopt;
      return "will not write " + output.role + " over " + output.path + ": it is " + also +
             (other.path == output.path ? "" : other.path + ", ") + other.role;
    };
    for (const FileRole& input : inputs)
      if (std::optional<std::string> message = clash(input, "")) return message;
    // Looks at earlier outputs only, so an output is not compared with itself and a clash between
    // two is reported at the later one.
    for (std::size_t j = 0; j < i; ++j)
      if (std::optional<std::string> message = clash(outputs[j], "also ")) return message;
  }
  return std::nullopt;
}

}  // namespace files
