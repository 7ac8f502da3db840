// Shards of one test, run one by one or at once with -j, and their merge.

#include <gtest/gtest.h>

#include "tester/app/end_to_end_fixture.h"

namespace tester::end_to_end {
namespace {

// Shards of one test, run one by one here, and their merge.
TEST_F(Campaigns, ShardsShareOutTheTestAndMergeIntoOne) {
  const std::string model = chain_model(3);
  std::vector<std::string> summaries;
  std::set<int> seeds;
  std::int64_t steps = 0;
  for (const std::string shard : {"1/2", "2/2"}) {
    summaries.push_back(file("shard-" + shard.substr(0, 1) + ".json"));
    const Result result =
        run(model_args(model, 5, 41, {"--shard", shard, "--summary", summaries.back()}));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("tester: shard " + shard + " of the test with seed 5"),
              std::string::npos)
        << result.out;
    const Json summary = read_json(summaries.back());
    EXPECT_EQ(summary["shard"], Json::array({shard[0] - '0', 2}));
    EXPECT_EQ(summary["test_seed"], 5);
    EXPECT_EQ(summary["finished"], true);
    EXPECT_TRUE(summary["test"].get<std::string>().starts_with("sha256:"));
    EXPECT_EQ(summary["covered"]["transitions"].size(), summary["coverage"]["transitions"][0]);
    seeds.insert(summary["seed"].get<int>());
    steps += summary["steps"].get<std::int64_t>();
  }
  EXPECT_EQ(seeds.size(), 2u);
  EXPECT_EQ(steps, 41);

