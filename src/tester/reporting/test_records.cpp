#include "tester/reporting/test_records.h"

#include <nlohmann/json.hpp>

namespace tester {

TestRecords::TestRecords(const std::string& program, const RecordOutputs& outputs,
                         std::int64_t step_budget)
    : start_(std::chrono::steady_clock::now()), files_(outputs.reports) {
  if (outputs.log) log_ = std::make_unique<RunLogWriter>(*outputs.log);
  if (!files_.html.empty() || !files_.junit.empty()) {
    // Until the test ends, its reports say that it did not: a test stopped on
    // the way (a CI's time limit) leaves neither an earlier test's reports nor
    // empty files behind.
    report::TestReport unfinished;
    unfinished.verdict = report::Verdict::Error;
    unfinished.message = "the test did not end: it was stopped before its verdict";
    write_report_files(unfinished, files_);
    builder_ =
        std::make_unique<ReportBuilder>(ReportContext{program, outputs.log, false, std::nullopt});
  }
  if (outputs.progress) {
    report::ProgressLine line = report::ProgressLine::on_stderr({step_budget, 0});
    progress_ = std::make_unique<report::ProgressLine>(std::move(line));
  }
}

void TestRecords::write(const Json& record) {
  const std::string where = "the test's record";
  if (builder_) builder_->add(record, where);
  if (progress_) {
    const std::string type = record.value("record", "");
    if (type == "step") {
      counts_.steps = record.value("step", counts_.steps);
      counts_.runs = std::max<std::int64_t>(counts_.runs, 1);
      progress_->update(counts_);
    } else if (type == "run") {
      counts_.runs = record.value("run", counts_.runs);
    } else if (type == "coverage" && record.value("step", std::int64_t{0}) > 0) {
      // The count before the first step would stand still on the line until
      // the next count: only counts after steps are shown.
      counts_.transitions = record.value("transitions", std::int64_t{0});
      const Json& total = record.value("transitions_total", Json());
      if (total.is_number_integer()) counts_.total_transitions = total.get<std::int64_t>();
    }
  }
  if (log_) log_->write(record);
}

std::int64_t TestRecords::elapsed_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void TestRecords::clear_progress() {
  if (progress_) progress_->clear();
}

void TestRecords::write_reports() {
  if (builder_ && builder_->started()) write_report_files(builder_->report(), files_);
}

}  // namespace tester
