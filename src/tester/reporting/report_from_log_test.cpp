// The report made from log records: runs, the failing trace, coverage and the
// model read from hand-made logs, and malformed logs refused with their line.
#include "tester/reporting/report_from_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tester/link/line_link.h"

namespace tester {
namespace {

// Holds one whole record without a line break, since from_lines gives each string a log line of
// its own. The closing brace must stay the last character: the settings test inserts more fields
// just before it. The seed 7 comes back in the pass message "PASS after 0 steps, seed 7".
const std::string kStart =
    R"({"record":"start","seed":7,"steps":50,"inputs":"SHIL","outputs":"LIQ,CHOC",)"
    R"("suspension":"Delta","strategy":"ioco","quiescence":"announce","timeout_ms":1000,)"
    R"("hang_timeout_ms":60000,"stop_at_eot":false,"primer":"primer","implementation":["m"]})";

// `number` counts over the whole test, not within a run, and also sets the time at 10 ms a step:
// step(2, kRejected) has "step":2 and "time_ms":20. `rest` is spliced between two commas, so it
// must hold at least one field and neither begin nor end with a comma.
std::string step(int number, const std::string& rest) {
  return R"({"record":"step","step":)" + std::to_string(number) + "," + rest +
         R"(,"super":0,"init":"0","trans":"","time_ms":)" + std::to_string(10 * number) + "}";
}
// Bare fields without braces or outer commas, so a test can put "run":1, in front of them and
// still get a valid record from step().
const std::string kInput = R"("kind":"input","event":"SHIL")";
const std::string kRejected = R"("kind":"output","event":"CHOC","judgement":"rejected")";

// Element i of `lines` becomes line i + 1 of the log, which is how the tests below know the line
// an error must name. An empty vector gives an empty stream, the case of an empty log.
report::TestReport from_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::istringstream in(text);
  // The context is filled by position: program, log, from_log_file, model. The records count as
  // read back from a file, and no model file is given by the user.
  return report_from_log(in, "t.log", {"tester", "t.log", true, std::nullopt});
}

TEST(ReportFromLog, MultiRunLogGivesOneRunPerRunRecordAndTheFailingRunsTrace) {
  std::ifstream in(std::string(TESTDATA_DIR) + "/multi_run.log");
  // The name for error messages and the log path in the context differ on purpose, so the check on
  // the replay command at the end can tell which of the two it uses.
  const report::TestReport made =
      report_from_log(in, "multi_run.log", {"tester", "m.log", true, std::nullopt});
  EXPECT_EQ(made.verdict, report::Verdict::Fail);
  // Steps in the message count within the run. The runs have 4, 2 and 2 steps, so the failing step
  // is the 8th of the whole test but step 2 of run 3.
  EXPECT_EQ(made.message,
            "FAIL at step 2 of run 3 (output not allowed): the implementation wrote the output "
            "CHOC, which the specification does not allow here");
  EXPECT_EQ(made.name, "drinks-machine-early-choc --seed 2");  // the command without its folder
  EXPECT_EQ(made.seed, 42);
  EXPECT_EQ(made.total_steps, 8);
  EXPECT_DOUBLE_EQ(made.seconds, 0.04);
  ASSERT_EQ(made.runs.size(), 3u);
  const std::vector<std::int64_t> lengths = {4, 2, 2};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(made.runs[i].index, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(made.runs[i].steps, lengths[i]);
    EXPECT_EQ(made.runs[i].verdict, i < 2 ? report::Verdict::Pass : report::Verdict::Fail);
  }
  // Stops the test here when there is no failure, since the lines below dereference the optional.
  ASSERT_TRUE(made.failure);
  EXPECT_EQ(made.failure->run, 3);
  ASSERT_EQ(made.failure->steps.size(), 2u);
  // The trace is numbered from 1 again: the last two of the test's 8 steps become 1 and 2.
  EXPECT_EQ(made.failure->steps[0].number, 1);
  EXPECT_EQ(made.failure->steps[1].event, "CHOC");
  EXPECT_EQ(made.failure->steps[1].judgement, report::Judgement::Rejected);
  // Both things the specification would have accepted are listed: staying silent, marked by the
  // quiescence flag, and the output LIQ.
  ASSERT_EQ(made.failure->allowed.size(), 2u);
  EXPECT_TRUE(made.failure->allowed[0].quiescence);
  EXPECT_EQ(made.failure->allowed[1].event, "LIQ");

  // Samples keep the step numbers of the whole test, unlike the trace. They start at 0, before any
  // step, and run on across the run boundaries to the total of 8.
  std::vector<std::int64_t> sampled;
  for (const report::CoverageSample& sample : made.coverage.samples) sampled.push_back(sample.step);
  EXPECT_EQ(sampled, (std::vector<std::int64_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(made.coverage.samples.back().transitions, 4);
  EXPECT_EQ(made.coverage.total_transitions, 8);
  EXPECT_EQ(made.coverage.total_states, 4);

  ASSERT_TRUE(made.model);
  EXPECT_EQ(made.model->states, 4);
  EXPECT_EQ(made.model->initial, 0);
  // One count for each state, indexed by the state's number in the report, so its length matches
  // the 4 states.
  EXPECT_EQ(made.model->state_hits, (std::vector<std::int64_t>{4, 3, 1, 1}));
  ASSERT_EQ(made.model->transitions.size(), 8u);
  EXPECT_EQ(made.model->transitions[3].label, "LIQ");
  EXPECT_EQ(made.model->transitions[3].hits, 1);

  // Settings the report does not know by name are shown as they stand.
  bool guidance = false;
  for (const report::Setting& setting : made.settings)
    guidance = guidance || (setting.name == "guidance" && setting.value == "coverage");
  EXPECT_TRUE(guidance);
  // The command repeats the context's path m.log, not the name multi_run.log given for errors.
  EXPECT_NE(made.replay_command.find("--replay m.log"), std::string::npos);
}

// The shrunk replay is the failing run's trace, not a run of its own: the
// runs, the steps and the failures counted agree with the console's.
TEST(ReportFromLog, AShrunkFailureIsTheTraceOfTheRunThatFailed) {
  // Ends in a comma because it is put before kInput or kRejected to form one list of fields.
  const std::string run_step = R"("run":1,)";
  // Run 1 holds steps 1 to 4 and fails at the fourth. The shrink record then announces run 2,
  // marked as shrunk, whose steps go on as 5 and 6. The end record still says 4 steps, so the
  // report must leave the shrunk run out of its totals while taking its trace from it.
  const report::TestReport made = from_lines(
      {kStart, R"({"record":"run","run":1,"start":"fresh"})", step(1, run_step + kInput),
       step(2, run_step + kInput), step(3, run_step + kInput), step(4, run_step + kRejected),
       R"({"record":"shrink","original_inputs":3,"inputs":1,"replays":4})",
       R"({"record":"run","run":2,"start":"fresh","shrunk":true})", step(5, R"("run":2,)" + kInput),
       step(6, R"("run":2,)" + kRejected),
       R"({"record":"end","verdict":"fail","cause":"output not allowed","steps":4,"message":"no"})"});
  ASSERT_EQ(made.runs.size(), 1u);
  EXPECT_EQ(made.total_steps, 4);
  EXPECT_EQ(made.runs[0].steps, 4);
  EXPECT_EQ(made.runs[0].verdict, report::Verdict::Fail);
  EXPECT_EQ(made.runs[0].message, "no");
  ASSERT_TRUE(made.failure);
  EXPECT_EQ(made.failure->run, 1);
  ASSERT_EQ(made.failure->steps.size(), 2u);
  // Steps 5 and 6 of the log are numbered 1 and 2 in the trace.
  EXPECT_EQ(made.failure->steps[0].number, 1);
  EXPECT_EQ(made.failure->steps[1].judgement, report::Judgement::Rejected);
  // Counts the steps of the run as found, three inputs and the rejected output. The message's
  // "from 3 to 1 inputs" leaves the output out, hence 4 here and 3 there.
  EXPECT_EQ(made.failure->original_length, 4);
  // Step 2 is the place in the shrunk trace, not step 4 of the run as found. With a single run
  // listed, the message names no run.
  EXPECT_EQ(made.message,
            "FAIL at step 2 (output not allowed): no; shrunk from 3 to 1 inputs in 4 replays");

  std::ostringstream junit;
  report::write_junit(junit, made);
  EXPECT_NE(junit.str().find(R"(tests="1" failures="1" errors="0")"), std::string::npos)
      << junit.str();

  // Shrinking that ran out of its time says so.
  const report::TestReport timed = from_lines(
      {kStart, R"({"record":"run","run":1,"start":"fresh"})", step(1, run_step + kRejected),
       R"({"record":"shrink","original_inputs":0,"inputs":0,"replays":2,"out_of_time_s":1.5})",
       R"({"record":"end","verdict":"fail","cause":"output not allowed","steps":1,"message":"no"})"});
  // No shrunk run follows the shrink record in this log, and the note still reaches the message,
  // with the time appended after the replays.
  EXPECT_NE(timed.message.find("; shrunk from 0 to 0 inputs in 2 replays; shrinking stopped after "
                               "1.5 s"),
            std::string::npos)
      << timed.message;

  // A shrunk run needs the run it shrinks, and nothing runs after it.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{kStart,
                                 R"({"record":"run","run":1,"start":"fresh","shrunk":true})"},
        std::vector<std::string>{
            kStart, R"({"record":"run","run":1,"start":"fresh"})", step(1, run_step + kRejected),
            R"({"record":"shrink","original_inputs":1,"inputs":1,"replays":1})",
            R"({"record":"run","run":2,"start":"fresh","shrunk":true})",
            R"({"record":"run","run":3,"start":"fresh"})"}}) {
    // Both logs number their runs in due order, 1 in the first and 1, 2, 3 in the second, so it is
    // the place of the shrunk run that has them refused and not a gap in the numbers.
    EXPECT_THROW(from_lines(lines), SetupError);
  }
}

