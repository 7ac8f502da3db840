// Small text helpers for messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tester {

/// The text in double quotes, with tabs, line ends, other control bytes and
/// bytes above 127 written as escapes, so that a message shows exactly what was
/// seen.
std::string quote(std::string_view text);

/// The words joined with blanks, each in single quotes when a shell would read
/// it otherwise: a command line a user can copy.
std::string shell_command(const std::vector<std::string>& words);

}  // namespace tester
