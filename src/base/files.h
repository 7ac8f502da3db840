// Files the programs write as a whole (reports, summaries) and the question
// whether two paths name one file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

/// Writes `content` to `path` so that a reader sees the old file or the new
/// one, never half of it: written to a fresh temporary name in the same
/// folder, then renamed onto the file. A symbolic link is followed and its
/// target replaced. A character device or a named pipe (/dev/null, a process
/// substitution) is written through, not replaced; a pipe without a reader,
/// a directory or anything else that is not a regular file is refused. Every
/// short write (a full disk, /dev/full) is an error. Returns nothing on
/// success, else why the file was not written ("No space left on device", "it
/// is a directory").
std::optional<std::string> write_whole_file(const std::string& path, std::string_view content);

/// Whether the two paths name one file: the same device and inode where both
/// exist, else the same path once made absolute and normalised (following the
/// symbolic links that exist).
bool same_file(const std::string& a, const std::string& b);

/// A file a program reads or writes, and what it is to the user: "the log
/// (--log)", "the model (-m)".
struct FileRole {
  std::string path;
  std::string role;
};

/// Why a program must not go on writing `outputs`: one of them is one of the
/// `inputs` or another output ("will not write the report (--report) over
/// a.log: it is the log (--log)"), compared with same_file. Devices and pipes
/// (/dev/null for two outputs) never clash. Nothing when all are apart.
std::optional<std::string> overwritten_file(const std::vector<FileRole>& inputs,
                                            const std::vector<FileRole>& outputs);

}  // namespace files
