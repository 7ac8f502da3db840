/*
 * Writes reports with write_junit, parses the text again and checks it with the schema and XPath
 * queries. The reports come from the fixtures, in places altered by the test, or are built by
 * hand. Each test first passes its file to expect_valid and then compares single values, so both
 * the form and the content of the output are covered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "report/fixtures.h"
#include "report/junit_reader.h"
#include "report/report.h"

namespace report {
namespace {

std::string junit_text(const TestReport& report) {
  std::ostringstream out;
  write_junit(out, report);
  return out.str();
}

// The JUnit file of a report, read back.
class JunitFile : public JunitReader {
 public:
  // The base class gets a finished string, so the report is not needed once the constructor
  // returns.
  explicit JunitFile(const TestReport& report) : JunitReader(junit_text(report)) {}
  // Hides the base method of the same name and fills in the schema path, which JUNIT_SCHEMA has to
  // supply at compile time.
  std::vector<std::string> schema_errors() const {
    return JunitReader::schema_errors(JUNIT_SCHEMA);
  }
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on with its own checks.
void expect_valid(const JunitFile& file) {
  // A file can fail parsed() with no error recorded, so the list is checked before its first entry
  // is printed.
  ASSERT_TRUE(file.parsed()) << (file.parse_errors().empty() ? "" : file.parse_errors()[0])
                             << file.text();
  const std::vector<std::string> errors = file.schema_errors();
  // The streamed errors[0] is evaluated only when the expectation fails, that is, when the list
  // has an entry.
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST(Junit, FailingTestOneCasePerRunAndTheFailureWithItsTrace) {
  const JunitFile file(fixtures::failing());
  expect_valid(file);
  EXPECT_EQ(file.count("/testsuites/testsuite"), 1);
  EXPECT_EQ(file.count("//testcase"), 37);
  EXPECT_EQ(file.string("/testsuites/testsuite/@tests"), "37");
  EXPECT_EQ(file.string("/testsuites/testsuite/@failures"), "1");
  EXPECT_EQ(file.string("/testsuites/testsuite/@errors"), "0");
  EXPECT_EQ(file.string("/testsuites/testsuite/@name"), "drinks-machine");
  EXPECT_EQ(file.string("/testsuites/testsuite/@time"), "3.412");
  EXPECT_EQ(file.count("//testcase/failure"), 1);
  // The predicate picks the test case that has a failure child, here the last of the 37 runs.
  EXPECT_EQ(file.string("//testcase[failure]/@name"), "run 37");
  EXPECT_EQ(file.string("//testcase[failure]/@classname"), "drinks-machine");
  EXPECT_EQ(file.string("//failure/@type"), "nonconformance");
  EXPECT_EQ(file.string("//failure/@message"),
            "the implementation wrote the output CUP ! coffee, which the specification does not "
            "allow here");
  // The parser has resolved the character references, so the trace is compared as plain text, with
  // its "<-" and its line ends.
  EXPECT_EQ(file.string("//failure"),
            "Shrunk from 16 to 7 steps.\n"
            "     1  quiescence  Delta  (announced)\n"
            "     2  input       COIN ! 10\n"
            "     3  quiescence  Delta  (announced)\n"
            "     4  input       COIN ! 10\n"
            "     5  quiescence  Delta  (nothing within the timeout)\n"
            "     6  input       BUTTON ! tea\n"
            "     7  output      CUP ! coffee  <- not allowed\n"
            "Allowed there: CUP ! tea\n");
  EXPECT_EQ(file.string("//property[@name='seed']/@value"), "7");
  EXPECT_EQ(file.string("//property[@name='runs']/@value"), "37");
  EXPECT_EQ(file.string("//property[@name='inputs']/@value"), "COIN,BUTTON,CANCEL,SERVICE");
  EXPECT_EQ(file.count("//property[@name='coverage.transitions']"), 1);
  // 9 of 11 states is 81.818...%, which the next property gives with one decimal as 81.8.
  EXPECT_EQ(file.string("//property[@name='coverage.states']/@value"), "9/11");
  EXPECT_EQ(file.string("//property[@name='coverage.states.percent']/@value"), "81.8");
  EXPECT_NE(file.string("/testsuites/testsuite/system-out")
                .find("To repeat this test: build/bin/tester --seed 7"),
            std::string::npos);
}

TEST(Junit, PassingTestHasNoFailure) {
  const JunitFile file(fixtures::passing());
  expect_valid(file);
  EXPECT_EQ(file.count("//testcase"), 250);
  // The union counts failures and errors together, so one zero rules out both.
  EXPECT_EQ(file.count("//failure | //error"), 0);
  EXPECT_EQ(file.string("/testsuites/@failures"), "0");
  EXPECT_EQ(file.string("//property[@name='coverage.transitions']/@value"), "18/18");
  EXPECT_EQ(file.string("//property[@name='coverage.transitions.percent']/@value"), "100.0");
}

TEST(Junit, AVerdictNoRunCarriesStillReachesTheServer) {
  // No runs are added here, so the setup error has no run to belong to; the writer is expected to
  // make one test case named "test" for it.
  TestReport report;
  report.name = "impl";
  report.verdict = Verdict::Error;
  report.message = "the implementation could not be started: no such file";
  const JunitFile file(report);
  expect_valid(file);
  EXPECT_EQ(file.count("//testcase"), 1);
  EXPECT_EQ(file.string("//testcase/@name"), "test");
  EXPECT_EQ(file.string("//testcase/error/@message"), report.message);
  EXPECT_EQ(file.string("//testcase/error/@type"), "setup");
  EXPECT_EQ(file.string("/testsuites/testsuite/@errors"), "1");

  // A failing verdict over passing runs (a coverage goal missed, say).
  report = fixtures::passing();
  report.verdict = Verdict::Fail;
  report.message = "FAIL: coverage 90% not reached";
  const JunitFile goal(report);
  expect_valid(goal);
  // The 250 passing runs stay, and one more case named "test" carries the failing verdict.
  EXPECT_EQ(goal.count("//testcase"), 251);
  EXPECT_EQ(goal.string("//testcase[failure]/@name"), "test");
  EXPECT_EQ(goal.string("/testsuites/@failures"), "1");
  EXPECT_EQ(goal.count("//property[@name='coverage.states.percent']"), 1);
}

TEST(Junit, AnyTextStaysValidXml) {
  // Mixes markup, the CDATA end mark, both quotes, control characters, DEL, a byte that is not
  // UTF-8, the noncharacter U+FFFE, a tab and a line end. The same text then goes into many
  // fields, since each is a separate place where the writer could miss the escaping.
  const std::string hostile =
      "<a href=\"x\">&amp;</a> ]]> 'q' \x01\x02 \x7F \xFF \xEF\xBF\xBE tab\there\nline";
  TestReport report = fixtures::failing();
  report.name = hostile;
  report.message = hostile;
  report.settings = {{hostile, hostile}};
  report.repeat_command = hostile;
  report.timestamp = hostile;
  report.runs.back().message = hostile;
  report.failure->steps[1].event = hostile;
  report.failure->allowed = {{hostile, true}};
  // Without a total there is nothing to divide by: the percent property must be absent and the
  // states value is "9" instead of "9/11".
  report.coverage.total_states.reset();
  const JunitFile file(report);
  expect_valid(file);
  EXPECT_EQ(
      file.string("//testsuite/@name"),
      "<a href=\"x\">&amp;</a> ]]> 'q' \\x01\\x02 \x7F \xEF\xBF\xBD \\uFFFE tab\\there\\nline");
  // steps[1] is printed as step 2, as the trace counts from 1.
  EXPECT_NE(file.string("//failure").find("     2  input       <a href"), std::string::npos);
  EXPECT_EQ(file.count("//property[@name='coverage.states.percent']"), 0);
  EXPECT_EQ(file.string("//property[@name='coverage.states']/@value"), "9");
}

TEST(Junit, AMillionStepsStayValidWithTheTraceCut) {
  const JunitFile file(fixtures::million_steps());
  expect_valid(file);
  EXPECT_EQ(file.count("//testcase"), 10000);
  const std::string trace = file.string("//failure");
  // rfind with position 0 can match only at the start, so this checks that the note opens the
  // trace.
  EXPECT_EQ(trace.rfind("(499,050 earlier steps left out; the log holds them all)\n", 0), 0u);
  // The cut must spare the end of the trace: after 499,050 steps left out, step 500050 is the
  // 1,000th shown.
  EXPECT_NE(trace.find("500050  output      OUT ! 3  <- not allowed\n"), std::string::npos);
}

}  // namespace
}  // namespace report
