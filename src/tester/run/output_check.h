// Whether a line that the implementation wrote can be judged as it stands. The
// event reader skips white space and comments and drops characters it does not
// know; primer splits fields at tabs, drops an '=' at the start of a value and
// reads lines of limited length. A line that any of these would alter is not
// passed on, so that the text judged is always the text written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tester {

/// Why the line cannot be an output event as written ("it holds '$', which
/// event texts drop"), or none when it can be passed to primer unchanged.
/// `max_length` is the longest event text a command line can carry.
std::optional<std::string> malformed_output(std::string_view line, std::size_t max_length);

/// The same for a line of an implementation that speaks the model's symbols:
/// an empty line, or one holding a tab or another control character, which no
/// command to primer can carry.
std::optional<std::string> malformed_symbol(std::string_view line);

}  // namespace tester
