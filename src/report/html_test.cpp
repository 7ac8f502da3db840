/*
 * Checks the HTML page as text: each page test builds a report from the fixtures, often changes a
 * few fields, renders it with write_html through page(), and searches the result for markup that
 * must or must not be there. Two tests hold the size of the page against fixed bounds, with a very
 * long test and with very long texts. The last test checks the plot's axis helpers, ticks and
 * compact, on their own. Expected figures such as 37 runs come from the fixtures and have to
 * change along with them.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "report/coverage_plot.h"
#include "report/fixtures.h"
#include "report/report.h"
#include "report/sequence_chart.h"
#include "report/test_text.h"

namespace report {
namespace {

// The stated bound on the page of a test of a million steps (README).
constexpr std::size_t kMillionStepPageBytes = 256 * 1024;
// And on any page whatever its texts, settings and commands aside.
constexpr std::size_t kWorstPageBytes = 512 * 1024;

// With the default options the page uses dot if the machine has it, so a test that depends on the
// model's drawing passes without_dot().
std::string page(const TestReport& report, const HtmlOptions& options = {}) {
  std::ostringstream out;
  write_html(out, report, options);
  return out.str();
}

using test_support::count;

// The path holds a "/", so PATH is not searched and the program is not found even where Graphviz
// is installed. That makes the page the same on every machine.
HtmlOptions without_dot() {
  HtmlOptions options;
  options.dot_program = "/nonexistent/graphviz/dot";
  return options;
}

// Uses the default options on purpose useful for the drawing: where dot is installed, its SVG has
// to meet the same conditions as the rest of the page.
TEST(HtmlPage, SelfContained) {
  for (const TestReport& report : {fixtures::failing(), fixtures::passing()}) {
    const std::string html = page(report);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);
    EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'; "),
              std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<link rel=\"stylesheet\""), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);
    EXPECT_EQ(html.find("url("), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos);
    // The only addresses are XML namespaces, which load nothing.
    const std::regex address("(https?|ftp)://[^\"]*");
    // Goes through all addresses, so that a failure names the one that does not belong.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), address);
         it != std::sregex_iterator(); ++it) {
      const std::string found = it->str();
      EXPECT_TRUE(found == "http://www.w3.org/2000/svg" || found == "http://www.w3.org/1999/xlink")
          << found;
    }
    // "</html>\n" is 8 characters long; nothing may follow it.
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
  }
}

// Renders without dot because it expects the notice that Graphviz is not installed.
TEST(HtmlPage, FailingTestShowsVerdictChartCoverageAndRuns) {
  const std::string html = page(fixtures::failing(), without_dot());
  EXPECT_NE(html.find("<title>FAIL · drinks-machine</title>"), std::string::npos);
  EXPECT_NE(html.find("<header class=\"banner fail\">"), std::string::npos);
  EXPECT_NE(html.find("Run 37 of 37, 7 steps (shrunk from 16 steps)."), std::string::npos);
  EXPECT_NE(html.find("<svg class=\"sequence-chart\""), std::string::npos);
  EXPECT_NE(html.find("<svg class=\"coverage-plot\""), std::string::npos);
  EXPECT_NE(html.find("--seed 7 --inputs COIN,BUTTON,CANCEL,SERVICE"), std::string::npos);
  EXPECT_NE(html.find("Replay it from its log"), std::string::npos);
  EXPECT_NE(html.find("Graphviz is not installed"), std::string::npos);
  // The fixture's text holds "<" and "&", so this finds it only in escaped form.
  EXPECT_NE(html.find("SENSOR ! (temp &lt; 90 &amp; ready)"), std::string::npos);
  EXPECT_EQ(count(html, "<tr><td class=\"num\">"), 37u + 3u);  // runs, and states 0, 9 and 10
  EXPECT_NE(html.find("<span class=\"pill fail\">FAIL</span>"), std::string::npos);
}

TEST(HtmlPage, PassingTestHasNoFailureSection) {
  const std::string html = page(fixtures::passing(), without_dot());
  EXPECT_NE(html.find("<header class=\"banner pass\">"), std::string::npos);
  EXPECT_EQ(html.find("id=\"failure\""), std::string::npos);
  EXPECT_NE(html.find("Every state was entered and every transition taken."), std::string::npos);
  EXPECT_NE(html.find("100 of 250 runs are listed"), std::string::npos);
  // Only the listed runs have a pill, hence 100 and not 250; the verdict in the banner uses other
  // markup and is not counted.
  EXPECT_EQ(count(html, "<span class=\"pill pass\">PASS</span>"), 100u);
}

// The text combines markup, both kinds of quotes, a control character and a byte that is not valid
// UTF-8. The control character must come out as the visible text \x01, the bad byte as U+FFFD,
// whose UTF-8 form is EF BF BD.
TEST(HtmlPage, EveryTextFromOutsideIsEscaped) {
  const std::string hostile = "<script>alert(\"x\")</script> & 'q' \x01 \xFF";
  const std::string escaped =
      "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39; \\x01 \xEF\xBF\xBD";
  TestReport report = fixtures::failing();
  report.name = hostile;
  report.message = hostile;
  report.settings = {{hostile, hostile}};
  report.repeat_command = hostile;
  report.replay_command = hostile;
  report.timestamp = hostile;
  report.runs[0].message = hostile;
  report.runs[0].verdict = Verdict::Error;
  report.failure->steps[1].event = hostile;
  report.failure->allowed = {{hostile, false}, {hostile, true}};
  report.model->transitions[0].label = hostile;
  report.model->transitions[0].hits = 0;
  const std::string html = page(report, without_dot());
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("\x01"), std::string::npos);
  EXPECT_EQ(html.find("\xFF"), std::string::npos);
  // The name appears in the title, the heading and the footer, the message in the banner; with two
  // commands, a setting's name and value and the start time that makes nine, before the chart, the
  // model and the runs add theirs.
  EXPECT_GE(count(html, escaped), 8u);
}

// Only the total of the states is removed. One unknown total is enough to turn the plot to counts,
// so no axis label in percent may remain.
TEST(HtmlPage, CoverageInCountsWhenTotalsAreUnknown) {
  TestReport report = fixtures::passing();
  report.coverage.total_states.reset();
  std::string html = page(report, without_dot());
  EXPECT_NE(html.find("counted (the model's totals are not known)"), std::string::npos);
  EXPECT_NE(html.find("covered; total unknown"), std::string::npos);
  EXPECT_EQ(html.find("0%</text>"), std::string::npos);

  // A total of none is known, but gives no share.
  report.coverage.total_states = 0;
  html = page(report, without_dot());
  EXPECT_NE(html.find("<div class=\"value\">–</div><div class=\"sub\">"), std::string::npos);
  report.coverage.total_states.reset();

  // Without samples both the coverage cards and the plot go, and the note takes their place.
  report.coverage.samples.clear();
  html = page(report, without_dot());
  EXPECT_NE(html.find("No coverage was recorded"), std::string::npos);
  EXPECT_EQ(html.find("<svg class=\"coverage-plot\""), std::string::npos);
}

TEST(HtmlPage, AMillionStepsStayWithinTheStatedSize) {
  const std::string html = page(fixtures::million_steps());
  EXPECT_LT(html.size(), kMillionStepPageBytes);
  // The plot is sampled, the chart cut, the runs table bounded.
  EXPECT_EQ(count(html, "<g class=\"arrow "), kChartSteps);
  EXPECT_NE(html.find("earlier steps not drawn"), std::string::npos);
  EXPECT_NE(html.find("100 of 10,000 runs are listed"), std::string::npos);
  EXPECT_NE(html.find("too many to draw readably"), std::string::npos);
  EXPECT_NE(html.find("All 41 outputs allowed there"), std::string::npos);
  const std::size_t plot = html.find("<svg class=\"coverage-plot\"");
  const std::size_t plot_end = html.find("</svg>", plot);
  const std::string points = html.substr(plot, plot_end - plot);
  // A point is written as "x,y", so commas count points. The bound allows two curves of at most 2
  // * kPlotColumns + 2 points each, however many samples there are.
  EXPECT_LE(count(points, ","), 2 * (2 * kPlotColumns + 2));
}

TEST(HtmlPage, LongTextsEverywhereStillKeepThePageBounded) {
  // The worst a test can give: texts of the tester's longest line in every
  // place, every run failing, thousands of allowed outputs.
  const std::string long_text(1000, 'x');
  // Starts from the longest report, so that the long texts meet the largest numbers of runs, steps
  // and transitions.
  TestReport report = fixtures::million_steps();
  report.message = long_text;
  for (report::Run& run : report.runs) {
    run.verdict = Verdict::Fail;
    run.message = long_text;
  }
  for (Step& step : report.failure->steps) step.event = long_text;
  // Far more than the page lists, so both the bound on the entries and the bound on their length
  // have to work.
  report.failure->allowed.assign(10000, AllowedOutput{long_text, false});
  for (ModelTransition& transition : report.model->transitions) transition.label = long_text;
  const std::string html = page(report);
  EXPECT_LT(html.size(), kWorstPageBytes);
}

// The ticks run from 0 in even round steps up to the first one that reaches the value: 7 goes in
// steps of 2 and ends at 8. A value of 0 gets the same axis as 1, so that the axis has a length.
TEST(CoveragePlot, TicksAndTheirLabels) {
  EXPECT_EQ(ticks(1), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(ticks(7), (std::vector<std::int64_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(ticks(100), (std::vector<std::int64_t>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(ticks(1000000),
            (std::vector<std::int64_t>{0, 200000, 400000, 600000, 800000, 1000000}));
  EXPECT_EQ(ticks(1234567), (std::vector<std::int64_t>{0, 500000, 1000000, 1500000}));
  EXPECT_EQ(ticks(0), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(ticks(INT64_MAX).size(), 5u);  // no overflow past the largest value
  EXPECT_EQ(compact(950), "950");
  EXPECT_EQ(compact(1500), "1.5k");
  EXPECT_EQ(compact(2000), "2k");
  // A short form is expected only where one decimal gives the exact value: 1500 becomes 1.5k, but
  // 1250 would need 1.25k and stays as it is.
  EXPECT_EQ(compact(1250), "1250");
  EXPECT_EQ(compact(20000), "20k");
  EXPECT_EQ(compact(1000000), "1M");
  EXPECT_EQ(compact(2500000), "2.5M");
}

}  // namespace
}  // namespace report
