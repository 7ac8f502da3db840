#include "report/runs_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/test_text.h"

namespace report {
namespace {

using test_support::count;

std::vector<Run> runs(std::int64_t count, std::int64_t failing) {
  std::vector<Run> all;
  for (std::int64_t index = 1; index <= count; ++index) {
    Run run;
    run.index = index;
    run.steps = 10 + index % 7;
    if (index == failing) {
      run.verdict = Verdict::Fail;
      run.steps = 3;
      run.message = "output X not allowed";
    }
    all.push_back(run);
  }
  return all;
}

TEST(RunBars, OneBarPerRunWhileThereAreFew) {
  const std::string svg = run_bars(runs(5, 4));
  EXPECT_EQ(count(svg, "<rect class=\"pass\""), 4u);
  EXPECT_EQ(count(svg, "<rect class=\"fail\""), 1u);
  EXPECT_NE(svg.find("<title>run 4: 3 steps, FAIL</title>"), std::string::npos);
  EXPECT_EQ(run_bars({}), "");
}

TEST(RunBars, ManyRunsShareBarsAndAFailureStillShows) {
  const std::string svg = run_bars(runs(100000, 77777));
  EXPECT_EQ(count(svg, "<rect "), kRunBars);
  EXPECT_EQ(count(svg, "<rect class=\"fail\""), 1u);
  EXPECT_NE(svg.find("runs 77,667–78,000: up to 16 steps, one FAIL or more"), std::string::npos)
      << svg.substr(0, 2000);
  EXPECT_LT(svg.size(), 64u * 1024);
}

TEST(RunsSection, SummaryAndABoundedTable) {
  std::string html = runs_section(runs(5, 4));
  EXPECT_NE(
      html.find("<p>5 runs: 4 passed, 1 failed. The longest had 15 steps, on average 11.</p>"),
      std::string::npos)
      << html;
  EXPECT_NE(html.find("<details class=\"runs-table\" open>"), std::string::npos);
  EXPECT_EQ(count(html, "<tr><td class=\"num\">"), 5u);

  html = runs_section(runs(5000, 4321));
  EXPECT_NE(html.find("<details class=\"runs-table\">"), std::string::npos);
  EXPECT_NE(html.find("100 of 5,000 runs are listed"), std::string::npos);
  EXPECT_EQ(count(html, "<tr><td class=\"num\">"), kRunRows);
  // The failing run is listed although it comes late.
  EXPECT_NE(html.find("<tr><td class=\"num\">4,321</td>"), std::string::npos);
  EXPECT_NE(html.find("<tr><td class=\"num\">99</td>"), std::string::npos);
  EXPECT_EQ(html.find("<tr><td class=\"num\">100</td>"), std::string::npos);

  EXPECT_NE(runs_section({}).find("No run was recorded"), std::string::npos);
}

}  // namespace
}  // namespace report
