// The run log: one JSON object per line. The first line holds the settings, then
// one line per step, primer's diagnostic lines as they come, and a last line with
// the verdict. A log is enough to replay the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tester/json.h"
#include "tester/primer_client.h"
#include "tester/settings.h"
#include "tester/step.h"

namespace tester {

/// How a run ended.
struct RunEnd {
  std::string verdict;  // "pass", "fail" or "error"
  std::int64_t steps = 0;
  std::string message;
  std::vector<AllowedOutput> allowed;  // on a failure: what the specification allowed

  friend bool operator==(const RunEnd&, const RunEnd&) = default;
};

/// A log as read back.
struct RunLog {
  RunSettings settings;
  std::vector<StepRecord> steps;
  std::optional<RunEnd> end;
};

Json settings_to_json(const RunSettings& settings);
Json step_to_json(const StepRecord& step);
Json primer_line_to_json(const std::string& line);
Json end_to_json(const RunEnd& end);

/// Reads a whole log. Throws SetupError naming `name` and the line number when a
/// line is no JSON object, a record lacks a field or has one of the wrong type,
/// the first record holds no settings, or steps are not numbered 1, 2, 3, ...
/// Records of unknown types are passed over.
RunLog read_run_log(std::istream& in, const std::string& name);

class RunLogWriter {
 public:
  /// Creates or empties the file. Throws SetupError when it cannot.
  explicit RunLogWriter(const std::string& path);
  ~RunLogWriter();
  RunLogWriter(const RunLogWriter&) = delete;
  RunLogWriter& operator=(const RunLogWriter&) = delete;

  /// Writes the record as one line and flushes it, so that the log is complete
  /// up to the last step however the run ends. Throws SetupError when the write
  /// fails.
  void write(const Json& record);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace tester
