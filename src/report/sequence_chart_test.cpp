#include "report/sequence_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/test_text.h"

namespace report {
namespace {

using test_support::count;

FailingTrace short_trace() {
  FailingTrace trace;
  trace.run = 3;
  trace.steps = {
      {1, StepKind::Quiescence, "Delta", QuiescenceSource::Announced, Judgement::Accepted},
      {2, StepKind::Input, "SHIL", QuiescenceSource::None, Judgement::Accepted},
      {3, StepKind::Quiescence, "Delta", QuiescenceSource::Timeout, Judgement::Unchecked},
      {4, StepKind::Output, "CHOC", QuiescenceSource::None, Judgement::Rejected},
  };
  trace.allowed = {{"LIQ", false}, {"Delta", true}};
  return trace;
}

TEST(SequenceChart, OneArrowPerStepTheRejectedOneMarked) {
  const std::string svg = sequence_chart(short_trace());
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_EQ(count(svg, "<g class=\"arrow "), 4u);
  EXPECT_EQ(count(svg, "class=\"arrow input\""), 1u);
  EXPECT_EQ(count(svg, "class=\"arrow quiescence\""), 1u);
  EXPECT_EQ(count(svg, "class=\"arrow quiescence unchecked\""), 1u);
  EXPECT_EQ(count(svg, "class=\"arrow output rejected\""), 1u);
  EXPECT_EQ(count(svg, "reject-badge"), 1u);
  EXPECT_NE(svg.find("quiescence, announced"), std::string::npos);
  EXPECT_NE(svg.find("quiescence, timeout, not checked"), std::string::npos);
  EXPECT_NE(svg.find(" — not allowed"), std::string::npos);
  // What was allowed instead, in a box after the rejected arrow.
  const std::size_t box = svg.find("Allowed here instead");
  ASSERT_NE(box, std::string::npos);
  EXPECT_GT(box, svg.find("output rejected"));
  EXPECT_NE(svg.find("LIQ · quiescence (Delta)", box), std::string::npos);
  EXPECT_EQ(svg.find("earlier steps not drawn"), std::string::npos);
}

TEST(SequenceChart, EventTextsAreEscapedAndLongOnesCut) {
  FailingTrace trace = short_trace();
  const std::string long_event = "G ! " + std::string(100, 'x');
  trace.steps[1].event = "G ! (a < b & \"c\")";
  trace.steps[3].event = long_event;
  trace.allowed = {{"</svg><script>", false}};
  const std::string svg = sequence_chart(trace);
  EXPECT_NE(svg.find("G ! (a &lt; b &amp; &quot;c&quot;)"), std::string::npos);
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
  EXPECT_EQ(count(svg, "</svg>"), 1u);
  // The chart shows the start of a long text; the tooltip holds all of it.
  EXPECT_NE(svg.find("<title>" + long_event + "</title>"), std::string::npos);
  EXPECT_NE(svg.find(">G ! " + std::string(55, 'x') + "…<"), std::string::npos);
}

TEST(SequenceChart, ALongTraceShowsItsLastStepsAndSaysWhatIsLeftOut) {
  FailingTrace trace;
  for (std::int64_t step = 1; step <= 100000; ++step) {
    trace.steps.push_back({step, step % 2 ? StepKind::Input : StepKind::Output, "E",
                           QuiescenceSource::None,
                           step == 100000 ? Judgement::Rejected : Judgement::Accepted});
  }
  const std::string svg = sequence_chart(trace);
  EXPECT_EQ(count(svg, "<g class=\"arrow "), kChartSteps);
  EXPECT_NE(svg.find("⋮ 99,920 earlier steps not drawn (steps 1–99,920)"), std::string::npos);
  EXPECT_NE(svg.find(">99,921<"), std::string::npos);
  EXPECT_NE(svg.find(">100,000<"), std::string::npos);
  EXPECT_LT(svg.size(), 100u * 1024);
}

TEST(SequenceChart, ManyAllowedOutputsAreCountedNotAllNamed) {
  FailingTrace trace = short_trace();
  trace.allowed.clear();
  for (int i = 0; i < 50; ++i) trace.allowed.push_back({"OUT ! " + std::to_string(i), false});
  const std::string svg = sequence_chart(trace);
  EXPECT_NE(svg.find("… and 38 more, listed below"), std::string::npos);
  EXPECT_EQ(svg.find("OUT ! 12<"), std::string::npos);
  EXPECT_EQ(svg.find("OUT ! 12 "), std::string::npos);

  trace.allowed.clear();
  EXPECT_NE(sequence_chart(trace).find("no output at all"), std::string::npos);
}

}  // namespace
}  // namespace report
