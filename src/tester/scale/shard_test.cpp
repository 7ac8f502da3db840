/*
 * Checks how a test is split into shards: reading a shard from text or from a scheduler's
 * variables, and deriving seeds, step shares, file names and the test's digest. Tables of cases
 * run through one function, so a new case is usually one more row. The process's own environment
 * plays no part: `environment_of` turns a map into the lookup that `parse_shard` takes. The
 * expected seeds are literal numbers, so a changed seed mix fails here instead of silently
 * changing which runs a seed repeats.
 */
#include "tester/scale/shard.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tester {
namespace {

using Variables = std::map<std::string, std::string>;

// The returned lookup holds its own copy of the map, so it stays valid after a temporary argument
// is gone. A name missing from the map gives none, while a name mapped to an empty value gives
// that value, so the parser meets both kinds of unset variable.
Environment environment_of(const Variables& variables) {
  return [variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Leading zeros are accepted, signs and spaces are not. The oversized counts cover different
// widths: 4294967296 is 2^32 and would wrap to 0 in 32 bits, and the longest one does not fit 64
// bits either. Both must report the shard limit, not a wrapped value. When K and N are both too
// large, the message is about N.
TEST(Shard, ReadsKOfN) {
  const struct {
    std::string text;
    std::optional<Shard> shard;
    std::string error;  // a part of the message
  } cases[] = {
      {"1/1", Shard{1, 1}, ""},
      {"3/4", Shard{3, 4}, ""},
      {"04/4", Shard{4, 4}, ""},
      {"1000000/1000000", Shard{1000000, 1000000}, ""},
      {"1/1000001", std::nullopt, "more than 1000000 shards"},
      {"0/4", std::nullopt, "K counts from 1 to N"},
      {"5/4", std::nullopt, "K counts from 1 to N"},
      {"1/0", std::nullopt, "no test of 0 shards"},
      // Numbers too large name the bound they pass.
      {"1/4294967296", std::nullopt, "more than 1000000 shards"},
      {"1/99999999999", std::nullopt, "more than 1000000 shards"},
      {"1/99999999999999999999999", std::nullopt, "more than 1000000 shards"},
      {"99999999999/4", std::nullopt, "K counts from 1 to N"},
      {"99999999999999999999999/99999999999999999999999", std::nullopt, "more than 1000000 shards"},
      {"-1/4", std::nullopt, "whole numbers"},
      {"+1/4", std::nullopt, "whole numbers"},
      {" 1/4", std::nullopt, "whole numbers"},
      {"1/", std::nullopt, "whole numbers"},
      {"/4", std::nullopt, "whole numbers"},
      {"1/2/3", std::nullopt, "whole numbers"},
      {"3", std::nullopt, "not K/N nor auto"},
      {"", std::nullopt, "not K/N nor auto"},
      {"Auto", std::nullopt, "not K/N nor auto"},
  };
  for (const auto& c : cases) {
    std::string error;
    const std::optional<Shard> shard = parse_shard(c.text, environment_of({}), &error);
    EXPECT_EQ(shard, c.shard) << c.text;
    if (!c.shard) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
      // The message must also quote the text as it was given, so that a user sees which argument
      // was refused.
      EXPECT_NE(error.find("'" + c.text + "'"), std::string::npos) << error;
    }
  }
}

// A Slurm task's K is (ID - MIN) / STEP + 1, with a step of 1 when none is given. From 10 to 13,
// ID 12 gives K = 3, and N is 13 - 10 + 1 = 4; stepped by 4 from 0, ID 8 gives 8 / 4 + 1 = 3. The
// list is refused because 3 tasks from 1 in steps of 1 would end at 3, not at 9. Kubernetes needs
// 1 added to its index, while GNU parallel's number is K itself.
TEST(Shard, ReadsTheSchedulersEnvironment) {
  const struct {
    // Printed with a failure to tell the cases apart, since `parse_shard` gets the same text in
    // all of them.
    std::string what;
    Variables variables;
    std::optional<Shard> shard;
    std::string error;  // a part of the message, naming the variable at fault
  } cases[] = {
      // Slurm job arrays, numbered as submitted.
      {"slurm from 0",
       {{"SLURM_ARRAY_TASK_ID", "0"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "3"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       Shard{1, 4},
       ""},
      {"slurm from 1",
       {{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       Shard{4, 4},
       ""},
      {"slurm max without count",
       {{"SLURM_ARRAY_TASK_ID", "12"},
        {"SLURM_ARRAY_TASK_MIN", "10"},
        {"SLURM_ARRAY_TASK_MAX", "13"}},
       Shard{3, 4},
       ""},
      {"slurm stepped",
       {{"SLURM_ARRAY_TASK_ID", "8"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "12"},
        {"SLURM_ARRAY_TASK_STEP", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       Shard{3, 4},
       ""},
      {"slurm list",
       {{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "9"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       std::nullopt,
       "no evenly stepped range (SLURM_ARRAY_TASK_COUNT=3"},
      {"slurm no min",
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       std::nullopt,
       "SLURM_ARRAY_TASK_MIN is not set"},
      {"slurm no count",
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}},
       std::nullopt,
       "neither SLURM_ARRAY_TASK_COUNT nor SLURM_ARRAY_TASK_MAX"},
      {"slurm id out of the array",
       {{"SLURM_ARRAY_TASK_ID", "5"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       std::nullopt,
       "SLURM_ARRAY_TASK_ID=5 is no task"},
      {"slurm id off the steps",
       {{"SLURM_ARRAY_TASK_ID", "3"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_STEP", "2"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       std::nullopt,
       "SLURM_ARRAY_TASK_ID=3 is no task"},
      {"slurm step 0",
       {{"SLURM_ARRAY_TASK_ID", "0"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_STEP", "0"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       std::nullopt,
       "SLURM_ARRAY_TASK_STEP is 0"},
      {"slurm garbage",
       {{"SLURM_ARRAY_TASK_ID", "x1"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       std::nullopt,
       "SLURM_ARRAY_TASK_ID is 'x1', not a whole number"},
      // Kubernetes counts from 0 and needs the count from the manifest.
      {"kubernetes", {{"JOB_COMPLETION_INDEX", "0"}, {"TESTER_SHARDS", "3"}}, Shard{1, 3}, ""},
      {"kubernetes last", {{"JOB_COMPLETION_INDEX", "2"}, {"TESTER_SHARDS", "3"}}, Shard{3, 3}, ""},
      {"kubernetes beyond",
       {{"JOB_COMPLETION_INDEX", "3"}, {"TESTER_SHARDS", "3"}},
       std::nullopt,
       "JOB_COMPLETION_INDEX=3 is out of the 3 shards of TESTER_SHARDS"},
      {"kubernetes without count",
       {{"JOB_COMPLETION_INDEX", "0"}},
       std::nullopt,
       "TESTER_SHARDS is not set (JOB_COMPLETION_INDEX is set by Kubernetes"},
      {"kubernetes empty count",
       {{"JOB_COMPLETION_INDEX", "0"}, {"TESTER_SHARDS", ""}},
       std::nullopt,
       "TESTER_SHARDS is not set"},
      {"kubernetes count 0",
       {{"JOB_COMPLETION_INDEX", "0"}, {"TESTER_SHARDS", "0"}},
       std::nullopt,
       "TESTER_SHARDS is 0, not from 1 to 1000000"},
      // GNU parallel's sequence number counts from 1.
      {"parallel", {{"PARALLEL_SEQ", "1"}, {"TESTER_SHARDS", "2"}}, Shard{1, 2}, ""},
      {"parallel slot is not read",
       {{"PARALLEL_SEQ", "4"}, {"PARALLEL_JOBSLOT", "2"}, {"TESTER_SHARDS", "4"}},
       Shard{4, 4},
       ""},
      {"parallel 0",
       {{"PARALLEL_SEQ", "0"}, {"TESTER_SHARDS", "2"}},
       std::nullopt,
       "PARALLEL_SEQ=0 is out of the 2 shards"},
      {"parallel more jobs than shards",
       {{"PARALLEL_SEQ", "3"}, {"TESTER_SHARDS", "2"}},
       std::nullopt,
       "PARALLEL_SEQ=3 is out of the 2 shards"},
      // Nothing, or more than one scheduler.
      {"none", {{"TESTER_SHARDS", "4"}}, std::nullopt, "found no scheduler's task number"},
      {"two schedulers",
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"PARALLEL_SEQ", "1"}, {"TESTER_SHARDS", "2"}},
       std::nullopt,
       "both SLURM_ARRAY_TASK_ID (a Slurm job array) and PARALLEL_SEQ (GNU parallel)"},
      {"an empty variable is unset",
       {{"SLURM_ARRAY_TASK_ID", ""}, {"PARALLEL_SEQ", "2"}, {"TESTER_SHARDS", "2"}},
       Shard{2, 2},
       ""},
  };
  for (const auto& c : cases) {
    std::string error;
    // Going through "auto" instead of calling `shard_from_environment` also covers the hand-over
    // between the two and the message prefix checked below.
    const std::optional<Shard> shard = parse_shard("auto", environment_of(c.variables), &error);
    EXPECT_EQ(shard, c.shard) << c.what << ": " << error;
    if (!c.shard) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      // A search with `rfind` from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(error.rfind("--shard auto: ", 0), 0u) << error;
    }
  }
}

// A test of one shard keeps its seed as it is, even a negative one; the range 1 to 2^31-1 holds
// for mixed seeds only.
TEST(Shard, SeedsAreTheTestsForOneShardAndDistinctOtherwise) {
  EXPECT_EQ(shard_seed(42, {1, 1}), 42);
  EXPECT_EQ(shard_seed(-7, {1, 1}), -7);
  // The mix is fixed: these values repeat a test on any machine.
  EXPECT_EQ(shard_seed(42, {1, 4}), shard_seed(42, {1, 2}));
  // Shared by all test seeds, so that a seed common to the shards of two different tests shows up
  // too.
  std::set<std::int32_t> seeds;
  // Both ends of the 32-bit range are included. The lowest is written as a subtraction because
  // 2147483648 does not fit an int: its negation would have a wider type, and the elements of this
  // list must share one type.
  for (const std::int32_t test_seed : {1, 2, 42, -1, 2147483647, -2147483647 - 1}) {
    for (std::uint32_t k = 1; k <= 64; ++k) {
      const std::int32_t seed = shard_seed(test_seed, {k, 64});
      EXPECT_GT(seed, 0);
      EXPECT_EQ(seed, shard_seed(test_seed, {k, 64}));
      seeds.insert(seed);
    }
  }
  // 6 test seeds times 64 shards make 384 seeds, and a single repeat makes the set smaller.
  // Cutting the mix to 31 bits does not rule out repeats in general, so this holds for the seeds
  // listed, not for every pair of tests.
  EXPECT_EQ(seeds.size(), 6u * 64u);
}

// The count is 2 because a count of 1 would return the seed unmixed. For seed 1 the mix starts
// from 4294967297 (1 << 32 | 1) for shard 1 and from 4294967298 for shard 2.
TEST(Shard, SeedMixIsTheDocumentedOne) {
  // SplitMix64's finaliser of (seed << 32 | K), low 31 bits; worked out apart
  // from the constants, so that a change of the mix cannot pass unnoticed.
  EXPECT_EQ(shard_seed(1, {1, 2}), 2103022959);
  EXPECT_EQ(shard_seed(1, {2, 2}), 340815906);
}

// 10 steps in 4 shards are 2 each with 2 left over, so shards 1 and 2 get 3; 7 in 3 leave one
// over, which goes to shard 1.
TEST(Shard, StepSharesAddUpToTheBudget) {
  const struct {
    std::int64_t total;
    std::uint32_t count;
    std::vector<std::int64_t> shares;
  } cases[] = {
      {100, 1, {100}},         {100, 4, {25, 25, 25, 25}}, {10, 4, {3, 3, 2, 2}},
      {5, 5, {1, 1, 1, 1, 1}}, {7, 3, {3, 2, 2}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> shares;
    for (std::uint32_t k = 1; k <= c.count; ++k)
      shares.push_back(shard_steps(c.total, {k, c.count}));
    EXPECT_EQ(shares, c.shares) << c.total << " steps in " << c.count;
    // Every row has at least as many steps as shards, 5 in 5 being the limit, so no message is
    // due.
    EXPECT_EQ(check_shard_budget(c.total, c.count), std::nullopt);
  }
  // Close to the 64-bit maximum of about 9.22e18: multiplying the total by K before dividing would
  // overflow at K = 2, while dividing first gives 3e18 a shard.
  const std::int64_t big = 9'000'000'000'000'000'000;
  EXPECT_EQ(shard_steps(big, {1, 3}) + shard_steps(big, {2, 3}) + shard_steps(big, {3, 3}), big);
  // 3 / 4 is 0 with 3 left over, so shard 4 would get no step.
  const std::optional<std::string> error = check_shard_budget(3, 4);
  // Ends the test when there is no message, since the next line dereferences it.
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("3 steps leaves some of the 4 shards without a step"), std::string::npos);
}

// Shard names count from 1 but guide shares from 0, so shard 4 of 4 is share 3/4. In a path, only
// a dot within the last component, and not at its start, begins an extension: `out.d/log` and
// `.hidden` have none and get the suffix at the end.
TEST(Shard, NamesSharesAndPaths) {
  EXPECT_EQ(shard_name({2, 4}), "2/4");
  EXPECT_EQ(guide_share({1, 4}), "0/4");
  EXPECT_EQ(guide_share({4, 4}), "3/4");
  const struct {
    std::string path;
    Shard shard;
    std::string expected;
  } cases[] = {
      {"summary.json", {2, 4}, "summary.shard-2-of-4.json"},
      {"out/run.log.json", {1, 2}, "out/run.log.shard-1-of-2.json"},
      {"out.d/log", {3, 3}, "out.d/log.shard-3-of-3"},
      {".hidden", {1, 2}, ".hidden.shard-1-of-2"},
      {"dir/.hidden", {1, 2}, "dir/.hidden.shard-1-of-2"},
      {"summary.json", {1, 1}, "summary.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(shard_path(c.path, c.shard), c.expected) << c.path;
}

// The digest must change with each setting but not with the order of `more`. A field added to
// `TestIdentity` needs a changed copy in `others`, or a digest that leaves it out would go
// unnoticed.
TEST(Shard, TestIdentityChangesWithEverySetting) {
  TestIdentity base;
  base.inputs = "SHIL";
  base.outputs = "LIQ,CHOC";
  base.suspension = "Delta";
  base.strategy = "ioco";
  base.guidance = "coverage";
  base.primer_sha256 = std::string(64, 'a');
  base.seed = 42;
  base.steps = 1000;
  base.shards = 4;
  base.more = {{"run-length", "50"}, {"time", "60"}};
  const std::string digest = test_identity_digest(base);
  EXPECT_EQ(digest.rfind("sha256:", 0), 0u);
  EXPECT_EQ(digest.size(), 7u + 64u);

  TestIdentity reordered = base;
  reordered.more = {{"time", "60"}, {"run-length", "50"}};
  EXPECT_EQ(test_identity_digest(reordered), digest);

  // Each copy gets one change below. The size must match the number of changes: a copy left equal
  // to the base would repeat its digest and fail the count.
  std::vector<TestIdentity> others(12, base);
  others[0].inputs = "SHIL,X";
  others[1].outputs = "LIQ";
  others[2].suspension = "quiet";
  others[3].strategy = "traces";
  others[4].guidance = "random";
  others[5].primer_sha256 = std::string(64, 'b');
  others[6].model_sha256 = std::string(64, 'c');
  others[7].seed = 43;
  others[8].steps = 1001;
  others[9].shards = 2;
  others[10].more = {{"run-length", "51"}, {"time", "60"}};
  // Separators inside values cannot make two settings read as one another.
  others[11].inputs = "SHIL\noutputs=LIQ,CHOC";
  // Starts with the base's digest, so the set reaches 13 only when the 12 changed digests differ
  // from the base's and from one another.
  std::set<std::string> digests = {digest};
  for (const TestIdentity& other : others) digests.insert(test_identity_digest(other));
  EXPECT_EQ(digests.size(), others.size() + 1);

  // Written without escapes, both settings would read `x=y=z`; only an escaped "=" in the name
  // shows where the name ends.
  TestIdentity a = base, b = base;
  a.more = {{"x=y", "z"}};
  b.more = {{"x", "y=z"}};
  EXPECT_NE(test_identity_digest(a), test_identity_digest(b));
}

}  // namespace
}  // namespace tester
