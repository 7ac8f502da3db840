// The tester's side of the driver protocol: one method per command it sends to
// primer, each returning the answer in plain form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tester/link/answer.h"
#include "tester/link/line_link.h"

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

/// primer's guided proposal (C_GUIDE).
struct GuidedStep {
  Direction direction = Direction::Output;
  std::string event;  // the input to give, for Direction::Input
  bool reachable = false;
};

/// The longest command line the tester sends, not counting its line end: primer
/// reads at most 1023 bytes at a time, the line end included.
constexpr std::size_t kMaxCommandLength = 1022;

/// The longest event text that a C_OUTPUT command can carry.
std::size_t max_output_event_length();

/// Builds one command line from a command word and its fields. Throws SetupError
/// when a value cannot be carried unchanged: primer splits fields at tabs and
/// lines at line ends, skips "=" right after a key, and the line may not be
/// longer than kMaxCommandLength.
std::string format_command(std::string_view word,
                           const std::vector<std::pair<std::string, std::string>>& fields);

/// primer's judgement of an observed output.
enum class OutputJudgement {
  Allowed,     // the specification allows it here
  NotAllowed,  // it is an event, but not one allowed here
  NotAnEvent,  // primer cannot read the text as an event
};

/// C_COVERAGE's counts; a total is none while primer does not know it.
struct CoverageCounts {
  std::int64_t states = 0;
  std::optional<std::int64_t> states_total;
  std::int64_t transitions = 0;
  std::optional<std::int64_t> transitions_total;
  bool reachable = false;  // an uncovered transition can still be taken from here
  // The same for the shard's own share of the transitions; none without a share.
  std::optional<bool> share_reachable;
  // With target checks (C_COVERAGE check=1): checks done and in all (none
  // while primer has no checks), and whether one can still be done from here.
  std::int64_t checks = 0;
  std::optional<std::int64_t> checks_total;
  bool checks_reachable = false;
  bool check_pending = false;  // the transition just taken has a check to give here

  /// The same numbers (the reachable flag aside).
  bool same_numbers(const CoverageCounts& other) const {
    return states == other.states && transitions == other.transitions &&
           states_total == other.states_total && transitions_total == other.transitions_total;
  }
};
using CoverageCount = CoverageCounts;

/// One state or transition of C_COVERAGE's detailed answer.
struct CoveredState {
  std::int64_t id = 0;
  std::int64_t count = 0;
};
struct CoveredTransition {
  std::int64_t id = 0;
  std::int64_t source = 0;
  std::int64_t target = 0;
  std::string kind;  // "input", "output" or "internal"
  std::int64_t count = 0;
  std::string label;
};
struct CoverageDetail {
  CoverageCounts counts;
  std::vector<CoveredState> states;
  std::vector<CoveredTransition> transitions;
};

class PrimerClient {
 public:
  /// Lines that are no answer (warnings, debug lines, other text) go to `note`.
  /// Each answer is awaited at most answer_timeout_ms milliseconds (-1 without
  /// limit).
  PrimerClient(LineLink& link, std::function<void(const std::string&)> note,
               int answer_timeout_ms = kDefaultAnswerTimeoutMs);

  /// C_IOKIND: whether the next step should give an input or observe an output.
  Direction ask_direction();
  /// C_GETINPUT: an input that the specification allows now, without applying
  /// it; none when no input is allowed.
  std::optional<std::string> propose_input();
  /// C_INPUT: applies the input; false when the specification does not allow it.
  bool apply_input(const std::string& event);
  /// C_OUTPUT with the observed output's text.
  OutputJudgement check_output(const std::string& event);
  /// C_OUTPUT for observed quiescence on the output channel; false when it is
  /// not allowed.
  bool check_quiescence();
  /// C_INPUTS: every input enabled now, in primer's order.
  std::vector<std::string> enabled_inputs();
  /// C_OUTPUTS: every output allowed now, quiescence included.
  std::vector<AllowedOutput> allowed_outputs();
  /// C_EOT: whether the test may end here.
  bool may_end();
  /// C_STATEID: the current superstate.
  Superstate superstate();
  /// C_COVERAGE: how much of the model the test has covered (primer_coverage.cpp);
  /// none when this primer does not know the command.
  std::optional<CoverageCounts> coverage_counts();
  /// C_COVERAGE with detail=1: the counts and every state and transition.
  CoverageDetail coverage_detail();
  /// C_COVERAGE: the coverage counts; an unexpected answer is a set-up error.
  /// With a share set, it asks about the share too (share_reachable).
  CoverageCount coverage();
  /// C_RESET: back to the initial superstate for a new run; the coverage stays.
  void reset();
  /// C_GUIDE: the next step of a coverage-guided test, without moving.
  GuidedStep guide();
  /// Makes every later C_GUIDE carry share=SHARE ("K-1/N"), split=walk and,
  /// when BUDGET (the whole test's steps) is above 0, budget=BUDGET: a shard's
  /// guidance aims first at its own part of the uncovered transitions, a
  /// stretch of one walk over the model cut for that budget, an input and the
  /// outputs that answer it in one part; coverage() asks whether that part can
  /// still be reached. Empty: no fields.
  void set_guide_share(std::string share, std::int64_t budget = 0) {
    guide_share_ = std::move(share);
    guide_budget_ = budget;
  }
  /// Makes every later C_COVERAGE carry check=LEVEL (none for 0): the counts
  /// of target checks; with 3, whether a check of the round can be reached.
  void set_coverage_checks(int level) { coverage_checks_ = level; }
  /// Makes every later C_GUIDE carry check=LEVEL: guidance with target checks,
  /// 1 those of the transition just taken, 2 also the nearest open ones; 0
  /// none (no field). Deferred (defer=1), the checks never cost a step that
  /// coverage needs: see ut_guide_checked.
  void set_guide_checks(int level, bool defer = false) {
    guide_checks_ = level;
    guide_defer_ = defer;
  }
  /// C_QUIT, and reads the final A_QUIT.
  void quit();

  /// How long to wait for an answer by default: long enough for the first
  /// expansion of a large model.
  static constexpr int kDefaultAnswerTimeoutMs = 600 * 1000;

 private:
  void send(const std::string& command);
  // The next answer line, passing diagnostic and other lines to the note sink.
  // The end of primer's output or a long silence is a SetupError that names
  // `command`; so is an A_ERROR line unless `error_is_answer`.
  PrimerLine next_answer(std::string_view command, bool error_is_answer = false);
  [[noreturn]] void unexpected(std::string_view command, const std::string& line);

  LineLink& link_;
  std::function<void(const std::string&)> note_;
  int answer_timeout_ms_;
  std::string guide_share_;
  std::int64_t guide_budget_ = 0;
  /// The share's fields of C_GUIDE and C_COVERAGE.
  void add_share_fields(std::vector<std::pair<std::string, std::string>>& fields) const;
  int coverage_checks_ = 0;
  int guide_checks_ = 0;
  bool guide_defer_ = false;
};

}  // namespace tester
