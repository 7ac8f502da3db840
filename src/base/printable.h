// Quoting of file text and file names inside diagnostics.
#pragma once

#include <string>
#include <string_view>

/// The text with control bytes, and bytes that are not part of well-formed
/// UTF-8, written as \xNN, so that a message stays one line of valid text
/// whatever a file name or a file holds.
std::string escaped(std::string_view text);

/// The text escaped as above, in single quotes, and anything past 60 bytes
/// replaced by "..." (never cutting a character in two).
std::string printable(std::string_view text);
