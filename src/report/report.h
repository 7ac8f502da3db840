// What a test's outcome looks like to people and to CI servers. A TestReport is
// plain data about one test (its verdict, settings, runs, the failing trace,
// coverage over steps, the model's graph, totals); write_html() makes a
// self-contained page of it, write_junit() a JUnit XML file, and ProgressLine
// shows a running test on a terminal. Nothing here runs a test or reads a log:
// the caller fills the data.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace report {

enum class Verdict {
  Pass,
  Fail,   // an observation the specification does not allow
  Error,  // the test could not be carried out (set-up error)
};

enum class StepKind { Input, Output, Quiescence };

enum class Judgement {
  Accepted,   // allowed (every given input is)
  Rejected,   // not allowed: the failure
  Unchecked,  // quiescence under a strategy that cannot observe it
  Malformed,  // an output that is no event as written: the failure too
};

/// Whether the test failed at this step: an output not allowed or malformed.
inline bool failed_at(Judgement judgement) {
  return judgement == Judgement::Rejected || judgement == Judgement::Malformed;
}

/// What the failure at a step is called: "not allowed" or "malformed".
inline const char* failure_word(Judgement judgement) {
  return judgement == Judgement::Malformed ? "malformed" : "not allowed";
}

/// How quiescence was seen.
enum class QuiescenceSource { None, Announced, Timeout };

struct Step {
  std::int64_t number = 0;  // 1 for the first step of its run
  StepKind kind = StepKind::Input;
  std::string event;  // the event text; for quiescence, the suspension event's text
  QuiescenceSource how = QuiescenceSource::None;
  Judgement judgement = Judgement::Accepted;
};

/// An output the specification allowed where the failure happened.
struct AllowedOutput {
  std::string event;
  bool quiescence = false;
};

/// One run of the test: from a fresh (or reset) implementation to its end.
struct Run {
  std::int64_t index = 0;  // 1 for the first run
  std::string name;        // its JUnit test case's name; empty: "run INDEX"
  std::int64_t steps = 0;
  Verdict verdict = Verdict::Pass;
  std::string message;      // on a failure or error, what went wrong; else why the run ended, or ""
  double seconds = 0;       // how long the run took
  std::vector<Step> trace;  // may be empty: passing runs need not keep theirs
};

/// The run reported as the failure, as shown to the user (possibly shrunk).
struct FailingTrace {
  std::int64_t run = 0;                         // index of the run it belongs to
  std::vector<Step> steps;                      // ending with the rejected observation
  std::vector<AllowedOutput> allowed;           // what was allowed at the rejected one
  std::optional<std::int64_t> original_length;  // steps before shrinking, when it was shrunk
};

/// Coverage counted since the test started, after `step` steps of all runs.
struct CoverageSample {
  std::int64_t step = 0;
  std::int64_t states = 0;
  std::int64_t transitions = 0;
};

struct Coverage {
  std::vector<CoverageSample> samples;       // by increasing step; the last is the final coverage
  std::optional<std::int64_t> total_states;  // none when the model does not know it
  std::optional<std::int64_t> total_transitions;  // likewise
  /// The transitions counted are the steps of a Mealy machine (see Model).
  bool machine_steps = false;
  std::string note;  // said with the plot, e.g. how the samples were taken
};

struct ModelTransition {
  std::int64_t source = 0;
  std::int64_t target = 0;
  std::string label;
  std::int64_t hits = 0;  // how often it was taken; 0 means not covered
};

/// The specification's graph with what the test exercised of it.
struct Model {
  std::int64_t states = 0;  // numbered 0 .. states-1
  std::int64_t initial = 0;
  std::vector<ModelTransition> transitions;
  std::vector<std::int64_t> state_hits;  // per state, how often it was entered; empty if unknown
  std::vector<std::string> state_names;  // per state; empty: states go by their numbers
  /// The transitions are the steps of a Mealy machine, labelled "input / output".
  bool machine_steps = false;
  std::string note;  // said above the graph, e.g. why it is not the model as written
};

