// Quoting of file text inside diagnostics.
#pragma once

#include <string>
#include <string_view>

/// The text in single quotes, control bytes written as \xNN and anything past
/// 60 bytes replaced by "...", so a message stays one readable line.
std::string printable(std::string_view text);
