// Updating a data file in place of other runs that may update it at the same
// time, without ever leaving it half written.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace coverage {

/// Makes the new text of the file from its current contents (null when there
/// is no file); nothing when those contents cannot be read.
using Rewrite = std::function<std::optional<std::string>(std::FILE* current)>;

/// Replaces the file at path (the file a symbolic link points to, if path is
/// one) with the text that rewrite makes of its contents. The file is locked
/// (flock) from the read to the replacement, so concurrent updates follow one
/// another and each sees the result of the one before. The text goes to a new
/// temporary file in the same directory, which is flushed to disk, given the
/// old file's permission bits and then renamed over the old file. Only a
/// regular file that its user may write, or a missing one, is replaced. On
/// failure the old file is as it was, the temporary file is removed, and the
/// reason is returned.
std::optional<std::string> update_file(const std::string& path, const Rewrite& rewrite);

}  // namespace coverage
