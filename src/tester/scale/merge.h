// `tester merge`: joins the summaries of the shards of one test into one
// result. The verdict fails when any shard failed (the shortest failing trace
// first); coverage is the union of the ids each shard covered; runs, steps and
// inputs are added up. A shard that is missing, did not finish, or whose
// summary cannot be read is named, and the verdict is then incomplete unless a
// shard failed. The same summary given twice counts once; summaries of
// different tests are refused. The result is printed, and written as a merged
// summary, an HTML report and a JUnit file on request.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "tester/log/json_text.h"
#include "tester/scale/shard.h"

namespace tester {

/// A summary file as given to the merge: its name and its text, or why it could
/// not be read.
struct SummaryFile {
  std::string name;
  std::optional<std::string> text;
  std::string read_error;  // when there is no text
};

/// A step of a failing run as a summary lists it.
struct SummaryStep {
  std::string kind;  // "input", "output" or "quiescence"; only the last two in `allowed`
  std::string event;
};

/// What one shard's summary says.
struct ShardResult {
  std::string file;
  std::string name;  // the test's name, when the summary gives it
  Shard shard;
  std::int32_t seed = 0;  // the shard's own seed
  std::string verdict;    // "pass", "fail", "error" or "interrupted"
  bool finished = false;  // ran its share to a verdict
  std::int64_t runs = 0;
  std::int64_t steps = 0;
  std::int64_t inputs = 0;
  std::vector<SummaryStep> trace;    // on a failure
  std::vector<SummaryStep> allowed;  // on a failure, what was allowed at its end, when given
  std::string message;               // the verdict in words, when given
  std::vector<std::string> command;  // the command that repeats the shard, when given
  std::optional<double> seconds;     // how long it ran, when given
  std::vector<std::int64_t> covered_states;       // the ids the shard covered
  std::vector<std::int64_t> covered_transitions;  // likewise
};

/// Covered items and, when the model knows it, their total.
struct ItemCount {
  std::int64_t covered = 0;
  std::optional<std::int64_t> total;
};

struct MergedResult {
  std::string verdict;    // "pass", "fail" or "incomplete"
  std::string test;       // the test's identity
  std::string name;       // the test's name in reports; empty: named by the merge
  std::int32_t seed = 0;  // the test's seed
  std::uint32_t shards = 0;
  std::vector<ShardResult> merged;        // one a shard, by K
  std::vector<std::size_t> failures;      // into merged: the failed shards, shortest trace first
  std::vector<std::uint32_t> missing;     // shards without a summary
  std::vector<std::uint32_t> unfinished;  // shards that did not finish (nor fail)
  std::vector<std::pair<std::string, std::string>> unreadable;  // file and why
  std::vector<std::string> notes;  // summaries counted once, or left for a finished one
  std::int64_t runs = 0;
  std::int64_t steps = 0;
  std::int64_t inputs = 0;
  ItemCount states;
  ItemCount transitions;
  std::vector<std::int64_t> covered_states;       // the union, in increasing order
  std::vector<std::int64_t> covered_transitions;  // likewise
};

/// A merge that cannot give one result: no summary could be read, summaries of
/// different tests, two different results for one shard.
class MergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Merges the summaries; throws MergeError when they cannot be merged.
MergedResult merge_summaries(const std::vector<SummaryFile>& files);

/// The merged result as one JSON object, a summary of the whole test.
Json merged_summary_json(const MergedResult& result);

/// The shards, what is missing, the verdict line and the shortest failing trace,
/// as printed by `tester merge`.
void print_merged(std::ostream& out, const MergedResult& result);

/// The merged result as a report: its runs are the shards, the shortest failing
/// trace is shown, and coverage over steps is the union's as the shards' steps
/// are added up in shard order.
report::TestReport merged_report(const MergedResult& result);

/// 0 pass, 1 fail, 2 incomplete.
int merge_exit_status(const MergedResult& result);

/// `tester merge SUMMARY... [--summary FILE] [--report FILE] [--junit FILE]`,
/// given the arguments after "merge". Returns the exit status: 0 pass, 1 fail,
/// 2 incomplete or an error.
int run_merge(std::string_view program, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err);

}  // namespace tester
