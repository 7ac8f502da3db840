// Where the records of a running test go: the log file (-l), the report that
// is built from them (--report, --junit) and the progress line on a terminal.
// The session hands every record to write(); each reader takes what it needs,
// so the report of a test is made from exactly what its log holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "report/report.h"
#include "tester/log/json_text.h"
#include "tester/log/run_log.h"
#include "tester/reporting/report_from_log.h"

namespace tester {

struct RecordOutputs {
  std::optional<std::string> log;  // the log file
  ReportFiles reports;             // the page and the JUnit file
  bool progress = true;            // the progress line, when standard error is a terminal
};

class TestRecords {
 public:
  /// Opens the log and checks that the report files can be written; starts the
  /// progress line. `program` is the tester, for the commands in the report.
  /// Throws SetupError when a file cannot be written.
  TestRecords(const std::string& program, const RecordOutputs& outputs, std::int64_t step_budget);

  /// Whether anything reads the records: when not, the session need not make them.
  bool wanted() const { return log_ || builder_ || progress_; }
  /// Whether the log or a report keeps the model's coverage.
  bool want_coverage() const { return log_ || builder_; }

  /// Hands the record to every reader. Throws SetupError when the log cannot
  /// be written (the report has taken the record before).
  void write(const Json& record);
  /// Milliseconds since the test started.
  std::int64_t elapsed_ms() const;
  /// The log's descriptor, or -1.
  int log_fd() const { return log_ ? log_->fd() : -1; }
  /// Whether a progress line may be on the terminal.
  bool draws_progress() const { return progress_ && progress_->draws(); }
  /// Takes the progress line off the terminal, e.g. before other text.
  void clear_progress();
  /// Ends the progress line for good.
  void end_progress() { progress_.reset(); }
  /// Writes the page and the JUnit file, if asked for. Throws SetupError.
  void write_reports();

 private:
  std::chrono::steady_clock::time_point start_;
  ReportFiles files_;
  std::unique_ptr<RunLogWriter> log_;
  std::unique_ptr<ReportBuilder> builder_;
  std::unique_ptr<report::ProgressLine> progress_;
  report::Progress counts_;
};

}  // namespace tester