// A malformed output is called so wherever the trace is shown, as on the console.
TEST(ReportFromLog, AMalformedOutputIsCalledMalformedInEveryOutput) {
  const report::TestReport made = from_lines(
      {kStart, step(1, kInput),
       step(2, R"("kind":"output","event":"LIQ !","judgement":"malformed")"),
       R"({"record":"end","verdict":"fail","cause":"malformed output","steps":2,"message":"bad"})"});
  ASSERT_TRUE(made.failure);
  ASSERT_EQ(made.failure->steps.size(), 2u);
  EXPECT_EQ(made.failure->steps[1].judgement, report::Judgement::Malformed);
  EXPECT_EQ(made.message, "FAIL at step 2 (malformed output): bad");
  std::ostringstream junit, html;
  report::write_junit(junit, made);
  // The path given for dot does not exist, so the result does not depend on Graphviz being
  // installed.
  report::write_html(html, made, {"/nonexistent/dot", 150});
  for (const std::string& text : {junit.str(), html.str()}) {
    // The two formats mark the bad step differently: JUnit with an arrow whose less-than sign is
    // escaped for XML, the page with a dash before the words and a tag after them. Both forms of
    // "not allowed" are looked for in both texts.
    EXPECT_NE(text.find("malformed"), std::string::npos) << text;
    EXPECT_EQ(text.find("&lt;- not allowed"), std::string::npos) << text;
    EXPECT_EQ(text.find("— not allowed<"), std::string::npos) << text;
  }
  EXPECT_NE(junit.str().find("&lt;- malformed"), std::string::npos) << junit.str();
  EXPECT_NE(html.str().find("— malformed<"), std::string::npos);
}