struct Setting {
  std::string name;
  std::string value;
};

struct TestReport {
  std::string name = "tester";  // names the page and the JUnit test suite
  Verdict verdict = Verdict::Pass;
  std::string message;  // the verdict in words, e.g. "FAIL at step 3: ..."
  std::int64_t seed = 0;
  std::vector<Setting> settings;  // everything else that defines the test, in the order shown
  std::string repeat_command;     // a shell command line; empty when there is none
  std::string replay_command;     // likewise
  std::vector<Run> runs;
  /// What a run is called on the page: "shard" when each run stands for a
  /// shard of a test that was run in parts.
  std::string run_noun = "run";
  std::optional<FailingTrace> failure;
  Coverage coverage;
  std::optional<Model> model;
  std::int64_t total_steps = 0;  // of all runs
  double seconds = 0;            // the whole test's time
  std::string timestamp;         // when the test started (ISO 8601); empty leaves it out
};

struct HtmlOptions {
  /// Graphviz's dot, searched on PATH when it holds no "/". When it cannot be
  /// run, the page says so and shows the least-covered states instead.
  std::string dot_program = "dot";
  /// Models with more transitions or more states than this are not drawn (a
  /// drawing of more is no longer readable): the page lists their
  /// least-covered states instead.
  std::size_t max_drawn = 150;
};

/// Writes the report as one self-contained HTML page: no scripts, no fonts and
/// nothing else loaded from elsewhere. Its size is bounded whatever the number of
/// steps and runs: long traces and lists are cut with a note, plots are sampled.
void write_html(std::ostream& out, const TestReport& report, const HtmlOptions& options = {});

/// Writes the report as JUnit XML: one test suite, one test case per run (a
/// failure element holding the message and the trace), properties for the seed,
/// coverage and settings.
void write_junit(std::ostream& out, const TestReport& report);

/// What a running test has done so far, for the progress line.
struct Progress {
  std::int64_t steps = 0;
  std::int64_t runs = 0;
  std::optional<std::int64_t> transitions;        // covered so far, when counted
  std::optional<std::int64_t> total_transitions;  // when known
};

/// A one-line summary of a running test, redrawn in place on a terminal at most
/// a few times a second and cleared at the end. It writes nothing at all unless
/// it was given a terminal, so logs and pipes never see it.
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// The limits the test runs against; 0 means none. They give the time left.
  struct Budget {
    std::int64_t steps = 0;
    double seconds = 0;
  };

  /// Draws on `terminal`, a terminal `columns` wide; `clock` tells the time
  /// (steady_clock::now in use, a fake one in tests). The test starts now.
  ProgressLine(std::ostream& terminal, int columns, Budget budget, Clock clock);
  /// Draws on standard error when it is a terminal that understands "\r" and
  /// clearing to the end of the line; otherwise never writes anything.
  static ProgressLine on_stderr(Budget budget);
  /// Clears the line.
  ~ProgressLine();

  ProgressLine(ProgressLine&& other) noexcept;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Redraws the line if a redraw is due (at most every 250 ms, the first one
  /// 250 ms after the start, so short tests show nothing).
  void update(const Progress& progress);
  /// Removes the line, e.g. before other text is written to the terminal; the
  /// next update draws it again.
  void clear();
  /// Whether the line is drawn at all (on a terminal).
  bool draws() const { return terminal_ != nullptr; }

  /// The line's text for this progress at this time (no control characters).
  std::string text(const Progress& progress, std::chrono::steady_clock::time_point now) const;

 private:
  ProgressLine(Budget budget, Clock clock);

  std::ostream* terminal_ = nullptr;  // null: draw nothing
  int columns_ = 80;
  Budget budget_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  bool ever_drawn_ = false;
  bool visible_ = false;  // the line is on the terminal now
};

}  // namespace report
