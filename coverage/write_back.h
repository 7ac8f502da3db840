// Replacing a data file without ever leaving it half written.
#pragma once

#include <optional>
#include <string>

namespace coverage {

/// Replaces the contents of the file at path with text: the text goes to a new
/// temporary file in the same directory, which is flushed to disk, given the old
/// file's permission bits and then renamed over the old file (over the file a
/// symbolic link points to, if path is one). On failure the old file is as it
/// was, the temporary file is removed, and the reason is returned.
std::optional<std::string> replace_file(const std::string& path, const std::string& text);

}  // namespace coverage
