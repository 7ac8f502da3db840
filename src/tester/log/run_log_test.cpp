/*
 * Checks that a log written through the to_json functions reads back unchanged, and that a faulty
 * one is refused with a message that begins with the log's name and, for a bad record, its line.
 * The sample functions build settings, an identity of primer and four steps, which log_text joins
 * into the text of a log. Logs are read from string streams, except in the RunLogWriter tests,
 * which work with paths of files.
 */
#include "tester/log/run_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace tester {
namespace {

// The values are picked to strain the round trip: a negative seed, a text with spaces around "!",
// and an argument with both kinds of quotes. Fields not set here keep their defaults.
RunSettings sample_settings() {
  RunSettings settings;
  settings.seed = -42;
  settings.steps = 25;
  settings.inputs = "SHIL";
  settings.outputs = "LIQ,CHOC";
  settings.suspension = "quiet ! 0";
  settings.strategy = "traces";
  settings.mode = QuiescenceMode::Timeout;
  settings.timeout_ms = 250;
  settings.hang_timeout_ms = 7000;
  settings.stop_at_eot = true;
  settings.primer = "/opt/bin/primer";
  settings.implementation = {"./machine", "--seed", "it's \"quoted\""};
  return settings;
}

PrimerIdentity sample_primer() {
  // 64 characters is the length of a SHA-256 checksum in hexadecimal.
  return {"/opt/bin/primer", std::string(64, 'a')};
}

// Numbered from 1 without gaps, as read_run_log demands, with both ways of seeing quiescence, an
// input and an output. The one rejected step comes last, where a test ends. The steps name no run,
// so they fit a log without run records.
std::vector<StepRecord> sample_steps() {
  std::vector<StepRecord> steps(4);
  steps[0] = {1,
              StepKind::Quiescence,
              "Delta",
              QuiescenceSource::Announced,
              Judgement::Accepted,
              {0, "0", ""},
              3};
  steps[1] = {2,
              StepKind::Input,
              "a ! f( x, y )",
              QuiescenceSource::None,
              Judgement::Accepted,
              {1, "1-2", ""},
              4};
  // The time fits the sample settings: 4 ms at the step before and a timeout of 250 ms give 254.
  steps[2] = {3,
              StepKind::Quiescence,
              "Delta",
              QuiescenceSource::Timeout,
              Judgement::Unchecked,
              {2, "2", "3"},
              254};
  // The tab and the newline have to be escaped in the log, or the record would break over two
  // lines.
  steps[3] = {4,
              StepKind::Output,
              "odd\ttext\n",
              QuiescenceSource::None,
              Judgement::Rejected,
              {2, "2", "3"},
              260};
  return steps;
}

// Without an end the text is that of a log cut short.
std::string log_text(const RunSettings& settings, const std::vector<StepRecord>& steps,
                     const std::optional<RunEnd>& end) {
  std::string text = settings_to_json(settings, sample_primer()).dump() + "\n";
  // read_run_log has no branch for this record, so each log made here also shows that such records
  // between the settings and the steps are passed over.
  text += primer_line_to_json("A_DEBUG The seed given is -42").dump() + "\n";
  for (const StepRecord& step : steps) text += step_to_json(step).dump() + "\n";
  if (end) text += end_to_json(*end).dump() + "\n";
  return text;
}

TEST(RunLog, ReadsBackSettingsStepsAndVerdict) {
  // The number of runs and the coverage are left out and stay 0 and none, which the comparison of
  // the two ends below takes into account.
  const RunEnd end = {"fail",
                      "output not allowed",
                      4,
                      "the output odd is not allowed",
                      {{"LIQ", false}, {"Delta", true}}};
  std::istringstream in(log_text(sample_settings(), sample_steps(), end));
  const RunLog log = read_run_log(in, "run.log");
  EXPECT_EQ(log.settings.seed, -42);
  EXPECT_EQ(log.settings.steps, 25);
  EXPECT_EQ(log.settings.inputs, "SHIL");
  EXPECT_EQ(log.settings.outputs, "LIQ,CHOC");
  EXPECT_EQ(log.settings.suspension, "quiet ! 0");
  EXPECT_EQ(log.settings.strategy, "traces");
  EXPECT_EQ(log.settings.mode, QuiescenceMode::Timeout);
  EXPECT_EQ(log.settings.timeout_ms, 250);
  EXPECT_EQ(log.settings.hang_timeout_ms, 7000);
  EXPECT_TRUE(log.settings.stop_at_eot);
  EXPECT_EQ(log.settings.primer, "/opt/bin/primer");
  EXPECT_EQ(log.settings.implementation, sample_settings().implementation);
  EXPECT_EQ(log.primer, sample_primer());
  // Compares whole steps, including the input, whose record holds no judgement: the default it
  // gets when read has to equal the one in the sample.
  EXPECT_EQ(log.steps, sample_steps());
  EXPECT_EQ(log.end, end);
}

TEST(RunLog, StepRecordsHoldTheFieldsAReaderExpects) {
  const std::string line = step_to_json(sample_steps()[0]).dump();
  // The whole line is compared, so the order of the fields is fixed along with their names. No
  // "run" appears for a step that names none.
  EXPECT_EQ(line,
            R"({"record":"step","step":1,"kind":"quiescence","event":"Delta","how":"announced",)"
            R"("judgement":"accepted","super":0,"init":"0","trans":"","time_ms":3})");
  // An input has neither "how" nor "judgement". The raw string needs the delimiter j because the
  // event ends in a parenthesis followed by a quote, which would close a plain one.
  EXPECT_EQ(step_to_json(sample_steps()[1]).dump(),
            R"j({"record":"step","step":2,"kind":"input","event":"a ! f( x, y )","super":1,)j"
            R"("init":"1-2","trans":"","time_ms":4})");
}

// Reading accepts a log without its end record; it is check_replayable that refuses one.
TEST(RunLog, ALogCutShortStillReads) {
  std::istringstream in(log_text(sample_settings(), sample_steps(), std::nullopt));
  const RunLog log = read_run_log(in, "run.log");
  EXPECT_EQ(log.steps.size(), 4u);
  EXPECT_FALSE(log.end);
}

TEST(RunLog, ReportsTheLineOfABadRecord) {
  const std::string start = settings_to_json(sample_settings(), sample_primer()).dump();
  // Goes through settings_to_json, so that the strategy is the one thing wrong with the record.
  const auto with_strategy = [](const std::string& strategy) {
    RunSettings settings = sample_settings();
    settings.strategy = strategy;
    return settings_to_json(settings, sample_primer()).dump();
  };
  const std::string step1 = step_to_json(sample_steps()[0]).dump();
  // Each message is the start of the one expected. The record with seed 0 lacks the other fields,
  // so it also fixes that the seed is checked first. Of the two deeply nested texts, the unclosed
  // one is a syntax error, while the closed one is valid JSON and fails for being an array;
  // neither may exhaust the stack.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "run.log: the log is empty"},
      {step1 + "\n", "run.log:1: the log does not begin with its settings"},
      {start + "\nnot json\n", "run.log:2: not a JSON value"},
      {start + "\n[1,2]\n", "run.log:2: not a JSON object"},
      {start + "\n{\"kind\":\"input\"}\n", "run.log:2: the field \"record\" is missing"},
      {start + "\n" + step1 + "\n" + step1 + "\n", "run.log:3: step 1 where step 2 was due"},
      {start + "\n{\"record\":\"step\",\"step\":1,\"kind\":\"jump\",\"event\":\"x\"}\n",
       "run.log:2: unknown step kind"},
      {start + "\n{\"record\":\"step\",\"step\":1,\"kind\":\"input\",\"event\":5}\n",
       "run.log:2: the field \"event\" is not a string"},
      {start + "\n" + start + "\n", "run.log:2: a second \"start\" record"},
      {R"({"record":"start","seed":0})", "run.log:1: the seed is 0"},
      {R"({"record":"start","seed":99999999999})",
       "run.log:1: the field \"seed\" is not an integer"},
      {with_strategy("sim"),
       "run.log:1: the strategy sim cannot drive a test: a replay needs ioco or traces"},
      {with_strategy("cunning"),
       "run.log:1: unknown strategy \"cunning\": a replay needs ioco or traces"},
      {start + "\n{\"record\":\"step\",\"step\":0}\n",
       "run.log:2: the field \"step\" is not an integer from 1"},
      {start + "\n{\"record\":\"step\",\"step\":1,\"kind\":\"input\",\"event\":{\"hex\":\"4\"}}\n",
       "run.log:2: the field \"event\" is not a string"},
      {std::string(100000, '['), "run.log:1: not a JSON value"},
      // Numbers beyond a double's range.
      {R"({"record":"start","seed":1e400})", "run.log:1: not a JSON value"},
      {start + "\n{\"record\":\"step\",\"step\":1e400}\n", "run.log:2: not a JSON value"},
      {std::string(100000, '[') + std::string(100000, ']'), "run.log:1: not a JSON object"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    try {
      read_run_log(in, "run.log");
      // Reached only when nothing was thrown. It notes the failure and lets the loop go on to the
      // next case.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const SetupError& error) {
      // rfind with position 0 can match only at the very start, so this checks for a prefix and
      // leaves the rest of the message open.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

// An implementation may write any bytes, and a replay compares them with what
// it writes again: the log must give back exactly the bytes it was given.
TEST(RunLog, KeepsEveryTextByteForByte) {
  RunSettings settings = sample_settings();
  // The length 8 is given because a string made from the literal alone would stop at the NUL after
  // "nul".
  settings.implementation = {"./machine", "caf\xE9", std::string("nul\0byte", 8)};
  settings.suspension = "Delta\xFF";
  std::vector<StepRecord> steps = sample_steps();
  steps[3].event = "CAF\xE9";
  steps[3].judgement = Judgement::Malformed;
  // The message spells the byte out as a backslash, x, E and 9, which is plain ASCII and stays a
  // string, while the allowed output holds a real 0x80 and needs the hexadecimal form.
  const RunEnd end = {"fail", "malformed output", 4, "wrote \"CAF\\xE9\"", {{"LI\x80Q", false}}};
  const std::string text = log_text(settings, steps, end);
  // C, A and F are 43, 41 and 46 in hexadecimal, followed by the byte e9 that makes the text
  // invalid UTF-8. The whole event is written in hexadecimal, not just that byte.
  EXPECT_NE(text.find(R"("event":{"hex":"434146e9"})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"hex":"636166e9"})"), std::string::npos) << text;

  std::istringstream in(text);
  const RunLog log = read_run_log(in, "run.log");
  EXPECT_EQ(log.settings.implementation, settings.implementation);
  EXPECT_EQ(log.settings.suspension, settings.suspension);
  EXPECT_EQ(log.steps, steps);
  EXPECT_EQ(log.end, end);
}

TEST(RunLog, ReadsALogWithoutTheLaterFields) {
  // No hang timeout, no identity of primer, no cause.
  std::istringstream in(
      R"({"record":"start","seed":7,"steps":5,"inputs":"SHIL","outputs":"LIQ","suspension":"Delta",)"
      R"("strategy":"ioco","quiescence":"announce","timeout_ms":1000,"stop_at_eot":false,)"
      R"("primer":"primer","implementation":["m"]})"
      "\n"
      R"({"record":"end","verdict":"pass","steps":5,"message":""})");
  // The text has no newline after its last record, which getline still returns as a line.
  const RunLog log = read_run_log(in, "old.log");
  // Compared with fresh settings instead of a number, so that the test holds when the default
  // changes.
  EXPECT_EQ(log.settings.hang_timeout_ms, RunSettings().hang_timeout_ms);
  EXPECT_FALSE(log.primer);
  ASSERT_TRUE(log.end);
  EXPECT_EQ(log.end->cause, "");
  // Made before tests had runs: one run of plain random selection.
  EXPECT_EQ(log.settings.guidance, Guidance::Random);
  EXPECT_TRUE(log.runs.empty());
  // Made before tests had names: named after what it tested.
  EXPECT_EQ(test_name(log.settings), "m");
}

TEST(RunLog, NamesTheTestAsGivenElseByTheModelAndTheImplementation) {
  // A given name wins. Otherwise paths are cut to their last part, and the model, when there is
  // one, comes before "vs". With neither a model nor an implementation the name is "tester".
  const struct {
    std::optional<std::string> model;
    std::vector<std::string> implementation;
    std::string given;
    std::string name;
  } cases[] = {
      {"examples/drinks.aut",
       {"build/bin/model-play", "/tmp/m/mutant-3.aut"},
       "",
       "drinks.aut vs model-play mutant-3.aut"},
      {"drinks.aut", {"./drinks-machine"}, "", "drinks.aut vs drinks-machine"},
      // Options and words that name no file in a folder are shown as they are.
      {std::nullopt,
       {"python3", "-m", "pkg/mod", "--out=a/b", "dir/"},
       "",
       "python3 -m mod --out=a/b dir/"},
      {std::nullopt, {}, "", "tester"},
      {"drinks.aut", {"./drinks-machine"}, "nightly drinks", "nightly drinks"},
  };
  for (const auto& c : cases) {
    RunSettings settings = sample_settings();
    settings.model = c.model;
    settings.implementation = c.implementation;
    settings.name = c.given;
    EXPECT_EQ(test_name(settings), c.name);
    // The log keeps a given name, and only that.
    std::istringstream in(log_text(settings, {}, std::nullopt));
    const RunLog log = read_run_log(in, "named.log");
    // For a test without a given name the log keeps the empty text, not the name made for it. The
    // same name comes out again below because the model and the implementation are logged too.
    EXPECT_EQ(log.settings.name, c.given);
    EXPECT_EQ(test_name(log.settings), c.name);
  }
}

TEST(RunLog, ReadsRunsBackAndChecksTheirOrder) {
  RunSettings settings = sample_settings();
  settings.guidance = Guidance::Coverage;
  // Needed because run 2 below starts with a reset, which read_run_log refuses when the settings
  // name no reset line.
  settings.reset_line = "RESET";
  settings.model = "m.dot";
  const std::string start = settings_to_json(settings, sample_primer()).dump() + "\n";
  StepRecord step = sample_steps()[0];
  // Changes the one shared step and turns it into text at once. Run and number are both set on
  // each call, so the order in which the calls within one expression are evaluated does not
  // matter.
  const auto step_of = [&step](std::int64_t run, std::int64_t number) {
    step.run = run;
    step.step = number;
    return step_to_json(step).dump() + "\n";
  };
  const std::string run1 = run_to_json({1, true}).dump() + "\n";
  const std::string run2 = run_to_json({2, false}).dump() + "\n";
  // The total of states is left unset and has to appear as null, not as 0 or as a missing field.
  CoverageCount coverage;
  coverage.states = 3;
  coverage.transitions = 4;
  coverage.transitions_total = 9;
  const std::string covered = coverage_to_json(1, coverage).dump() + "\n";
  EXPECT_EQ(covered,
            "{\"record\":\"coverage\",\"step\":1,\"states\":3,\"transitions\":4,"
            "\"states_total\":null,\"transitions_total\":9}\n");

  // The second step has number 2 although it is the first of run 2, since the numbers go on across
  // runs. The coverage record between the runs must not disturb the count.
  std::istringstream good(start + run1 + step_of(1, 1) + covered + run2 + step_of(2, 2));
  const RunLog log = read_run_log(good, "run.log");
  EXPECT_EQ(log.settings.guidance, Guidance::Coverage);
  EXPECT_EQ(log.settings.reset_line, "RESET");
  EXPECT_EQ(log.settings.model, "m.dot");
  ASSERT_EQ(log.runs.size(), 2u);
  EXPECT_TRUE(log.runs[0].fresh);
  EXPECT_FALSE(log.runs[1].fresh);
  ASSERT_EQ(log.steps.size(), 2u);
  EXPECT_EQ(log.steps[1].run, 2);

  RunSettings no_reset = settings;
  // Takes the value away from the optional; the settings then name no reset line at all.
  no_reset.reset_line.reset();
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {start + run2, "run.log:2: run 2 where run 1 was due"},
      {start + run1 + step_of(2, 1), "run.log:3: a step of run 2 in run 1"},
      {settings_to_json(no_reset, sample_primer()).dump() + "\n" + run1 + run2,
       "run.log:3: a run starts with a reset, but the log names no reset line"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    try {
      read_run_log(in, "run.log");
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const SetupError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

// After a shrink record the log holds the shrunk run as one more run: read
// back, it is the only run, numbered from 1; without a run after the record
// (nothing shorter failed) the log reads as it stands.
TEST(RunLog, ReadsTheShrunkRunAloneAfterAShrinkRecord) {
  const std::string start = settings_to_json(sample_settings(), sample_primer()).dump() + "\n";
  StepRecord step = sample_steps()[0];
  // Takes the event as well, so that the steps kept can be told from the steps dropped after the
  // numbers have been given anew.
  const auto step_of = [&step](std::int64_t run, std::int64_t number, const std::string& event) {
    step.run = run;
    step.step = number;
    step.event = event;
    return step_to_json(step).dump() + "\n";
  };
  // Written by hand: read_run_log looks at the type alone and does not read the three counts.
  const std::string shrink =
      "{\"record\":\"shrink\",\"original_inputs\":2,\"inputs\":1,\"replays\":3}\n";
  // The mark gets a member that reading does not ask for, which must do no harm. It is run 3
  // because the log goes on counting after the two runs as found.
  Json shrunk_mark = run_to_json({3, true});
  shrunk_mark["shrunk"] = true;
  // Two runs with three steps in all, so the shrunk run has to start with run 3 and step 4 to pass
  // the checks on numbering.
  const std::string found = start + run_to_json({1, true}).dump() + "\n" + step_of(1, 1, "one") +
                            run_to_json({2, true}).dump() + "\n" + step_of(2, 2, "two") +
                            step_of(2, 3, "three");

  std::istringstream with_run(found + shrink + shrunk_mark.dump() + "\n" + step_of(3, 4, "four") +
                              step_of(3, 5, "five"));
  const RunLog log = read_run_log(with_run, "run.log");
  EXPECT_TRUE(log.shrunk);
  // The first two runs and the first three steps are dropped; "four" and "five" remain as steps 1
  // and 2 of run 1.
  ASSERT_EQ(log.runs.size(), 1u);
  EXPECT_EQ(log.runs[0].run, 1);
  ASSERT_EQ(log.steps.size(), 2u);
  EXPECT_EQ(log.steps[0].event, "four");
  EXPECT_EQ(log.steps[0].step, 1);
  EXPECT_EQ(log.steps[1].step, 2);
  EXPECT_EQ(log.steps[1].run, 1);

  std::istringstream without_run(found + shrink);
  const RunLog as_found = read_run_log(without_run, "run.log");
  // No step follows the shrink record, so the flag is cleared and both runs and all three steps
  // stay.
  EXPECT_FALSE(as_found.shrunk);
  EXPECT_EQ(as_found.runs.size(), 2u);
  EXPECT_EQ(as_found.steps.size(), 3u);

  // The second record comes straight after the first, with no steps between: it is refused all the
  // same, because the flag is cleared only once the whole log is read.
  std::istringstream twice(found + shrink + shrink);
  EXPECT_THROW(read_run_log(twice, "run.log"), SetupError);
}

TEST(RunLog, PassesOverUnknownRecordsAndBlankLines) {
  std::istringstream in(settings_to_json(sample_settings(), sample_primer()).dump() +
                        "\n\n{\"record\":\"later\",\"x\":1}\n");
  EXPECT_TRUE(read_run_log(in, "run.log").steps.empty());
}

TEST(RunLogWriter, WritesOneFlushedLinePerRecord) {
  // An array and not a pointer to a literal, because mkstemp writes the name it chose over the X
  // characters.
  char path[] = "/tmp/tester-run-log-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp also opens the file. The writer opens the path by itself, so this descriptor is not
  // needed.
  close(fd);
  {
    // Lives in a block of its own, so that it is gone before the file is read again below.
    RunLogWriter writer(path);
    writer.write(settings_to_json(sample_settings(), sample_primer()));
    writer.write(step_to_json(sample_steps()[0]));
    // Flushed at once: a reader sees the step before the writer closes.
    std::ifstream early(path);
    std::string first, second;
    // Both lines have to be there while the writer still exists, as a test that is cut off leaves
    // its log in just this state.
    EXPECT_TRUE(std::getline(early, first) && std::getline(early, second));
    EXPECT_EQ(second, step_to_json(sample_steps()[0]).dump());
  }
  std::ifstream in(path);
  // The settings and one step make a log that can be read, though it has no end record.
  EXPECT_EQ(read_run_log(in, path).steps.size(), 1u);
  unlink(path);
}

TEST(RunLogWriter, FailsClearlyOnAPathItCannotWrite) {
  try {
    // The folder does not exist, so the file cannot be created and the constructor has to throw.
    RunLogWriter writer("/nonexistent-dir/run.log");
    ADD_FAILURE() << "no error";
  } catch (const SetupError& error) {
    // "the log" is the default of the writer's second argument. What follows the last colon is not
    // compared.
    EXPECT_EQ(std::string(error.what()).rfind("cannot write the log /nonexistent-dir/run.log: ", 0),
              0u)
        << error.what();
  }
}

}  // namespace
}  // namespace tester
