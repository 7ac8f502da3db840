/*
 * Checks how a model's coverage is ranked, turned into DOT text and put on the page as HTML. Every
 * test but the DOT one starts from the same four-state graph, changing a fresh copy where it needs
 * another case, so the expected numbers can be worked out by hand from that graph. The HTML and
 * DOT checks look for exact fragments of the output, so a change of wording, attribute order or
 * class names shows up here. Only the last test needs Graphviz, and it is skipped without it; the
 * others force the table or look at the DOT text alone.
 */
#include "report/model_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/graphviz.h"

namespace report {
namespace {

// State 0 --a--> 1 --b--> 2, 0 --c--> 2, 1 --d--> 1; 2 has e and f back to 0;
// 3 is never entered. Taken: a, b, e.
Model small_model() {
  Model model;
  model.states = 4;
  model.initial = 0;
  model.transitions = {{0, 1, "a", 5}, {1, 2, "b", 2}, {0, 2, "c", 0}, {1, 1, "d", 0},
                       {2, 0, "e", 1}, {2, 0, "f", 0}, {3, 0, "g", 0}};
  // Indexed by state number. The three entered states differ in visits (6, 5, 2), which the
  // ranking tests need to break a tie between them.
  model.state_hits = {6, 5, 2, 0};
  return model;
}

// Draws an empty graph to find out whether a dot on PATH can be run and gives a drawing, which
// says more than looking for the file would.
bool dot_installed() {
  return draw_with_dot("dot", "digraph g {}").status == Drawing::Status::Drawn;
}

// States 0, 1 and 2 tie on share (1 of 2) and on the number not taken (1), so the visits decide:
// 2, then 5, then 6 give the order 2, 1, 0. State 3 leads because it was never entered.
TEST(LeastCoveredStates, NeverEnteredFirstThenBySmallestShareTaken) {
  const LeastCovered least = least_covered_states(small_model(), 10);
  EXPECT_EQ(least.total, 4);
  const std::vector<StateCoverage>& states = least.states;
  ASSERT_EQ(states.size(), 4u);
  // 3: never entered; 2: 1 of 2 taken; then 0 and 1 with 1 of 2 each, 1 visited less.
  EXPECT_EQ(states[0].state, 3);
  EXPECT_FALSE(states[0].entered);
  EXPECT_EQ(states[1].state, 2);
  EXPECT_EQ(states[2].state, 1);
  EXPECT_EQ(states[3].state, 0);
  EXPECT_EQ(states[1].outgoing, 2);
  EXPECT_EQ(states[1].taken, 1);
  // Of the two transitions leaving state 2, e was taken once and f never, so f alone is named.
  EXPECT_EQ(states[1].not_taken, std::vector<std::string>{"f"});
  EXPECT_EQ(states[1].visits, 2);
}

// The total is counted before the cut: a limit of 2 shortens the list, not the 4 that the page
// uses to say how many states it leaves out.
TEST(LeastCoveredStates, OnlyTheLimitIsListedAndAllAreCounted) {
  const LeastCovered least = least_covered_states(small_model(), 2);
  EXPECT_EQ(least.total, 4);
  ASSERT_EQ(least.states.size(), 2u);
  EXPECT_EQ(least.states[0].state, 3);
  EXPECT_EQ(least.states[1].state, 2);
  EXPECT_EQ(least.states[1].not_taken, std::vector<std::string>{"f"});
}

TEST(LeastCoveredStates, FullyCoveredStatesAreLeftOut) {
  Model model = small_model();
  for (ModelTransition& transition : model.transitions) transition.hits = 1;
  // The transitions alone are not enough: with its count still 0, state 3 would stay listed as
  // never entered although g is now taken.
  model.state_hits = {1, 1, 1, 1};
  EXPECT_EQ(least_covered_states(model, 10).total, 0);
}

TEST(LeastCoveredStates, WithoutStateCountsEnteredMeansReachedByATakenTransition) {
  Model model = small_model();
  // An empty list means the counts are unknown, not that they are zero. Entry then has to come
  // from the transitions: a leads to 1, b to 2 and e to 0, all taken, while nothing leads to 3.
  model.state_hits.clear();
  const std::vector<StateCoverage> states = least_covered_states(model, 10).states;
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states[0].state, 3);
  EXPECT_FALSE(states[0].visits.has_value());
  for (const StateCoverage& state : states) EXPECT_EQ(state.entered, state.state != 3);
}

// Seven transitions share the same two states: two taken, five not. They become two edges, and the
// uncovered one names three labels and sums up the other two as "+2 more".
TEST(ModelDot, JoinsParallelTransitionsAlikeInCoverageAndEscapesLabels) {
  Model model;
  model.states = 2;
  // The second label holds a backslash and the letter n, not a line break. Its backslash must be
  // doubled in DOT, or Graphviz would break the line there; the single "\n" in the expected text
  // is the separator between joined labels.
  model.transitions = {{0, 1, "A ! \"x\"", 1}, {0, 1, "B ! \\n", 3}, {0, 1, "C", 0}, {0, 1, "D", 0},
                       {0, 1, "E", 0},         {0, 1, "F", 0},       {0, 1, "G", 0}};
  const std::string dot = model_dot(model);
  // Covered and not covered stay apart: two edges from 0 to 1.
  EXPECT_NE(dot.find("s0 -> s1 [label=\"A ! \\\"x\\\"\\nB ! \\\\n\", "), std::string::npos) << dot;
  EXPECT_NE(dot.find("s0 -> s1 [label=\"C\\nD\\nE\\n+2 more\", "), std::string::npos) << dot;
  EXPECT_NE(dot.find("class=\"transition covered\""), std::string::npos);
  EXPECT_NE(dot.find("class=\"transition uncovered\", style=dashed"), std::string::npos);
  // The hit counts of the joined transitions, 1 and 3, are kept apart, so joining edges loses no
  // numbers.
  EXPECT_NE(dot.find("A ! \\\"x\\\": taken once\\nB ! \\\\n: taken 3 times"), std::string::npos);
  EXPECT_NE(dot.find("start -> s0"), std::string::npos);
}

TEST(ModelSection, SaysWhyTheModelIsNotDrawn) {
  HtmlOptions options;
  EXPECT_NE(model_section(std::nullopt, options).find("not recorded"), std::string::npos);

  // A path with a "/" is not searched on PATH, so this case gives the same result whether or not
  // Graphviz is installed.
  options.dot_program = "/nonexistent/graphviz/dot";
  std::string html = model_section(small_model(), options);
  EXPECT_NE(html.find("Graphviz is not installed"), std::string::npos);
  EXPECT_NE(html.find("Debian package graphviz"), std::string::npos);
  EXPECT_NE(html.find("<table class=\"data states\">"), std::string::npos);

  // The standard command false starts and exits with status 1. It stands in for a dot that is
  // present but fails, which must be told apart from one that is missing.
  options.dot_program = "false";
  html = model_section(small_model(), options);
  EXPECT_NE(html.find("Graphviz could not draw the model (false exited with status 1)"),
            std::string::npos)
      << html;

  options.dot_program = "dot";
  // The graph has 7 transitions and 4 states, so a limit of 6 is passed by the transitions alone.
  options.max_drawn = 6;
  html = model_section(small_model(), options);
  EXPECT_NE(html.find("more than 6 transitions, too many to draw readably"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"num\">3</td><td class=\"num\"><span class=\"bad\">never</span>"),
            std::string::npos)
      << html;

  // Few transitions but a million states: not drawn either, and counted without
  // a row for each.
  Model many_states = small_model();
  many_states.states = 1000000;
  // The four counts would not match a million states. Without them, entry is worked out from the
  // transitions.
  many_states.state_hits.clear();
  // Now the 7 transitions fit and only the number of states passes the limit. All 1,000,000 states
  // have something not covered, and the table lists kStateRows (20) of them, which leaves 999,980.
  options.max_drawn = 10;
  html = model_section(many_states, options);
  EXPECT_NE(html.find("more than 10 states, too many to draw readably"), std::string::npos);
  EXPECT_NE(html.find("999,980 more states with something not covered are not listed."),
            std::string::npos);
}

// A Mealy machine is told in its own words: states by name, steps rather
// than transitions, whether drawn or too big to draw.
TEST(ModelSection, AMealyMachineByItsStateNamesAndSteps) {
  Model machine = small_model();
  machine.machine_steps = true;
  machine.state_names = {"idle", "busy", "a state with a very long name indeed", "broken"};
  // Gives the labels the "input / output" form of a Mealy step, so c becomes "c / ok".
  for (ModelTransition& step : machine.transitions) step.label += " / ok";
  machine.note = "A note <from the tester>";

  const std::string dot = model_dot(machine);
  // The long name is cut to 23 characters and an ellipsis in the node, while the tooltip keeps it
  // whole.
  EXPECT_NE(dot.find("s0 [label=\"idle\", tooltip=\"idle\""), std::string::npos) << dot;
  EXPECT_NE(dot.find("[label=\"a state with a very lon…\", tooltip=\"a state with a very "
                     "long name indeed\""),
            std::string::npos)
      << dot;

  HtmlOptions options;
  // With 7 steps against a limit of 3 the section falls back to the table, so dot plays no part in
  // what is checked below.
  options.max_drawn = 3;
  const std::string html = model_section(machine, options);
  // The note must come out with its angle brackets escaped, as it is free text placed in HTML. The
  // share is cut, not rounded: 3/7 is 42.857…%, shown as 42.8%.
  for (const char* text :
       {"<p class=\"note warning\">A note &lt;from the tester&gt;</p>",
        "<p>A Mealy machine of 4 states, 7 steps. Taken: 3/7 (42.8%); states entered: 3/4",
        "more than 3 steps, too many to draw readably",
        "<th class=\"name\">State</th><th class=\"num\">Entered</th><th class=\"num\">Steps "
        "taken</th>",
        "<tr><td class=\"name\">broken</td><td class=\"num\"><span class=\"bad\">never</span>",
        "<td class=\"name\">idle</td>", "<code>c / ok</code>"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
  }
  // The word must not appear anywhere in the section, class names included.
  EXPECT_EQ(html.find("transition"), std::string::npos) << html;
}

TEST(ModelSection, StatesOutsideTheModelAreNotedAndLeftOut) {
  Model model = small_model();
  // One transition has its target past the last state and the other its source below zero; both
  // ends count, and the note gives one sum for the two.
  model.transitions.push_back({0, 9, "h", 1});
  model.transitions.push_back({-1, 0, "k", 0});
  HtmlOptions options;
  options.dot_program = "/nonexistent/graphviz/dot";
  const std::string html = model_section(model, options);
  EXPECT_NE(html.find("2 transitions name a state outside 0–3"), std::string::npos);
}

TEST(ModelSection, DrawnByDotWithCoveredAndUncoveredEdgesApart) {
  // GTEST_SKIP returns from the test, so nothing below runs without dot.
  if (!dot_installed()) GTEST_SKIP() << "Graphviz dot is not installed (Debian package graphviz)";
  Model model = small_model();
  // The label passes through two kinds of escaping: quotes for DOT on the way in, then <, & and
  // quotes for XML in the SVG that comes back.
  model.transitions[0].label = "A ! (x < 3 & \"y\")";
  const std::string html = model_section(model, HtmlOptions{});
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_NE(html.find("class=\"model-drawing\""), std::string::npos);
  // The SVG is placed inside an HTML page, where the XML declaration and doctype that dot writes
  // at the top have no place.
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
  EXPECT_EQ(html.find("<!DOCTYPE"), std::string::npos);
  // Graphviz puts its own "edge" or "node" before the class given in the DOT text. The style sheet
  // selects on these combined classes, so they must come through unchanged.
  EXPECT_NE(html.find("class=\"edge transition covered\""), std::string::npos);
  EXPECT_NE(html.find("class=\"edge transition uncovered\""), std::string::npos);
  EXPECT_NE(html.find("class=\"node state unentered\""), std::string::npos);
  EXPECT_NE(html.find("A ! (x &lt; 3 &amp; &quot;y&quot;)"), std::string::npos) << html;
}

}  // namespace
}  // namespace report
