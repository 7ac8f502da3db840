// Checks that a primer run answered its driver in step: given the bytes that
// were written on primer's standard input and everything it printed on its
// standard output, every non-blank command line up to C_QUIT must have exactly
// one well-formed answer of its command's kind (or one A_ERROR line), in order,
// followed by the final A_QUIT line and nothing else.
//
// Used by the whole-session fuzz target and by the soak driver, so both hold
// primer to the same idea of a well-formed conversation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

struct SessionCheck {
  bool ok = true;
  std::string problem;        ///< what went wrong first, with the line numbers involved
  bool usage_error = false;   ///< the run stopped at its options (usage line, no session)
  std::size_t commands = 0;   ///< non-blank command lines read before the session ended
  std::size_t answers = 0;    ///< answers matched to them (A_ERROR lines included)
  std::size_t errors = 0;     ///< of those, A_ERROR lines
  std::size_t warnings = 0;   ///< A_WARNING lines anywhere
  bool quit_command = false;  ///< the session ended on C_QUIT rather than end of input
};

/// Checks a whole run. The program name is the one primer printed in its own
/// start-up error lines ("A_ERROR <program>: ...").
SessionCheck check_session(std::string_view input, std::string_view output,
                           std::string_view program = "primer");

}  // namespace fuzz