  const std::string merged = file("merged.json");
  std::vector<std::string> merge = {"merge"};
  merge.insert(merge.end(), summaries.begin(), summaries.end());
  merge.insert(merge.end(), {"--summary", merged});
  const Result result = run(merge);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(read_json(merged)["verdict"], "pass");
  EXPECT_EQ(read_json(merged)["steps"], 41);
}

// Input a (id 0, part 0 of 2) leads to 1, where b (id 1, part 1) loops. Shard
// 1/2 aims at a; once it is taken, none of its part can be reached any more,
// and the run ends rather than take b, the other shard's. The next run aims at
// the rest.
TEST_F(Campaigns, AShardsRunEndsWhenItsOwnPartIsOutOfReach) {
  // One walk over the model takes a a (into the loop at 1), then, from the
  // initial state again, b b: the first shard's part is a a, the second's b b.
  const std::string model = file("two.aut");
  std::ofstream(model) << "des (0, 4, 3)\n(0, a, 1)\n(1, a, 1)\n(0, b, 2)\n(2, b, 0)\n";
  const std::string log = file("shard.log");
  const Result result = run(model_args(model, 3, 40, {"--shard", "2/2", "-l", log}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::vector<std::string> runs;
  for (const StepRecord& step : read_log(log).steps) {
    if (step.kind != StepKind::Input) continue;
    if (runs.size() < static_cast<std::size_t>(step.run)) runs.resize(step.run);
    runs[step.run - 1] += step.event;
  }
  ASSERT_GE(runs.size(), 2u) << result.out;
  EXPECT_EQ(runs[0], "bb");
  EXPECT_EQ(runs[1], "aa");
}

TEST_F(Campaigns, AFailingShardSaysHowToRepeatItAndFailsTheMerge) {
  const std::string summary = file("shard.json");
  std::vector<std::string> args =
      test_args(7, 60, "", {kMachines + "drinks-machine-early-choc", "--seed", "2"});
  args.insert(args.begin(), {"--shard", "2/3", "--summary", summary});
  const Result result = run(args);
  ASSERT_EQ(result.status, 1) << result.out << result.err;
  const Json fail = read_json(summary);
  EXPECT_EQ(fail["verdict"], "fail");
  EXPECT_EQ(fail["finished"], true);
  EXPECT_FALSE(fail["message"].get<std::string>().empty());
  EXPECT_FALSE(fail["allowed"].empty());
  // The repeat command names the test's seed and budget and the shard.
  const std::vector<std::string> command = fail["command"];
  ASSERT_GE(command.size(), 3u);
  EXPECT_EQ(command[1], "--shard");
  EXPECT_EQ(command[2], "2/3");
  const auto seed = std::find(command.begin(), command.end(), "--seed");
  ASSERT_NE(seed, command.end());
  EXPECT_EQ(seed[1], "7");
  const auto steps = std::find(command.begin(), command.end(), "--steps");
  ASSERT_NE(steps, command.end());
  EXPECT_EQ(steps[1], "60");
  EXPECT_NE(result.out.find("To repeat this run: " + kTester + " --shard 2/3"), std::string::npos)
      << result.out;

  const Result merged = run({"merge", summary});
  EXPECT_EQ(merged.status, 1) << merged.out << merged.err;
}

TEST_F(Campaigns, AShardWithoutAVerdictIsNamedByTheMerge) {
  // The implementation cannot start: the shard ends in an error, and its
  // summary says it did not finish.
  const std::string summary = file("shard.json");
  std::vector<std::string> args = test_args(3, 20, "", {file("no-such-machine")});
  args.insert(args.begin(), {"--shard", "1/2", "--summary", summary});
  const Result result = run(args);
  ASSERT_EQ(result.status, 2) << result.out << result.err;
  const Json error = read_json(summary);
  EXPECT_EQ(error["verdict"], "error");
  EXPECT_EQ(error["finished"], false);
  const Result merged = run({"merge", summary});
  EXPECT_EQ(merged.status, 2) << merged.out << merged.err;
  EXPECT_NE(merged.out.find("INCOMPLETE"), std::string::npos) << merged.out;
}

TEST_F(Campaigns, ShardSetUpErrors) {
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--shard", "1/2", "-n", "10"}, "needs the test's seed: give every shard the same --seed"},
      {{"--shard", "1/4", "-s", "1", "-n", "3"}, "leaves some of the 4 shards without a step"},
      {{"--shard", "1/2", "-s", "1", "--replay", "x.log"}, "leave out --seed, --shard"},
      {{"-j", "2", "--shard", "1/2", "-s", "1"}, "-j runs the shards itself"},
      {{"-j", "2", "--replay", "x.log"}, "-j cannot replay a log"},
      {{"-j", "3", "-n", "2"}, "a budget of 2 steps leaves some of the 3 shards without a step"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--primer", kPrimer};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (std::find(c.options.begin(), c.options.end(), "--replay") == c.options.end())
      args.insert(args.end(), {"-i", "SHIL", "-o", "LIQ,CHOC"});
    args.insert(args.end(), {"--", kMachines + "drinks-machine"});
    const Result result = run(args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(Campaigns, JobsRunTheShardsAtOnceAndMergeThem) {
  const std::string summary = file("all.json");
  std::vector<std::string> args = test_args(11, 30, "", {kMachines + "drinks-machine"});
  args.insert(args.begin(), {"-j", "2", "--summary", summary});
  const Result pass = run(args);
  ASSERT_EQ(pass.status, 0) << pass.out << pass.err;
  EXPECT_NE(pass.out.find("--- shard 2/2"), std::string::npos) << pass.out;
  EXPECT_NE(pass.out.find("PASS after 30 steps"), std::string::npos) << pass.out;
  const Json merged = read_json(summary);
  EXPECT_EQ(merged["verdict"], "pass");
  EXPECT_EQ(merged["shards"], 2);
  EXPECT_EQ(read_json(file("all.shard-1-of-2.json"))["shard"], Json::array({1, 2}));
  files_.push_back(file("all.shard-1-of-2.json"));
  files_.push_back(file("all.shard-2-of-2.json"));

  std::vector<std::string> faulty =
      test_args(7, 60, "", {kMachines + "drinks-machine-early-choc", "--seed", "2"});
  faulty.insert(faulty.begin(), {"-j", "3"});
  const Result fail = run(faulty);
  EXPECT_EQ(fail.status, 1) << fail.out << fail.err;
  EXPECT_NE(fail.out.find("FAIL in shard"), std::string::npos) << fail.out;
}

}  // namespace
}  // namespace tester::end_to_end
