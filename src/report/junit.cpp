// The JUnit XML file, in the shape CI servers read (Jenkins, GitLab, GitHub's
// test reporters): <testsuites> around one <testsuite> named after the test,
// one <testcase> per run, a <failure> (or <error>) element in each run that did
// not pass, holding the message and the trace, and <properties> for the seed,
// the coverage and the settings. report/testdata/junit.xsd is the schema the
// tests hold it against.
#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "report/markup.h"
#include "report/report.h"
#include "report/words.h"

namespace report {
namespace {

// Steps of a trace written into a failure element at most: the last ones.
constexpr std::size_t kTraceSteps = 1000;

std::string attribute(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + escape(value) + "\"";
}

std::string property(const std::string& name, const std::string& value) {
  return "<property" + attribute("name", name) + attribute("value", value) + "/>\n";
}

// The share in percent with one decimal, rounded down ("99.9" short of all).
std::string percent_value(std::int64_t part, std::int64_t whole) {
  std::string text = percent(part, whole);
  if (text == "<0.1%") return "0.0";
  return text.substr(0, text.size() - 1);
}

void write_coverage(std::string& out, const std::string& measure, std::int64_t covered,
                    std::optional<std::int64_t> total) {
  out += property("coverage." + measure,
                  std::to_string(covered) + (total ? "/" + std::to_string(*total) : ""));
  if (total && *total > 0)
    out += property("coverage." + measure + ".percent", percent_value(covered, *total));
}

// The trace as lines of text: the last kTraceSteps steps, and what was allowed
// after a rejected observation.
std::string trace_text(const std::vector<Step>& steps, const std::vector<AllowedOutput>* allowed,
                       std::optional<std::int64_t> original_length) {
  std::string text;
  if (original_length && *original_length != static_cast<std::int64_t>(steps.size())) {
    text += "Shrunk from " + thousands(*original_length) + " to " +
            thousands(static_cast<std::int64_t>(steps.size())) + " steps.\n";
  }
  const std::size_t first = steps.size() > kTraceSteps ? steps.size() - kTraceSteps : 0;
  if (first > 0) {
    text += "(" + thousands(static_cast<std::int64_t>(first)) +
            " earlier steps left out; the log holds them all)\n";
  }
  for (std::size_t i = first; i < steps.size(); ++i) text += step_line(steps[i]) + "\n";
  if (allowed) {
    std::string words;
    for (const AllowedOutput& output : *allowed)
      words += (words.empty() ? "" : ", ") + printable(allowed_text(output));
    text += "Allowed there: " + (words.empty() ? std::string("nothing") : words) + "\n";
  }
  return text;
}

std::string outcome_element(Verdict verdict, const std::string& message, const std::string& body) {
  if (verdict == Verdict::Pass) return "";
  const bool failure = verdict == Verdict::Fail;
  const std::string name = failure ? "failure" : "error";
  return "<" + name + attribute("message", message) +
         attribute("type", failure ? "nonconformance" : "setup") + ">" + escape_text(body) + "</" +
         name + ">\n";
}

}  // namespace

void write_junit(std::ostream& out, const TestReport& report) {
  std::int64_t failures = 0, errors = 0;
  for (const Run& run : report.runs) {
    failures += run.verdict == Verdict::Fail;
    errors += run.verdict == Verdict::Error;
  }
  // A verdict that no run carries (a set-up error before the first run, say)
  // still has to reach the CI server: it gets a test case of its own.
  const bool whole_test_case = report.runs.empty() ||
                               (report.verdict == Verdict::Fail && failures == 0) ||
                               (report.verdict == Verdict::Error && errors == 0);
  if (whole_test_case) {
    failures += report.verdict == Verdict::Fail;
    errors += report.verdict == Verdict::Error;
  }
  const std::int64_t tests =
      static_cast<std::int64_t>(report.runs.size()) + (whole_test_case ? 1 : 0);
  const std::string counts = attribute("tests", std::to_string(tests)) +
                             attribute("failures", std::to_string(failures)) +
                             attribute("errors", std::to_string(errors));
  const std::string time = attribute("time", decimal_seconds(report.seconds));

  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites" + attribute("name", report.name) + counts + time + ">\n";
  xml += "<testsuite" + attribute("name", report.name) + counts + attribute("skipped", "0") + time;
  if (!report.timestamp.empty()) xml += attribute("timestamp", report.timestamp);
  xml += ">\n<properties>\n";
  xml += property("seed", std::to_string(report.seed));
  if (!report.coverage.samples.empty()) {
    const CoverageSample& last = report.coverage.samples.back();
    write_coverage(xml, "transitions", last.transitions, report.coverage.total_transitions);
    write_coverage(xml, "states", last.states, report.coverage.total_states);
  }
  xml += property("runs", std::to_string(report.runs.size()));
  xml += property("steps", std::to_string(report.total_steps));
  for (const Setting& setting : report.settings) xml += property(setting.name, setting.value);
  xml += "</properties>\n";
  out << xml;

  for (const Run& run : report.runs) {
    const std::string name = run.name.empty() ? "run " + std::to_string(run.index) : run.name;
    std::string testcase = "<testcase" + attribute("name", name) +
                           attribute("classname", report.name) +
                           attribute("time", decimal_seconds(run.seconds));
    if (run.verdict == Verdict::Pass) {
      out << testcase << "/>\n";
      continue;
    }
    const bool reported = report.failure && report.failure->run == run.index;
    const std::string body = reported ? trace_text(report.failure->steps, &report.failure->allowed,
                                                   report.failure->original_length)
                                      : trace_text(run.trace, nullptr, std::nullopt);
    const std::string message = run.message.empty() ? report.message : run.message;
    out << testcase << ">\n" << outcome_element(run.verdict, message, body) << "</testcase>\n";
  }
  if (whole_test_case) {
    out << "<testcase" << attribute("name", "test") << attribute("classname", report.name) << time
        << ">\n"
        << outcome_element(report.verdict, report.message, "") << "</testcase>\n";
  }

  std::string system_out = report.message + "\n";
  if (!report.repeat_command.empty())
    system_out += "To repeat this test: " + report.repeat_command + "\n";
  if (!report.replay_command.empty())
    system_out += "To replay its log:  " + report.replay_command + "\n";
  out << "<system-out>" << escape_text(system_out)
      << "</system-out>\n</testsuite>\n</testsuites>\n";
}

}  // namespace report
