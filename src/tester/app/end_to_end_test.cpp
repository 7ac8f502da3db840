// The tester run as a program against primer, the example drinks machines and
// small hostile implementations. The machines announce quiescence, so no
// verdict here depends on timing: timeouts are either generous or stand against
// implementations that never answer at all.

#include <gtest/gtest.h>

#include <functional>

#include "tester/app/end_to_end_fixture.h"

namespace tester::end_to_end {
namespace {

TEST_F(TesterProgram, TheCorrectMachinePassesForManySeeds) {
  for (int seed = 1; seed <= 25; ++seed) {
    const std::string log = file("pass-" + std::to_string(seed) + ".log");
    const Result result = run(
        test_args(seed, 40, log, {kMachines + "drinks-machine", "--seed", std::to_string(seed)}));
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("tester: seed " + std::to_string(seed) + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("PASS after 40 steps"), std::string::npos) << result.out;

    // The logged run is a run of the model, and every step has its superstate.
    const RunLog run_log = read_log(log);
    ASSERT_EQ(run_log.steps.size(), 40u);
    DrinksModel model;
    for (const StepRecord& step : run_log.steps) {
      EXPECT_TRUE(model.step(step.kind, step.event)) << "seed " << seed << " step " << step.step;
      EXPECT_GE(step.superstate.id, 0);
    }
    ASSERT_TRUE(run_log.end);
    EXPECT_EQ(run_log.end->verdict, "pass");
  }
}

class FaultyMachine : public TesterProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(FaultyMachine, FailsForMostSeedsWithARealTraceOfTheModel) {
  int failures = 0;
  for (int seed = 1; seed <= 25; ++seed) {
    const std::string log = file("fail-" + std::to_string(seed) + ".log");
    const Result result =
        run(test_args(seed, 40, log, {kMachines + GetParam(), "--seed", std::to_string(seed)}));
    ASSERT_TRUE(result.status == 0 || result.status == 1) << result.out << result.err;
    if (result.status == 0) continue;
    ++failures;

    // Every step but the last is a step of the model; the last one is not, and
    // what the tester says was allowed is what the model allows there.
    const std::vector<TraceLine> trace = printed_trace(result.out);
    ASSERT_FALSE(trace.empty()) << result.out;
    DrinksModel model;
    for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
      EXPECT_FALSE(trace[i].rejected);
      ASSERT_TRUE(model.step(trace[i].kind, trace[i].event)) << "seed " << seed << "\n"
                                                             << result.out;
    }
    EXPECT_TRUE(trace.back().rejected) << result.out;
    EXPECT_NE(trace.back().kind, StepKind::Input);
    EXPECT_EQ(printed_allowed(result.out), model.allowed_outputs()) << result.out;
    EXPECT_FALSE(model.step(trace.back().kind, trace.back().event)) << result.out;
    const std::string cause =
        trace.back().kind == StepKind::Output ? "output not allowed" : "quiescence not allowed";
    EXPECT_NE(
        result.out.find("FAIL at step " + std::to_string(trace.size()) + " (" + cause + "): "),
        std::string::npos)
        << result.out;

