// The tester's side of the driver protocol: one method per command it sends to
// primer, each returning the answer in plain form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tester/answer.h"
#include "tester/line_link.h"

namespace tester {

enum class Direction { Input, Output };

/// An output that the specification allows at the current point.
struct AllowedOutput {
  std::string event;
  bool suspension = false;  // the suspension event: quiescence is allowed

  friend bool operator==(const AllowedOutput&, const AllowedOutput&) = default;
};

/// The superstate identifier and the history numbers of its states.
struct Superstate {
  std::int64_t id = -1;
  std::string init;
  std::string trans;

  friend bool operator==(const Superstate&, const Superstate&) = default;
};

/// Builds one command line from a command word and its fields. Throws SetupError
/// when a value cannot be carried unchanged: primer splits fields at tabs and
/// lines at line ends, skips "=" right after a key, and reads at most 1023
/// characters per line.
std::string format_command(std::string_view word,
                           const std::vector<std::pair<std::string, std::string>>& fields);

class PrimerClient {
 public:
  /// Lines that are no answer (warnings, debug lines, other text) go to `note`.
  PrimerClient(LineLink& link, std::function<void(const std::string&)> note);

  /// C_IOKIND: whether the next step should give an input or observe an output.
  Direction ask_direction();
  /// C_GETINPUT: an input that the specification allows now, without applying
  /// it; none when no input is allowed.
  std::optional<std::string> propose_input();
  /// C_INPUT: applies the input; false when the specification does not allow it.
  bool apply_input(const std::string& event);
  /// C_OUTPUT with the observed output's text; false when it is not allowed.
  bool check_output(const std::string& event);
  /// C_OUTPUT for observed quiescence on the output channel; false when it is
  /// not allowed.
  bool check_quiescence();
  /// C_OUTPUTS: every output allowed now, quiescence included.
  std::vector<AllowedOutput> allowed_outputs();
  /// C_EOT: whether the test may end here.
  bool may_end();
  /// C_STATEID: the current superstate.
  Superstate superstate();
  /// C_QUIT, and reads the final A_QUIT.
  void quit();

  /// How long to wait for an answer before giving up on primer.
  static constexpr int kAnswerTimeoutMs = 60000;

 private:
  void send(const std::string& command);
  // The next answer line, passing diagnostic and other lines to the note sink.
  // An A_ERROR line, the end of primer's output or a long silence is a
  // SetupError that names `command`.
  PrimerLine next_answer(std::string_view command);
  [[noreturn]] void unexpected(std::string_view command, const std::string& line);

  LineLink& link_;
  std::function<void(const std::string&)> note_;
};

}  // namespace tester