// The settings are shown in words; what a test left unset is not shown.
TEST(ReportFromLog, SettingsAreShownInWordsAndOnlyWhenSet) {
  // Returns the settings of a log that holds only a start record, as "name: value" lines. `fields`
  // must begin with a comma, because it follows the last field of kStart.
  const auto shown = [](const std::string& fields) {
    std::string start = kStart;
    // size() - 1 is the position of the closing brace, so the new fields land inside the object.
    start.insert(start.size() - 1, fields);
    std::vector<std::string> lines;
    for (const report::Setting& setting : from_lines({start}).settings)
      lines.push_back(setting.name + ": " + setting.value);
    return lines;
  };
  // A run length of 0 counts as unset just as null does.
  const std::vector<std::string> unset =
      shown(R"(,"guidance":"coverage","run_length":0,"reset_line":null,"time_s":null,)"
            R"("coverage_goal":null,"model":null,"hide":null)");
  for (const std::string& line : unset) {
    EXPECT_EQ(line.find("null"), std::string::npos) << line;
    // An underscore would betray a raw key such as time_s or coverage_goal. As kStart has keys
    // like hang_timeout_ms, its own settings are held to this too.
    EXPECT_EQ(line.find('_'), std::string::npos) << line;
    EXPECT_EQ(line.find("run length"), std::string::npos) << line;
  }
  // Values are reworded as well as names: the shard [2,4] becomes 2/4 and the goal 90 a
  // percentage. The key "later" stands for one the report does not know and passes through
  // unchanged, while an unknown key set to null is dropped.
  const std::vector<std::string> set =
      shown(R"(,"guidance":"random","run_length":12,"reset_line":"RESET","time_s":2.5,)"
            R"("coverage_goal":90,"model":"m.aut","hide":"TAU","shard":[2,4],"test_seed":42,)"
            R"("test_steps":1000,"command":["tester"],"later":"x","unset_later":null)");
  for (const char* expected :
       {"guidance: random", "run length: 12 steps", "reset line: \"RESET\"", "time limit: 2.5 s",
        "coverage goal: 90% of the transitions", "model: m.aut", "hidden gates: TAU", "shard: 2/4",
        "the test's seed: 42", "the test's step budget: 1000", "later: x"}) {
    EXPECT_NE(std::find(set.begin(), set.end(), expected), set.end()) << expected;
  }
  for (const std::string& line : set) EXPECT_EQ(line.find("unset_later"), std::string::npos);
}

