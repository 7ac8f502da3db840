// Tests made of runs: guidance, runs and their ends, checks, stop conditions,
// the summary, against models read at start and played by model-play.

#include <gtest/gtest.h>

#include "tester/app/end_to_end_fixture.h"

namespace tester::end_to_end {
namespace {

TEST_F(Campaigns, GuidanceCoversAChainWithASinkWhereRandomSelectionCannot) {
  const std::string model = chain_model(8);
  // Guidance takes a^k b in run k+1: 9 runs, 45 inputs, 99 steps.
  for (int seed = 1; seed <= 3; ++seed) {
    const Result guided = run(model_args(model, seed, 120, {"-g", "coverage"}));
    ASSERT_EQ(guided.status, 0) << guided.out << guided.err;
    EXPECT_NE(guided.out.find("PASS after 120 steps in "), std::string::npos) << guided.out;
    EXPECT_NE(guided.out.find("transitions 17/17 (100.0%), states 10/10"), std::string::npos)
        << guided.out;
    const Result random = run(model_args(model, seed, 120, {"-g", "random"}));
    ASSERT_EQ(random.status, 0) << random.out << random.err;
    EXPECT_EQ(random.out.find("transitions 17/17"), std::string::npos) << random.out;
  }
}

TEST_F(Campaigns, ARunEndsAtASinkAndTheLogMarksEachRun) {
  const std::string model = chain_model(2);
  const std::string log = file("chain.log");
  const Result result = run(model_args(model, 1, 60, {"-l", log, "--coverage", "100"}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // Runs b, a a b, a b, each begun by the announced quiescence at its start;
  // the goal is reached by the last input.
  EXPECT_NE(result.out.find("PASS after 14 steps (coverage goal reached) in 3 runs, seed 1; "
                            "transitions 5/5 (100.0%), states 4/4\n"),
            std::string::npos)
      << result.out;
  const RunLog run_log = read_log(log);
  ASSERT_EQ(run_log.runs.size(), 3u);
  for (const RunMark& mark : run_log.runs) EXPECT_TRUE(mark.fresh);
  std::vector<std::int64_t> steps_per_run(3);
  for (const StepRecord& step : run_log.steps) {
    ASSERT_GE(step.run, 1);
    ++steps_per_run[step.run - 1];
  }
  EXPECT_EQ(steps_per_run, (std::vector<std::int64_t>{3, 7, 4}));
  ASSERT_TRUE(run_log.end);
  EXPECT_EQ(run_log.end->runs, 3);

  // Coverage records: at the start, where it grew, at the end of each run;
  // after each run that passed, why it ended.
  std::ifstream in(log);
  std::vector<Json> coverage;
  std::vector<std::string> endings;
  for (std::string line; std::getline(in, line);) {
    Json record = Json::parse(line);
    if (record["record"] == "coverage") coverage.push_back(record);
    if (record["record"] == "run_end") endings.push_back(record["how"]);
  }
  EXPECT_EQ(endings,
            (std::vector<std::string>{"nothing uncovered within reach",
                                      "nothing uncovered within reach", "coverage goal reached"}));
  ASSERT_FALSE(coverage.empty());
  EXPECT_EQ(coverage.front()["step"], 0);
  EXPECT_EQ(coverage.back()["step"], 14);
  EXPECT_EQ(coverage.back()["transitions"], 5);
  EXPECT_EQ(coverage.back()["transitions_total"], 5);
  for (std::size_t i = 1; i < coverage.size(); ++i)
    EXPECT_GE(coverage[i]["step"].get<int>(), coverage[i - 1]["step"].get<int>());

  // A replay starts the runs where the log does.
  const std::string again = file("again.log");
  std::vector<std::string> replay = {"--primer", kPrimer, "--replay", log,  "-m",
                                     model,      "-l",    again,      "--", MODEL_PLAY_BIN,
                                     "-i",       "a,b",   "-o",       "x",  model};
  const Result replayed = run(replay);
  EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;
  EXPECT_EQ(read_log(again).runs.size(), 3u);
}

// A Mealy machine whose step 3 b should end in the error sink 4; the mutant's
// goes back to 0 with the same output. Covering every transition takes that
// step once, and then nothing uncovered is left in the sink: -g coverage
// restarts, -g check gives an input there, to which the mutant answers ok.
TEST_F(Campaigns, ChecksFindAStepIntoTheErrorSinkThatGoesElsewhere) {
  auto write = [this](const std::string& name, int mutated_target) {
    const std::string path = file(name);
    std::ofstream out(path);
    out << "digraph g {\n__start0 [label=\"\" shape=\"none\"];\n";
    const char* inputs[] = {"a", "b", "r"};
    for (int state = 0; state <= 4; ++state) {
      for (const char* input : inputs) {
        std::string output = "ok";
        int target = state;
        if (state == 4 || input[0] == 'r' || (state == 3 && input[0] == 'b')) {
          output = "err";
          target = state == 3 && input[0] == 'b' ? mutated_target : 4;
        } else if (input[0] == 'a') {
          target = (state + 1) % 4;
        } else {
          target = 0;
        }
        out << "s" << state << " -> s" << target << " [label=\"" << input << "/" << output
            << "\"];\n";
      }
    }
    out << "__start0 -> s0;\n}\n";
    return path;
  };
  const std::string model = write("model.dot", 4);
  const std::string mutant = write("mutant.dot", 0);
  auto test = [&](const std::string& implementation, const char* guidance, int seed) {
    return run({"--primer", kPrimer, "-m", model, "-s", std::to_string(seed), "-n", "100", "-i",
                "In", "-o", "Out", "-q", "announce-only", "-g", guidance, "--", MODEL_PLAY_BIN,
                implementation});
  };
  // Seeds with which -g coverage does not stumble on the fault by luck (with
  // seed 2 it tries the sink's steps right after 3 b).
  for (int seed : {1, 3, 4}) {
    const Result coverage = test(mutant, "coverage", seed);
    EXPECT_EQ(coverage.status, 0) << coverage.out << coverage.err;
    const Result check = test(mutant, "check", seed);
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    EXPECT_NE(check.out.find("output not allowed"), std::string::npos) << check.out;
    const Result itself = test(model, "check", seed);
    EXPECT_EQ(itself.status, 0) << itself.out << itself.err;
  }
  // The checks are counted in the verdict line and the summary of -g check
  // only (the model of engine/checks_test: 16 checks).
  for (const char* guidance : {"check", "coverage"}) {
    const std::string summary = file(std::string(guidance) + ".json");
    const Result result = run({"--primer", kPrimer,         "-m", model,    "-s",        "1",
                               "-n",       "400",           "-i", "In",     "-o",        "Out",
                               "-q",       "announce-only", "-g", guidance, "--summary", summary,
                               "--",       MODEL_PLAY_BIN,  model});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const Json json = read_json(summary);
    if (std::string(guidance) == "check") {
      EXPECT_NE(result.out.find("states 20/20, checks 16/16\n"), std::string::npos) << result.out;
      EXPECT_EQ(json["checks"], Json::array({16, 16})) << json.dump();
    } else {
      EXPECT_EQ(result.out.find("checks"), std::string::npos) << result.out;
      EXPECT_FALSE(json.contains("checks")) << json.dump();
    }
  }
}

TEST_F(Campaigns, TheSeedRepeatsTheWholeTest) {
  const std::string model = chain_model(5);
  const std::string first = file("first.log");
  const std::string second = file("second.log");
  for (const std::string& log : {first, second}) {
    const Result result = run(model_args(model, 7, 300, {"-l", log}, {"--seed", "3"}));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
  }
  EXPECT_GT(read_log(first).runs.size(), 5u);
  EXPECT_EQ(log_without_times(first), log_without_times(second));
}

TEST_F(Campaigns, StopConditions) {
  const std::string model = chain_model(4);
  const struct {
    std::vector<std::string> options;
    std::string verdict;
  } cases[] = {
      {{}, "PASS after 200 steps in "},
      {{"--coverage", "100"}, "PASS after 34 steps (coverage goal reached) in 5 runs"},
      {{"--coverage", "50"}, " (coverage goal reached) in 3 runs"},
      {{"-g", "random", "--run-length", "4"}, "PASS after 200 steps in 5"},
      // The time stops a test whose budget would last for hours.
      {{"-n", "1000000000", "--time", "0.5"}, " (time is up) in "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = model_args(model, 1, 200, c.options);
    const Result result = run(args);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(c.verdict), std::string::npos) << c.verdict << "\n" << result.out;
  }
}

TEST_F(Campaigns, ARunLengthCutsEveryRun) {
  const std::string model = chain_model(6);
  const std::string log = file("cut.log");
  ASSERT_EQ(run(model_args(model, 2, 100, {"-l", log, "--run-length", "4"})).status, 0);
  std::map<std::int64_t, int> steps_per_run;
  for (const StepRecord& step : read_log(log).steps) ++steps_per_run[step.run];
  // A run cut by its length still watches the answer to its last input.
  for (const auto& [run_number, steps] : steps_per_run) EXPECT_LE(steps, 5) << run_number;
  // The report says why each run ended: the last one at the budget.
  const std::string report = file("cut.html");
  ASSERT_EQ(run({"report", log, "--html", report}).status, 0);
  std::ifstream in(report);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("<td class=\"message\">run length of 4 steps</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"message\">step budget spent</td>"), std::string::npos);
}

TEST_F(Campaigns, AResetLineStartsTheRunsAfterTheFirst) {
  const std::string model = chain_model(3);
  const std::string log = file("reset.log");
  const Result result =
      run(model_args(model, 1, 200, {"-l", log, "--reset", "RESET", "--coverage", "100"},
                     {"--reset-line", "RESET"}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("transitions 7/7 (100.0%)"), std::string::npos) << result.out;
  const RunLog run_log = read_log(log);
  ASSERT_EQ(run_log.runs.size(), 4u);
  EXPECT_TRUE(run_log.runs[0].fresh);
  for (std::size_t i = 1; i < run_log.runs.size(); ++i) EXPECT_FALSE(run_log.runs[i].fresh);
  EXPECT_EQ(run_log.settings.reset_line, "RESET");

  std::vector<std::string> replay = {"--primer", kPrimer, "--replay",     log,     "-m",
                                     model,      "--",    MODEL_PLAY_BIN, "-i",    "a,b",
                                     "-o",       "x",     "--reset-line", "RESET", model};
  const Result replayed = run(replay);
  EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;
}

TEST_F(Campaigns, TheSummaryHoldsTheOutcome) {
  const std::string passing = file("pass.json");
  ASSERT_EQ(
      run(model_args(chain_model(2), 1, 60, {"--summary", passing, "--coverage", "100"})).status,
      0);
  const Json pass = read_json(passing);
  EXPECT_EQ(pass["verdict"], "pass");
  EXPECT_EQ(pass["seed"], 1);
  EXPECT_EQ(pass["runs"], 3);
  EXPECT_EQ(pass["steps"], 14);
  EXPECT_EQ(pass["inputs"], 6);
  EXPECT_EQ(pass["coverage"]["states"], Json::array({4, 4}));
  EXPECT_EQ(pass["coverage"]["transitions"], Json::array({5, 5}));
  EXPECT_FALSE(pass.contains("trace"));

  // The built-in model explores itself, so its totals are known too; the
  // failing run's trace is the one reported.
  const std::string failing = file("fail.json");
  std::vector<std::string> args =
      test_args(7, 50, "", {kMachines + "drinks-machine-early-choc", "--seed", "2"});
  args.insert(args.begin(), {"--summary", failing});
  const Result result = run(args);
  ASSERT_EQ(result.status, 1) << result.out << result.err;
  const Json fail = read_json(failing);
  EXPECT_EQ(fail["verdict"], "fail");
  const std::vector<TraceLine> trace = printed_trace(result.out);
  ASSERT_EQ(fail["trace"].size(), trace.size());
  for (std::size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(fail["trace"][i]["kind"], std::string(kind_name(trace[i].kind)));
    EXPECT_EQ(fail["trace"][i]["event"], trace[i].event);
  }
  EXPECT_TRUE(fail["coverage"]["transitions"][1].is_number());
}

TEST_F(Campaigns, ModelOptionsAreCheckedAndRepeated) {
  const Result hidden =
      run({"--primer", kPrimer, "--hide", "a", "-i", "a", "-o", "x", "--", "true"});
  EXPECT_EQ(hidden.status, 2);
  EXPECT_NE(hidden.err.find("--hide names gates of a model given with --model"), std::string::npos)
      << hidden.err;
  // A failure against a model says how to repeat it with the model.
  const std::string model = chain_model(2);
  const Result with_model =
      run({"--primer", kPrimer, "-m", model, "-i", "a,b", "-o", "x", "-s", "1", "-n", "20", "--",
           "/bin/sh", "-c", "echo Delta; read c; echo x; cat"});
  EXPECT_EQ(with_model.status, 1) << with_model.out << with_model.err;
  EXPECT_NE(with_model.out.find("--model " + model), std::string::npos) << with_model.out;
}

}  // namespace
}  // namespace tester::end_to_end