    // The log holds the same trace.
    const RunLog run_log = read_log(log);
    ASSERT_EQ(run_log.steps.size(), trace.size());
    for (std::size_t i = 0; i < trace.size(); ++i) {
      EXPECT_EQ(run_log.steps[i].kind, trace[i].kind);
      EXPECT_EQ(run_log.steps[i].event, trace[i].event);
    }
    ASSERT_TRUE(run_log.end);
    EXPECT_EQ(run_log.end->verdict, "fail");
    EXPECT_EQ(run_log.end->cause, cause);
  }
  EXPECT_GE(failures, 20) << GetParam() << " failed for only " << failures << " of 25 seeds";
}

INSTANTIATE_TEST_SUITE_P(Examples, FaultyMachine,
                         ::testing::Values("drinks-machine-early-choc", "drinks-machine-mute"));

TEST_F(TesterProgram, AReplayOfALogRepeatsTheRun) {
  const std::string first = file("first.log");
  const std::string second = file("second.log");
  const std::vector<std::string> mute = {kMachines + "drinks-machine-mute", "--seed", "3"};
  const Result original = run(test_args(3, 40, first, mute));
  ASSERT_EQ(original.status, 1) << original.out << original.err;

  std::vector<std::string> args = {"--primer", kPrimer, "--replay", first, "-l", second, "--"};
  args.insert(args.end(), mute.begin(), mute.end());
  const Result replayed = run(args);
  EXPECT_EQ(replayed.status, 1) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;

  const RunLog a = read_log(first);
  const RunLog b = read_log(second);
  ASSERT_EQ(a.steps.size(), b.steps.size());
  for (std::size_t i = 0; i < a.steps.size(); ++i) {
    EXPECT_EQ(a.steps[i].kind, b.steps[i].kind) << i;
    EXPECT_EQ(a.steps[i].event, b.steps[i].event) << i;
    EXPECT_EQ(a.steps[i].judgement, b.steps[i].judgement) << i;
    EXPECT_EQ(a.steps[i].superstate, b.steps[i].superstate) << i;
  }
  EXPECT_EQ(a.settings.seed, b.settings.seed);
  EXPECT_EQ(a.end->verdict, b.end->verdict);
  EXPECT_EQ(printed_trace(original.out).size(), printed_trace(replayed.out).size());

  // The same inputs given to the correct machine: it passes, and the tester
  // says where it went another way.
  const Result fixed =
      run({"--primer", kPrimer, "--replay", first, "--", kMachines + "drinks-machine"});
  EXPECT_EQ(fixed.status, 0) << fixed.out << fixed.err;
  EXPECT_NE(fixed.out.find("The run differs from the log:"), std::string::npos) << fixed.out;
}

TEST_F(TesterProgram, AReplayRunsWithTheGuidanceItsLogRecords) {
  // A test without -g checks; a replay follows its log whatever the default,
  // and a log made before the log recorded a guidance ran plain random choice.
  const struct {
    std::vector<std::string> options;
    bool drop_guidance;  // as written before logs recorded it
    Guidance logged;
    Guidance replayed;
  } cases[] = {
      {{}, false, Guidance::Check, Guidance::Check},
      {{"-g", "coverage"}, false, Guidance::Coverage, Guidance::Coverage},
      {{"-g", "random"}, true, Guidance::Random, Guidance::Random},
  };
  for (const auto& c : cases) {
    const std::string first = file("guided.log");
    const std::string second = file("replayed.log");
    std::vector<std::string> args = test_args(5, 30, first, {kMachines + "drinks-machine"});
    args.insert(args.begin(), c.options.begin(), c.options.end());
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(read_log(first).settings.guidance, c.logged);
    if (c.drop_guidance) {
      std::ifstream in(first);
      std::string start, rest, line;
      std::getline(in, start);
      while (std::getline(in, line)) rest += line + "\n";
      Json record = Json::parse(start);
      record.erase("guidance");
      std::ofstream(first) << record.dump() << "\n" << rest;
    }
    const Result replayed = run(
        {"--primer", kPrimer, "--replay", first, "-l", second, "--", kMachines + "drinks-machine"});
    EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
    EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
        << replayed.out;
    EXPECT_EQ(read_log(second).settings.guidance, c.replayed);
  }
}

TEST_F(TesterProgram, AReplayNeedsTheImplementationNamed) {
  const std::string log = file("run.log");
  ASSERT_EQ(run(test_args(5, 5, log, {kMachines + "drinks-machine"})).status, 0);
  const Result result = run({"--primer", kPrimer, "--replay", log});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("give the implementation's command after --replay " + log +
                            "; the logged run tested: " + kMachines + "drinks-machine"),
            std::string::npos)
      << result.err;
}