TEST(ReportFromLog, APassingRunSaysHowItEnded) {
  // Run 1 gets its message from its run_end record. Run 2 has none and is closed by the end
  // record, so it takes the verdict and message of the whole test.
  const report::TestReport made = from_lines(
      {kStart, R"({"record":"run","run":1,"start":"fresh"})", step(1, R"("run":1,)" + kInput),
       R"({"record":"run_end","run":1,"how":"nothing uncovered within reach"})",
       R"({"record":"run","run":2,"start":"fresh"})", step(2, R"("run":2,)" + kInput),
       step(3, R"("run":2,)" + kRejected),
       R"({"record":"end","verdict":"fail","cause":"output not allowed","steps":3,"message":"no"})"});
  ASSERT_EQ(made.runs.size(), 2u);
  // The run passed although the test failed: a run followed by another is not touched by the final
  // verdict.
  EXPECT_EQ(made.runs[0].verdict, report::Verdict::Pass);
  EXPECT_EQ(made.runs[0].message, "nothing uncovered within reach");
  EXPECT_EQ(made.runs[1].message, "no");
}

TEST(ReportFromLog, VerdictsAndRunsOfOneRunLogs) {
  // `verdict` is expected both for the test and for its last run; `runs` is how many runs the
  // report lists, 0 when the test broke off before there was one.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    report::Verdict verdict;
    std::string message;
    std::size_t runs;
  };
  // Says 1 step although the failure is reported at step 2: the crash came after the one recorded
  // step, so it is placed at 1 + 1. A rejected output is itself a recorded step, so there
  // "steps":2 and step 2 agree.
  const std::string fail_end =
      R"({"record":"end","verdict":"fail","cause":"crashed with SIGSEGV","steps":1,)"
      R"("message":"the implementation was killed by SIGSEGV"})";
  // None of these logs has a run record, so their steps form one implied run. A pass without a
  // step still lists that run, but an error before the first step lists none. An interrupted test
  // and a log without an end record both come out as errors.
  const std::vector<Case> cases = {
      {"rejected output",
       {kStart, step(1, kInput), step(2, kRejected),
        R"({"record":"end","verdict":"fail","cause":"output not allowed","steps":2,"message":"no"})"},
       report::Verdict::Fail,
       "FAIL at step 2 (output not allowed): no",
       1},
      {"crash after the last step",
       {kStart, step(1, kInput), fail_end},
       report::Verdict::Fail,
       "FAIL at step 2 (crashed with SIGSEGV): the implementation was killed by SIGSEGV",
       1},
      {"pass without a step",
       {kStart, R"({"record":"end","verdict":"pass","steps":0,"message":""})"},
       report::Verdict::Pass,
       "PASS after 0 steps, seed 7",
       1},
      {"error before the first step",
       {kStart, R"({"record":"end","verdict":"error","steps":0,"message":"primer ended"})"},
       report::Verdict::Error,
       "ERROR: primer ended",
       0},
      {"interrupted",
       {kStart, step(1, kInput),
        R"({"record":"end","verdict":"interrupted","steps":1,"message":"by SIGINT"})"},
       report::Verdict::Error,
       "INTERRUPTED: by SIGINT",
       1},
      {"log cut short",
       {kStart, step(1, kInput)},
       report::Verdict::Error,
       "ERROR: the log ends before the verdict: the tester was stopped, or the log is cut short",
       1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const report::TestReport made = from_lines(test.lines);
    EXPECT_EQ(made.verdict, test.verdict);
    EXPECT_EQ(made.message, test.message);
    // Must stop the case on a mismatch, because back() below is undefined on an empty vector.
    ASSERT_EQ(made.runs.size(), test.runs);
    if (test.runs > 0) {
      EXPECT_EQ(made.runs.back().verdict, test.verdict);
    }
    // Only a failed test has a failing trace; errors and interruptions leave it empty even when
    // steps were recorded.
    EXPECT_EQ(made.failure.has_value(), test.verdict == report::Verdict::Fail);
  }
}

