// A test's report made from its log records. The tester's --report and --junit
// and the command "tester report LOG" both go through ReportBuilder: the
// tester feeds it the records it writes to its log as it writes them, the
// command the records it reads back from a log file. So the page and the JUnit
// file of a test are the same whether made at its end or later from its log.
//
// The records it reads: "start" (settings), "run" (a run begins; a log
// without them is one run), "step" (steps are numbered over the whole test),
// "coverage" (counts after a step), "model" (the model's graph with its
// counts), "end" (the verdict); others are passed over.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "report/report.h"
#include "tester/log/json_text.h"
#include "tester/log/settings.h"
#include "tester/reporting/mealy_view.h"

namespace tester {

/// What the report says beyond the log: how to call the tester again.
struct ReportContext {
  std::string program = "tester";  // the tester, for the commands that repeat and replay
  std::optional<std::string> log;  // the log's path, for the command that replays it
  // Records read back from a log file, not written by this run: a model file
  // the log names is opened only when the user names it too (`model`).
  bool from_log_file = false;
  std::optional<std::string> model;  // the model file the user gives (tester report --model)
};

class ReportBuilder {
 public:
  explicit ReportBuilder(ReportContext context);

  /// Takes the next record. Throws SetupError naming `where` (a log's file and
  /// line) when the record is malformed or out of place.
  void add(const Json& record, const std::string& where);
  /// Whether the settings record has come.
  bool started() const { return started_; }
  /// The report of all records so far.
  report::TestReport report() const;

 private:
  struct RunInProgress {
    std::int64_t index = 0;
    std::int64_t steps = 0;
    std::int64_t last_time_ms = 0;
    std::string how;  // why it ended, when it passed and the log says
    std::vector<report::Step> trace;
    report::Run summary() const;  // as listed among the runs, without its verdict
  };
  struct Verdict {
    std::string verdict;  // "pass", "fail", "error", "interrupted"
    std::string cause;
    std::string message;
    std::int64_t failed_step = 0;  // in its run
    std::vector<report::AllowedOutput> allowed;
    std::optional<double> seconds;
  };

  void start(const Json& record, const std::string& where);
  void open_machine();
  void begin_run(const std::string& where);
  void close_run();
  void step(const Json& record, const std::string& where);
  void coverage(const Json& record, const std::string& where);
  void model(const Json& record, const std::string& where);
  void end(const Json& record, const std::string& where);
  void shrink(const Json& record, const std::string& where);
  void run_end(const Json& record, const std::string& where);
  std::string message(const report::Run* last_run) const;

  ReportContext context_;
  bool started_ = false;
  RunSettings settings_;
  std::vector<report::Setting> settings_shown_;
  std::int64_t steps_ = 0;
  std::vector<report::Run> runs_;  // ended runs, without their traces
  std::optional<RunInProgress> run_;
  bool runs_announced_ = false;  // the log marks the start of its runs
  report::Coverage coverage_;
  std::optional<report::Model> model_;
  // A DOT model: the machine as written, followed step by step, and its
  // coverage at the steps the log counts it.
  std::optional<MealyView> mealy_;
  std::string mealy_note_;  // why a DOT model is shown as primer's transition system
  std::vector<report::CoverageSample> machine_samples_;
  std::optional<Verdict> end_;
  // A failing run shrunk to a shorter one, which follows it in the log.
  struct Shrink {
    std::int64_t run = 0;  // the run as found
    std::int64_t run_steps = 0;
    std::string note;  // "shrunk from X to Y inputs in Z replays"
  };
  std::optional<Shrink> shrink_;
  std::optional<std::string> confirm_;  // "stable K/K" or "flaky J/K" (--confirm)
  // The shrunk run's trace: it belongs to the failing run, whose steps and
  // place among the runs stay as found. Its steps are numbered on in the log.
  std::optional<RunInProgress> shrunk_;
  std::int64_t shrunk_mark_ = 0;  // the run number the log gives the shrunk run
};

/// Reads a whole log into a report. Throws SetupError naming the log's file
/// and line as a replay does.
report::TestReport report_from_log(std::istream& in, const std::string& name,
                                   const ReportContext& context);

/// Where to write a report; a path left empty writes nothing of that kind.
struct ReportFiles {
  std::string html;
  std::string junit;
};

/// Writes the page and the JUnit file, each as a whole (base/files.h). Throws
/// SetupError when one cannot be written.
void write_report_files(const report::TestReport& report, const ReportFiles& files);

}  // namespace tester
