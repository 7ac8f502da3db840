// The run log: one JSON object per line. The first line holds the settings and
// the identity of primer, then one line per step, primer's diagnostic lines as
// they come, and a last line with the verdict. A log is enough to replay the
// run. Every text is kept byte for byte (json_text.h).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tester/link/primer_client.h"
#include "tester/log/fingerprint.h"
#include "tester/log/json_text.h"
#include "tester/log/settings.h"
#include "tester/log/step.h"

namespace tester {

/// How a run ended.
struct RunEnd {
  std::string verdict;  // "pass", "fail", "error" or "interrupted"
  std::string cause;    // on a failure: the failure's kind (RunOutcome::cause); else empty
  std::int64_t steps = 0;
  std::string message;
  std::vector<AllowedOutput> allowed;  // on a failure: what the specification allowed
  std::int64_t runs = 0;               // 0: not recorded (a log without runs)
  std::optional<CoverageCount> coverage = std::nullopt;

  friend bool operator==(const RunEnd& a, const RunEnd& b) {
    return a.verdict == b.verdict && a.cause == b.cause && a.steps == b.steps &&
           a.message == b.message && a.allowed == b.allowed && a.runs == b.runs &&
           a.coverage.has_value() == b.coverage.has_value() &&
           (!a.coverage || a.coverage->same_numbers(*b.coverage));
  }
};

/// Where a run of the test began, and how.
struct RunMark {
  std::int64_t run = 0;  // 1 for the first
  bool fresh = true;     // a fresh implementation process; else the reset line
};

/// A log as read back.
struct RunLog {
  RunSettings settings;
  std::optional<PrimerIdentity> primer;  // none in a log that does not record it
  std::vector<StepRecord> steps;
  std::vector<RunMark> runs;  // empty in a log made before tests had runs
  std::optional<RunEnd> end;
  /// The log holds a failing run and, after a "shrink" record, a shorter run
  /// that fails too: steps and runs are then the shorter run's alone, numbered
  /// from 1 as a run of its own. (A "shrink" record with no steps after it
  /// found nothing shorter: the log is read as it stands.)
  bool shrunk = false;
};

Json settings_to_json(const RunSettings& settings, const PrimerIdentity& primer);
Json step_to_json(const StepRecord& step);
Json primer_line_to_json(const std::string& line);
Json end_to_json(const RunEnd& end);
Json run_to_json(const RunMark& mark);
/// After run `run` passed: why it ended (`how`, in the campaign's fixed words).
Json run_end_to_json(std::int64_t run, const std::string& how);
/// Coverage after `step` steps of the test (0: at its start).
Json coverage_to_json(std::int64_t step, const CoverageCount& coverage);
/// `[covered, total]`, the total null when unknown.
Json coverage_pair(std::int64_t covered, const std::optional<std::int64_t>& total);

/// Reads a whole log. Of a log with a shrunk run, only that run is kept (see
/// RunLog::shrunk). Throws SetupError naming `name` and the line number when a
/// line is no JSON object, a record lacks a field or has one of the wrong type,
/// the first record holds no settings or settings no test can run with (the
/// strategy sim), steps are not numbered 1, 2, 3, ..., or a second end record
/// or a step, run or shrink record follows the end record. Records of unknown
/// types are passed over.
RunLog read_run_log(std::istream& in, const std::string& name);

/// Checks that a log read by read_run_log can be replayed: it has its end
/// record, a step that was not allowed is its last, and the verdict does not
/// pass a run with such a step. (read_run_log has checked that steps and runs
/// are numbered in order and that nothing follows the end record.) Throws
/// SetupError naming `name` otherwise.
void check_replayable(const RunLog& log, const std::string& name);

/// Reading one record at a time, for readers that go through a log record by
/// record (the report). Each throws SetupError naming `where` as read_run_log
/// does. parse_log_line gives none for a blank line.
std::optional<Json> parse_log_line(const std::string& line, const std::string& where);
RunSettings settings_from_json(const Json& record, const std::string& where);
std::optional<PrimerIdentity> primer_identity_from_json(const Json& record,
                                                        const std::string& where);
StepRecord step_from_json(const Json& record, const std::string& where);
RunEnd end_from_json(const Json& record, const std::string& where);

class RunLogWriter {
 public:
  /// Creates or empties the file. Throws SetupError when it cannot; its
  /// message names the file as `what` ("the log", "the summary").
  explicit RunLogWriter(const std::string& path, std::string what = "the log");
  ~RunLogWriter();
  RunLogWriter(const RunLogWriter&) = delete;
  RunLogWriter& operator=(const RunLogWriter&) = delete;

  /// Writes the record as one line, at once, so that the log is complete up to
  /// the last step however the run ends. No termination signal is handled in
  /// the middle of a line. Throws SetupError when the write fails.
  void write(const Json& record);
  /// The file's descriptor: a signal handler may append a last line to it.
  int fd() const { return fd_; }

 private:
  std::string path_;
  std::string what_;
  int fd_ = -1;
};

}  // namespace tester