// The end record gives coverage as [count, total] pairs. With no coverage record before it, these
// become the single sample, placed at the end record's step count.
TEST(ReportFromLog, FinalCoverageOfTheEndRecordWhenNoCoverageRecord) {
  const report::TestReport made =
      from_lines({kStart, step(1, kInput),
                  R"({"record":"end","verdict":"pass","steps":1,"message":"","runs":1,)"
                  R"("coverage":{"states":[2,null],"transitions":[1,8]}})"});
  ASSERT_EQ(made.coverage.samples.size(), 1u);
  EXPECT_EQ(made.coverage.samples[0].step, 1);
  EXPECT_EQ(made.coverage.samples[0].states, 2);
  // The null in [2,null] means the total is unknown, which is kept apart from a total of 0.
  EXPECT_FALSE(made.coverage.total_states);
  EXPECT_EQ(made.coverage.total_transitions, 8);
}

// The ids 0, 5 and 9 become 0, 1 and 2, so the initial state 5 is reported as 1 and the transition
// from 5 to 9 as one from 1 to 2. In a transition's list the second and third items are source and
// target, the fifth its hits and the last its label.
TEST(ReportFromLog, ModelStatesAreNumberedInTheOrderOfTheirIds) {
  const report::TestReport made = from_lines(
      {kStart, R"({"record":"model","initial":5,"states":[[0,1],[5,2],[9,0]],)"
               R"("transitions":[[3,5,9,"input",0,"A"],[7,0,5,"internal",4,{"hex":"41e9"}]]})"});
  ASSERT_TRUE(made.model);
  EXPECT_EQ(made.model->states, 3);
  EXPECT_EQ(made.model->initial, 1);
  ASSERT_EQ(made.model->transitions.size(), 2u);
  EXPECT_EQ(made.model->transitions[0].source, 1);
  EXPECT_EQ(made.model->transitions[0].target, 2);
  // A label given as {"hex": ...} is decoded to raw bytes: 41 is the letter A, and e9 alone is not
  // valid UTF-8, so JSON text could not carry it directly.
  EXPECT_EQ(made.model->transitions[1].label, "A\xe9");
  EXPECT_EQ(made.model->transitions[1].hits, 4);
}

