// One test as the tester runs it, for session_start.cpp (its set-up),
// session.cpp (the test itself) and session_end.cpp (its outputs and verdict,
// or its error); programs use session.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tester/app/options.h"
#include "tester/link/primer_client.h"
#include "tester/link/process_link.h"
#include "tester/link/symbol_link.h"
#include "tester/log/fingerprint.h"
#include "tester/log/json_text.h"
#include "tester/log/run_log.h"
#include "tester/log/settings.h"
#include "tester/reporting/test_records.h"
#include "tester/run/campaign.h"
#include "tester/run/shrink_run.h"

namespace tester {

// What a termination signal's handler (last_words) needs: the log to end, and
// the step reached. Only these, set as the test goes, are read there.
extern std::atomic<int> g_log_fd;
// A progress line may be on standard error: the last words wipe it first.
extern std::atomic<bool> g_progress_drawn;
extern std::atomic<std::int64_t> g_steps_done;

// How long primer and the implementation may take to end once their input has
// ended, before they are stopped.
constexpr int kPrimerGraceMs = 5000;
constexpr int kImplementationGraceMs = 1000;

class TestSession {
 public:
  TestSession(std::string program, const TesterOptions& options)
      : program_(std::move(program)), options_(options) {}
  ~TestSession();
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  /// Runs the test and writes its reports; returns the exit status.
  int run();

 private:
  // The test, up to its verdict (session.cpp).
  int test();
  Campaign::Hooks campaign_hooks();
  CampaignOutcome run_campaign(Campaign& campaign, const std::optional<RunLog>& replayed);
  void stop_programs(PrimerClient& client, const CampaignOutcome& outcome);
  void note_step(const StepRecord& step);
  void note_run(const RunMark& mark);
  void note_run_end(std::int64_t run, const std::string& how);
  void note_coverage(std::int64_t step, const CoverageCount& coverage);
  void note_primer_line(const std::string& line);
  LineLink& start_implementation();
  void confirm(Campaign& campaign, CampaignOutcome& outcome, unsigned times);
  void shrink(Campaign& campaign, PrimerClient& client, CampaignOutcome& outcome);
  ShrinkOptions shrink_options(const CampaignOutcome& outcome);
  void log_shrink(const ShrunkFailure& shrunk, const CampaignOutcome& outcome);
  void take_shrunk_run(ShrunkFailure& shrunk, CampaignOutcome& outcome);

  // Its start (session_start.cpp).
  void set_up(std::optional<RunLog>& replayed);
  void check_summary_path();
  void write_unfinished_summary();
  void announce(const std::optional<RunLog>& replayed);
  std::string other_primer_note(const std::optional<RunLog>& replayed) const;
  void open_records();
  LineLink& start_primer();
  int answer_timeout_ms() const;
  void aim(PrimerClient& client) const;

  // Its end: what is printed and written (session_end.cpp).
  int end_test(const CampaignOutcome& outcome, const CoverageDetail& covered,
               const std::optional<RunLog>& replayed);
  void print_replay_result(const CampaignOutcome& outcome, const RunLog& replayed) const;
  void print_next_steps(const CampaignOutcome& outcome,
                        const std::optional<RunLog>& replayed) const;
  void write_end_record(const CampaignOutcome& outcome, const std::string& verdict);
  void write_final_summary(const CampaignOutcome& outcome, const CoverageDetail& covered,
                           const std::string& verdict);
  std::vector<std::string> shard_repeat_command() const;
  std::vector<std::string> repeat_words() const;
  void add_shard_fields(Json& summary, bool finished) const;
  Json empty_shard_summary(const std::string& verdict) const;
  void write_first_summary(const Json& summary);
  void write_summary(const Json& summary);
  void note_write_error(const SetupError& error);
  bool files_apart() const;
  int report_error(const std::string& message);
  void stop_after_error();
  void log_error(const std::string& message);
  void write_error_summary(const std::string& message);

  std::string program_;
  const TesterOptions& options_;
  RunSettings settings_;
  PrimerIdentity primer_identity_;
  std::string other_primer_;              // on a replay with another primer: a sentence saying so
  std::unique_ptr<TestRecords> records_;  // the log, the report and the progress line
  int error_fd_ = -1;
  // The implementation is declared after primer so that it is stopped first.
  std::unique_ptr<ProcessLink> primer_;
  std::unique_ptr<SymbolLink> symbol_link_;  // with --io symbols, between client and primer
  std::unique_ptr<ProcessLink> implementation_;
  std::int64_t steps_done_ = 0;
  bool summary_unwritable_ = false;  // refused before the test: not tried again
  bool write_failed_ = false;        // an output asked for was not written at the end
  std::string test_id_;              // with --shard: the test's identity, once known
  bool own_files_apart_ = false;     // once the files to write are known to be apart
};

}  // namespace tester