// A log is a file from anywhere: a replay believes it only where it holds
// together, and opens no file because the log names it.
TEST_F(TesterProgram, AReplayRefusesALogThatDoesNotHoldTogether) {
  const std::string made = file("made.log");
  const std::vector<std::string> mute = {kMachines + "drinks-machine-mute", "--seed", "3"};
  std::vector<std::string> args = test_args(3, 40, made, mute);
  args.insert(args.begin(), "--no-shrink");  // the run as found: its last step failed
  ASSERT_EQ(run(args).status, 1);
  std::vector<Json> records;
  {
    std::ifstream in(made);
    for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
  }
  ASSERT_EQ(records.back()["record"], "end");
  ASSERT_EQ(records.back()["verdict"], "fail");
  const Json end = records.back();
  Json step;
  for (const Json& record : records)
    if (record["record"] == "step") step = record;
  ASSERT_FALSE(step.is_null());
  const std::string last = std::to_string(step["step"].get<int>());
  const auto changed = [&records](const std::function<void(std::vector<Json>&)>& change) {
    std::vector<Json> copy = records;
    change(copy);
    return copy;
  };
  Json passed = end;
  passed["verdict"] = "pass";
  const struct {
    const char* what;
    std::vector<Json> records;
    std::vector<std::string> options;
    std::string error;
  } cases[] = {
      {"cut before its end",
       changed([](std::vector<Json>& r) { r.pop_back(); }),
       {},
       ": the log has no \"end\" record: it was cut short"},
      {"a second end saying pass",
       changed([&passed](std::vector<Json>& r) { r.push_back(passed); }),
       {},
       ": a second \"end\" record (the first is on line " + std::to_string(records.size()) + ")"},
      {"an end saying pass",
       changed([&passed](std::vector<Json>& r) { r.back() = passed; }),
       {},
       ": the \"end\" record says pass, but step " + last + " ("},
      {"a step after the end",
       changed([&step](std::vector<Json>& r) { r.push_back(step); }),
       {},
       ":" + std::to_string(records.size() + 1) + ": a \"step\" record after the \"end\" record"},
      {"a model it names",
       changed([](std::vector<Json>& r) { r.front()["model"] = "/etc/passwd"; }),
       {},
       ": the logged run served the model \"/etc/passwd\": give it with --model FILE"},
      {"a model it does not name",
       records,
       {"-m", kTestData + "symbols.dot"},
       "the logged run served the model built into primer: leave out --model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = file(std::string("bad-") + std::to_string(&c - cases) + ".log");
    {
      std::ofstream out(log);
      for (const Json& record : c.records) out << record.dump() << "\n";
    }
    std::vector<std::string> replay = {"--primer", kPrimer, "--replay", log};
    replay.insert(replay.end(), c.options.begin(), c.options.end());
    replay.push_back("--");
    replay.insert(replay.end(), mute.begin(), mute.end());
    const Result result = run(replay);
    EXPECT_EQ(result.status, 2) << result.out << result.err;
    EXPECT_NE(result.err.find("tester: error: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("followed the log"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("root:"), std::string::npos) << result.err;
  }
}

TEST_F(TesterProgram, SeesQuiescenceByTheTimeoutWhenTheMachineDoesNotAnnounceIt) {
  const std::string log = file("timeout.log");
  // Without announcements every quiescence is seen by the timeout, and an input
  // waits for one: the timeout is generous so that a slow machine still answers
  // a coin within it.
  const Result result = run(
      test_args(11, 4, log, {kMachines + "drinks-machine", "--seed", "11", "--no-announce"}, 3000));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  int by_timeout = 0;
  for (const StepRecord& step : read_log(log).steps)
    by_timeout += step.source == QuiescenceSource::Timeout;
  EXPECT_GT(by_timeout, 0);
}

TEST_F(TesterProgram, StopsWherePrimerSaysTheTestMayEndWhenAsked) {
  // Without input gates nothing but quiescence can happen at the start.
  const Result result =
      run({"--primer", kPrimer, "-s", "1", "-n", "50", "-t", "60000", "-i", "", "-o", "LIQ,CHOC",
           "--stop-at-eot", "--", kMachines + "drinks-machine"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("PASS after 1 step (primer says the test may end here)"),
            std::string::npos)
      << result.out;
}

TEST_F(TesterProgram, SetUpErrorsEndWithStatusTwoAndAClearMessage) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--primer", "/nonexistent/primer", "-s", "1", "-t", "60000", "-i", "SHIL", "-o", "LIQ,CHOC",
        "--", kMachines + "drinks-machine"},
       "tester: error: cannot start primer '/nonexistent/primer': No such file or directory"},
      {{"--primer", kPrimer, "-s", "1", "-t", "60000", "-i", "SHIL", "-o", "LIQ,CHOC", "--",
        "/nonexistent/machine"},
       "tester: error: cannot start the implementation '/nonexistent/machine': No such file or "
       "directory"},
      {{"--primer", kTestData + "odd_primer.sh", "-s", "1", "-t", "60000", "-i", "SHIL", "-o",
        "LIQ,CHOC", "--", kMachines + "drinks-machine"},
       "tester: error: unexpected answer from primer to C_COVERAGE: \"A_EOT_YES\""},
      {{"--primer", kPrimer, "-s", "1", "-t", "60000", "-i", "SHIL", "-o", "LIQ,CHOC", "-d", "!!",
        "--", kMachines + "drinks-machine"},
       "tester: error: primer reported an error: A_ERROR could not parse delta-event: \"!!\""},
      // A primer that never answers: the wait for it has a limit of one's choice.
      {{"--primer", kTestData + "silent_primer.sh", "--primer-timeout", "1", "-s", "1", "-i",
        "SHIL", "-o", "LIQ,CHOC", "--", kMachines + "drinks-machine"},
       "tester: error: primer did not answer C_COVERAGE within 1 s; a large model may need longer "
       "(see --primer-timeout)"},
      {{"--primer", kPrimer, "-s", "1", "-o", "LIQ,CHOC", "--", kMachines + "drinks-machine"},
       "tester: error: give the input gates with -i and the output gates with -o"},
      {{"-n", "many"}, "tester: the number of steps must be a positive integer, not 'many'"},
  };
  for (const auto& c : cases) {
    const Result result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.message << "\n" << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// An output file the tester cannot write is refused before the first step,
// said once on standard error naming that file: every output is written before
// the test starts (saying it did not end), so a missing folder and a device that
// takes nothing (/dev/full) are both found then.
TEST_F(TesterProgram, AnOutputThatCannotBeWrittenIsRefusedBeforeTheFirstStep) {
  ASSERT_EQ(access("/dev/full", W_OK), 0) << "the test needs /dev/full";
  const std::string missing = dir_ + "/no-such-folder/out";
  const struct {
    std::string option;
    std::string path;
    std::string machine;
    int status;
    std::string error;
  } cases[] = {
      {"--summary", missing, "drinks-machine-early-choc", 2,
       "cannot write the summary " + missing + ": No such file or directory"},
      // Every output is written before the first step (saying the test did
      // not end), so a device that takes nothing stops the test there.
      {"--summary", "/dev/full", "drinks-machine-early-choc", 2,
       "cannot write the summary /dev/full: No space left on device"},
      {"--junit", "/dev/full", "drinks-machine-early-choc", 2,
       "cannot write the report /dev/full: No space left on device"},
      {"--report", "/dev/full", "drinks-machine-early-choc", 2,
       "cannot write the report /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    const std::string context = c.option + " " + c.path + " against " + c.machine;
    const std::string html = file("ok.html");
    const std::string junit = file("ok.xml");
    const std::string summary = file("ok.json");
    std::vector<std::string> args = {c.option, c.path};
    for (const auto& [option, path] :
         {std::pair{"--report", html}, {"--junit", junit}, {"--summary", summary}}) {
      if (option != c.option) args.insert(args.end(), {option, path});
    }
    const std::vector<std::string> tail =
        test_args(7, 60, "", {kMachines + c.machine, "--seed", "4"});
    args.insert(args.end(), tail.begin(), tail.end());
    const Result result = run(args);
    EXPECT_EQ(result.status, c.status) << context << "\n" << result.out << result.err;
    const std::string error = "tester: error: " + c.error + "\n";
    const std::size_t said = result.err.find(error);
    EXPECT_NE(said, std::string::npos) << context << "\n" << result.err;
    EXPECT_EQ(result.err.find(error, said + 1), std::string::npos) << "said twice: " << result.err;
    if (c.status == 2) {
      EXPECT_EQ(result.out.find("step"), std::string::npos) << context << "\n" << result.out;
      continue;
    }
    const bool fails = c.status == 1;
    EXPECT_NE(result.out.find(fails ? "FAIL at step" : "PASS after"), std::string::npos)
        << context << "\n"
        << result.out;
    std::stringstream page, xml;
    page << std::ifstream(html).rdbuf();
    xml << std::ifstream(junit).rdbuf();
    if (c.option != "--report") {
      EXPECT_NE(page.str().find(fails ? "FAIL at step" : "PASS after"), std::string::npos)
          << context;
      EXPECT_EQ(page.str().find("ERROR"), std::string::npos) << context;
    }
    if (c.option != "--junit") {
      EXPECT_NE(xml.str().find(fails ? "<failure " : "failures=\"0\" errors=\"0\""),
                std::string::npos)
          << context << "\n"
          << xml.str();
      EXPECT_EQ(xml.str().find("<error "), std::string::npos) << context << "\n" << xml.str();
    }
    if (c.option != "--summary") {
      std::ifstream in(summary);
      EXPECT_EQ(Json::parse(in, nullptr, false).value("verdict", ""), fails ? "fail" : "pass")
          << context;
    }
  }
}

// A test never writes over what it reads, nor one of its files over another,
// nor into a log another tester is writing: refused before anything is written.
TEST_F(TesterProgram, WritesNoFileOverItsInputsOrOverAnother) {
  const std::string log = file("own.log"), model = file("own.aut"), link = file("own-link.log");
  std::ofstream(log) << "kept\n";
  std::ofstream(model) << "des (0, 1, 2)\n(0, \"SHIL\", 1)\n";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(log, link);
  const std::vector<std::string> test = {"--primer", kPrimer, "-s", "1",
                                         "-i",       "SHIL",  "-o", "LIQ,CHOC"};
  const std::string machine = kMachines + "drinks-machine";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-l", log, "--report", link, "--", machine},
       "will not write the report (--report) over " + link + ": it is also " + log +
           ", the log (-l)"},
      {{"-l", log, "--summary", log, "--", machine},
       "will not write the summary (--summary) over " + log + ": it is also the log (-l)"},
      {{"--report", log, "--junit", link, "--", machine},
       "will not write the JUnit file (--junit) over " + link + ": it is also " + log +
           ", the report (--report)"},
      {{"-m", model, "-l", model, "--", machine},
       "will not write the log (-l) over " + model + ": it is the model (-m)"},
      {{"-l", machine, "--", machine},
       "will not write the log (-l) over " + machine + ": it is the implementation"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = test;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = run(args);
    EXPECT_EQ(result.status, 2) << c.message << "\n" << result.out << result.err;
    EXPECT_NE(result.err.find("tester: error: " + c.message), std::string::npos) << result.err;
  }
  std::ifstream kept(log);
  std::string word;
  kept >> word;
  EXPECT_EQ(word, "kept");
  EXPECT_EQ(std::filesystem::file_size(model), 29u);
  EXPECT_TRUE(std::filesystem::exists(machine));
  // tester report neither.
  const Result report = run({"report", log, "--html", link});
  EXPECT_EQ(report.status, 2);
  EXPECT_NE(report.err.find("will not write the page (--html) over " + link), std::string::npos)
      << report.err;
}

// Implementations written elsewhere: whatever they do once they run is a
// verdict on them, with the trace and a cause, and nothing they started
// outlives the test. After an announced quiescence each of them gets a coin
// (seed 1 asks for it at step 2) and then misbehaves.
TEST_F(TesterProgram, HostileImplementationsGetAVerdictWithACause) {
  const std::string machine = kMachines + "drinks-machine";
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string script;  // run by /bin/sh -c
    int status;
    std::string cause;    // the FAIL line's cause; empty for a pass
    std::string written;  // for a malformed output: the bytes the log must keep
  } cases[] = {
      {"quoted output",
       {},
       "echo Delta; read c; echo '\"LIQ$\"'; cat",
       1,
       "malformed output",
       "\"LIQ$\""},
      {"dropped character",
       {},
       "echo Delta; read c; echo 'LIQ$'; cat",
       1,
       "malformed output",
       "LIQ$"},
      {"UTF-8 letter",
       {},
       "echo Delta; read c; printf 'LIQ\\303\\251\\n'; cat",
       1,
       "malformed output",
       "LIQ\xC3\xA9"},
      {"Latin-1 letter",
       {},
       "echo Delta; read c; printf 'CAF\\351\\n'; cat",
       1,
       "malformed output",
       "CAF\xE9"},
      {"stray underscore", {}, "echo Delta; read c; echo LIQ_; cat", 1, "malformed output", "LIQ_"},
      {"no event", {}, "echo Delta; read c; echo 'LIQ !!'; cat", 1, "malformed output", "LIQ !!"},
      {"empty line", {}, "echo Delta; read c; echo; cat", 1, "malformed output", ""},
      {"tab",
       {},
       "echo Delta; read c; printf 'LIQ\\tsuspension=1\\n'; cat",
       1,
       "malformed output",
       "LIQ\tsuspension=1"},
      {"leading =", {}, "echo Delta; read c; echo =LIQ; cat", 1, "malformed output", "=LIQ"},
      // Far too long for an event, and logged whole all the same.
      {"a line of 100005 bytes",
       {},
       "echo Delta; read c; head -c 100005 /dev/zero | tr '\\0' L; echo; cat",
       1,
       "malformed output",
       std::string(100005, 'L')},
      {"crash",
       {},
       "echo Delta; read c; ulimit -c 0; kill -SEGV $$",
       1,
       "crashed with SIGSEGV",
       ""},
      {"exit mid-run", {}, "echo Delta; read c; exit 3", 1, "exited with status 3", ""},
      {"exit 0 mid-run", {}, "echo Delta; read c; exit 0", 1, "exited with status 0", ""},
      // Announces endlessly and never reads its input.
      {"announcement flood",
       {"-H", "1000"},
       "while :; do echo Delta; done",
       1,
       "did not take its input",
       ""},
      // Announces, takes a coin, then says nothing ever again.
      {"hangs after announcing",
       {"-H", "1000"},
       "echo Delta; read c; exec sleep 300",
       1,
       "hung",
       ""},
      // Takes 1.5 s for its first drink, against a timeout of 1 s: it announces,
      // so the silence is no quiescence.
      {"slow once",
       {},
       machine + " --seed 1 | { n=0; while IFS= read -r line; do n=$((n+1)); " +
           "[ $n = 2 ] && sleep 1.5; printf '%s\\n' \"$line\"; done; }",
       0,
       "",
       ""},
      // Takes 1.5 s before its first line: only announcements count.
      {"slow to start",
       {"-q", "announce-only"},
       "sleep 1.5; exec " + machine + " --seed 1",
       0,
       "",
       ""},
      // Leaves a child behind: the tester ends it with the implementation.
      {"leaves a child", {}, "sleep 300 & exec " + machine + " --seed 1", 0, "", ""},
  };
  for (const auto& c : cases) {
    const std::string log = file(std::string("hostile-") + c.name + ".log");
    std::vector<std::string> args = {"--primer", kPrimer, "-s",   "1",  "-n",       "8",  "-t",
                                     "1000",     "-i",    "SHIL", "-o", "LIQ,CHOC", "-l", log};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--", "/bin/sh", "-c", c.script});
    const Result result = run(args);
    EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.out << result.err;
    const RunLog run_log = read_log(log);
    ASSERT_TRUE(run_log.end) << c.name;
    if (c.status == 0) {
      EXPECT_NE(result.out.find("PASS after 8 steps"), std::string::npos) << c.name << result.out;
      continue;
    }
    EXPECT_TRUE(std::regex_search(
        result.out, std::regex("FAIL at step \\d+ \\(" +
                               std::regex_replace(c.cause, std::regex("[()]"), "\\$&") + "\\): ")))
        << c.name << "\n"
        << result.out;
    EXPECT_NE(result.out.find("Trace (seed 1):\n"), std::string::npos) << c.name;
    EXPECT_EQ(run_log.end->verdict, "fail") << c.name;
    EXPECT_EQ(run_log.end->cause, c.cause) << c.name;
    if (c.cause == "malformed output") {
      ASSERT_FALSE(run_log.steps.empty());
      EXPECT_EQ(run_log.steps.back().event, c.written) << c.name;
      EXPECT_EQ(run_log.steps.back().judgement, Judgement::Malformed) << c.name;
    }
  }
}

// A log keeps the bytes the implementation wrote, so that a replay of the same
// implementation finds the same run.
TEST_F(TesterProgram, AReplayOfBytesThatAreNoUtf8FollowsTheLog) {
  const std::string log = file("latin1.log");
  const std::vector<std::string> latin1 = {"/bin/sh", "-c",
                                           "echo Delta; read c; printf 'CAF\\351\\n'; cat"};
  ASSERT_EQ(run(test_args(1, 8, log, latin1)).status, 1);
  std::vector<std::string> args = {"--primer", kPrimer, "--replay", log, "--"};
  args.insert(args.end(), latin1.begin(), latin1.end());
  const Result replayed = run(args);
  EXPECT_EQ(replayed.status, 1) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("The run followed the log step by step."), std::string::npos)
      << replayed.out;
}

