// Shards: one test split into N shares that run at the same time, on the cores
// of one machine or as the tasks of a scheduler (a Slurm job array, a
// Kubernetes Indexed Job, GNU parallel). Shard K of N (K from 1 to N) runs with
// a seed of its own, mixed from the test's seed and K, and its share of the step
// budget; coverage guidance first aims at part K-1 of N of the uncovered
// transitions. Everything is derived from the test's seed and N alone, so the N
// shards together repeat as one test. `--shard auto` reads K and N from the
// scheduler's environment; the test's identity, a digest of the settings all
// shards must share, lets a merge refuse results of different tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tester {

/// The most shards a test may have (a scheduler's arrays are smaller still).
inline constexpr std::uint32_t kMaxShards = 1'000'000;

/// Shard `index` of `count`, 1 <= index <= count <= kMaxShards.
struct Shard {
  std::uint32_t index = 1;
  std::uint32_t count = 1;

  friend bool operator==(const Shard&, const Shard&) = default;
};

/// Looks up an environment variable; none when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

/// The variable that gives the number of shards where the scheduler does not
/// tell it (Kubernetes, GNU parallel).
inline constexpr std::string_view kShardCountVariable = "TESTER_SHARDS";

/// The process's own environment.
Environment process_environment();

/// The shard that `--shard TEXT` names: "K/N" with decimal K and N, 1 <= K <= N,
/// N at most kMaxShards,
/// or "auto", read from `environment` (see shard_from_environment). Returns
/// nothing and stores a message in `error` otherwise.
std::optional<Shard> parse_shard(std::string_view text, const Environment& environment,
                                 std::string* error);

/// The shard a scheduler's task is: from a Slurm job array (SLURM_ARRAY_TASK_ID
/// with SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT or _MAX, stepped by
/// SLURM_ARRAY_TASK_STEP), a Kubernetes Indexed Job (JOB_COMPLETION_INDEX, from 0,
/// with TESTER_SHARDS) or GNU parallel (PARALLEL_SEQ, from 1, with
/// TESTER_SHARDS). Returns nothing and stores a message naming the variable at
/// fault in `error` when none or more than one scheduler is found, or a value
/// is wrong.
std::optional<Shard> shard_from_environment(const Environment& environment, std::string* error);

/// "K/N".
std::string shard_name(Shard shard);

/// The value of primer's C_GUIDE share field for the shard: "K-1/N".
std::string guide_share(Shard shard);

/// The shard's seed: the test's own for a test of one shard, else a mix of the
/// test's seed and K into 1 .. 2^31-1 (see the .cpp). Never 0.
std::int32_t shard_seed(std::int32_t test_seed, Shard shard);

/// The shard's share of a budget of `total` steps: total / N, and one more for
/// the first total mod N shards, so the shares add up to the total.
std::int64_t shard_steps(std::int64_t total, Shard shard);

/// A message when a budget of `total` steps leaves some shard without a step;
/// none when every shard gets at least one.
std::optional<std::string> check_shard_budget(std::int64_t total, std::uint32_t count);

/// A file name for the shard, made from the test's: "summary.json" becomes
/// "summary.shard-2-of-4.json" (the suffix goes before the last extension, or at
/// the end); unchanged for a test of one shard. For the files of shards that one
/// tester runs side by side.
std::string shard_path(const std::string& path, Shard shard);

/// What every shard of one test must agree on. Its digest names the test in
/// each shard's summary, so a merge can tell the shards of one test from those
/// of another.
struct TestIdentity {
  std::string inputs;
  std::string outputs;
  std::string suspension;
  std::string strategy;
  std::string guidance;       // "random" or "coverage"
  std::string primer_sha256;  // the primer program's digest (it holds the model)
  std::string model_sha256;   // the model file's digest when primer reads one; else empty
  std::int32_t seed = 0;      // the test's seed, before it is mixed per shard
  std::int64_t steps = 0;     // the test's whole step budget
  std::uint32_t shards = 1;   // N
  /// Further settings that change what a test does (run length, stop
  /// conditions...), as name and value; their order does not matter.
  std::vector<std::pair<std::string, std::string>> more;
};

/// The identity's digest: "sha256:" and 64 hexadecimal digits of the SHA-256 of
/// its fields, each written as "name=value" on a line of its own in a fixed
/// order (the names of `more` sorted), with backslashes and line ends escaped,
/// and "=" in names.
std::string test_identity_digest(const TestIdentity& identity);

}  // namespace tester