TEST(ReportFromLog, MalformedLogsAreRefusedWithTheirLine) {
  const std::string run1 = R"({"record":"run","run":1,"start":"fresh"})";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "t.log: the log is empty"},
      {{"{"}, "t.log:1: not a JSON value: "},
      {{"[1]"}, "t.log:1: not a JSON object"},
      {{step(1, kInput)}, "t.log:1: the log does not begin with its settings"},
      {{kStart, kStart}, "t.log:2: a second \"start\" record"},
      {{kStart, R"({"record":"run","run":2,"start":"fresh"})"},
       "t.log:2: run 2 where run 1 was due"},
      {{kStart, step(2, kInput)}, "t.log:2: step 2 where step 1 was due"},
      {{kStart, run1, step(1, R"("run":2,)" + kInput)}, "t.log:3: the step names another run"},
      {{kStart, run1, R"({"record":"run_end","run":2,"how":"x"})"},
       "t.log:3: a \"run_end\" record outside its run"},
      {{kStart, run1, R"({"record":"run_end","run":1})"},
       "t.log:3: the field \"how\" is missing or not a string"},
      {{kStart, R"({"record":"coverage","step":1,"states":-1,"transitions":0})"},
       "t.log:2: the field \"states\" is not a count"},
      {{kStart, R"({"record":"coverage","step":1,"states":1,"transitions":0,"states_total":"x"})"},
       "t.log:2: the field \"states_total\" is neither a count nor null"},
      {{kStart, R"({"record":"coverage","step":5,"states":1,"transitions":0})",
        R"({"record":"coverage","step":4,"states":1,"transitions":0})"},
       "t.log:3: coverage at step 4 after coverage at step 5"},
      {{kStart, R"({"record":"model","states":[[0,1]]})"},
       "t.log:2: a model record without its lists"},
      {{kStart, R"({"record":"model","states":[[0,1],[0,2]],"transitions":[]})"},
       "t.log:2: the state 0 is listed twice"},
      {{kStart, R"({"record":"model","states":[[0,1]],"transitions":[[0,0,4,"input",0,"A"]]})"},
       "t.log:2: a transition of the model names an unlisted state"},
      {{kStart,
        R"({"record":"end","verdict":"pass","steps":0,"message":"","coverage":{"states":1}})"},
       "t.log:2: the coverage of states is not [count, total]"},
  };
  for (const auto& [lines, message] : cases) {
    SCOPED_TRACE(message);
    try {
      from_lines(lines);
      // Reached only when the log was accepted. It records the failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const SetupError& error) {
      // Compares only the beginning, since after "not a JSON value: " comes further text the test
      // does not pin down. substr clamps its length, so a message shorter than expected fails the
      // comparison instead of throwing.
      EXPECT_EQ(std::string(error.what()).substr(0, message.size()), message);
    }
  }
}

}  // namespace
}  // namespace tester