TEST_F(TesterProgram, AReplaySaysWhenItRunsAnotherPrimer) {
  const std::string log = file("made.log");
  ASSERT_EQ(run(test_args(5, 5, log, {kMachines + "drinks-machine"})).status, 0);
  EXPECT_EQ(read_log(log).primer->path, kPrimer);

  // The same program with one more byte: another file, as another model would be.
  const std::string other = file("primer-other");
  {
    std::ifstream in(kPrimer, std::ios::binary);
    std::ofstream out(other, std::ios::binary);
    out << in.rdbuf() << '\n';
  }
  chmod(other.c_str(), 0755);
  const Result same =
      run({"--primer", kPrimer, "--replay", log, "--", kMachines + "drinks-machine"});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out.find("another primer"), std::string::npos) << same.out;
  const Result result =
      run({"--primer", other, "--replay", log, "--", kMachines + "drinks-machine"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("tester: note: the log was made with another primer or model: " +
                            kPrimer + " (sha256 "),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("this replay runs " + other), std::string::npos) << result.out;
}

// Ctrl-C, a CI's timeout or a closed terminal in the middle of a run: the
// implementation, what it started and primer end with the tester.
TEST_F(TesterProgram, ATerminationSignalEndsTheRunAndEverythingItStarted) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string log = file("signal-" + std::to_string(signal_number) + ".log");
    const std::string report = file("signal.html"), junit = file("signal.xml"),
                      summary = file("signal.json");
    const std::vector<std::string> words = {
        kTester,   "--primer", kPrimer,     "-v",
        "-s",      "1",        "-n",        "100000000",
        "-i",      "SHIL",     "-o",        "LIQ,CHOC",
        "-l",      log,        "--report",  report,
        "--junit", junit,      "--summary", summary,
        "--",      "/bin/sh",  "-c",        "sleep 300 & exec " + kMachines + "drinks-machine"};
    // What an earlier test left there is not left to be taken for this one.
    for (const std::string& stale : {report, junit, summary}) std::ofstream(stale) << "PASS";
    process::SpawnOptions options;
    options.in = process::Redirect::null();
    options.out = process::Redirect::pipe();
    int status = 0;
    {
      process::Child tester(words, options);
      process::LineReader reader(tester.output());
      std::string_view line;
      // Under way once the first steps are printed.
      for (int lines = 0; lines < 10 && reader.read_line(line, 60000) == process::ReadResult::Line;)
        lines += line.find("  input  ") != std::string_view::npos;
      kill(tester.pid(), signal_number);
      while (reader.read_line(line, 60000) == process::ReadResult::Line) {
      }
      status = tester.stop(60000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number)
        << process::describe_wait_status(status);
    expect_nothing_left(words);
    const RunLog run_log = read_log(log);
    ASSERT_TRUE(run_log.end);
    EXPECT_EQ(run_log.end->verdict, "interrupted");
    EXPECT_EQ(run_log.end->cause, "interrupted by " + process::signal_name(signal_number));
    EXPECT_EQ(run_log.end->steps, static_cast<std::int64_t>(run_log.steps.size()));
    for (const std::string& written : {report, junit, summary}) {
      std::ifstream in(written);
      std::ostringstream text;
      text << in.rdbuf();
      EXPECT_NE(text.str().find("did not end"), std::string::npos) << written << ":\n"
                                                                   << text.str();
    }
  }
}

}  // namespace
}  // namespace tester::end_to_end
