/*
 * Reads small DOT and LTS texts through MutableModel and checks three things: which units they
 * yield, how many replacements each unit has, and what a chosen mutation does to the text. A
 * typical case takes a Mutation from mutation(kind, unit, i), feeds it to mutant_text, and
 * compares the result with the source line by line through changed_lines. The same Mutation goes
 * to describe, whose sentence must name the old step and its replacement. DOT mutants are also
 * loaded again, so a rewritten label or edge has to remain readable.
 */
#include "mutants/mutable_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A model that cannot be read is reported with its message first; ADD_FAILURE does not stop the
// test, so the std::get below then throws and ends it.
MutableModel read(const std::string& name, const std::string& text,
                  const std::vector<std::string>& outputs = {"Out"}) {
  auto read = MutableModel::read(name, text, {}, outputs);
  if (auto* error = std::get_if<std::string>(&read)) ADD_FAILURE() << *error;
  return std::get<MutableModel>(std::move(read));
}

// The lines where two texts differ.
std::vector<std::string> changed_lines(const std::string& a, const std::string& b) {
  // Lines are paired by position, not aligned as a diff tool would do it. One inserted line would
  // therefore show up as a run of changes, so an expected list with a single entry also says that
  // the mutant kept its line count.
  std::vector<std::string> changes;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    std::size_t ei = a.find('\n', i), ej = b.find('\n', j);
    // On a last line without a line end, find gives npos and the count becomes huge, which substr
    // cuts to what is left. Once one text has ended, its index equals its size and substr yields
    // an empty string instead of throwing.
    std::string la = a.substr(i, ei - i), lb = b.substr(j, ej - j);
    if (la != lb) changes.push_back(la + " => " + lb);
    i = ei == std::string::npos ? a.size() : ei + 1;
    j = ej == std::string::npos ? b.size() : ej + 1;
  }
  return changes;
}

// Units are numbered in the order written: 0 to 2 are the three plain edges, 3 and 4 the two steps
// of the chain, and 5 the step labelled by the edge default. The edge from __start0 marks the
// initial state, so it is no unit, and __start0 is no state.
const char* const kDot =
    "digraph g {\n"
    "  __start0 [label=\"\" shape=\"none\"];\n"
    "  s0 -> s1 [label=\"a/x\"];\n"
    "  s1 -> s0 [label=<b / Empty>];\n"
    "  s1 -> \"s 2\" [label=\"c/none\"];\n"
    "  \"s 2\" -> s0 -> s0 [label=\"d/BTLE|DATA\"];\n"
    "  edge [label=\"e/x\"]; s0 -> s1\n"
    "  __start0 -> s0;\n"
    "}\n";

TEST(MutableModel, DotStepsAndWhatTheyMayBecome) {
  const MutableModel model = read("m.dot", kDot);
  EXPECT_EQ(model.format(), ModelFormat::dot);
  EXPECT_EQ(model.states(), (std::vector<std::string>{"s0", "s1", "s 2"}));
  EXPECT_EQ(model.outputs(), (std::vector<std::string>{"x", "Empty", "BTLE|DATA"}))
      << "'none' means what 'Empty' means";
  ASSERT_EQ(model.units().size(), 6u);
  // A unit's own value is not among its replacements: three outputs without 'x' leave two, and
  // three states without s1 leave two.
  EXPECT_EQ(model.replacement_count(MutationKind::output, 0), 2u);
  EXPECT_EQ(model.replacement_count(MutationKind::target, 0), 2u);
  EXPECT_EQ(model.replacement_count(MutationKind::target, 3), 0u) << "a chain keeps its targets";
  EXPECT_EQ(model.replacement_count(MutationKind::output, 3), 2u);
  EXPECT_EQ(model.replacement_count(MutationKind::output, 5), 0u) << "an edge default stays";
  EXPECT_EQ(model.replacement_count(MutationKind::target, 5), 2u);
}

TEST(MutableModel, ADotMutantChangesOnePlace) {
  const MutableModel model = read("m.dot", kDot);
  // The last argument of mutation() counts replacements with the unit's own value left out. For
  // unit 0, whose output is 'x', replacement 0 is 'Empty' and 1 is 'BTLE|DATA'; for its target s1,
  // 0 is s0 and 1 is 's 2'.
  const struct {
    Mutation mutation;
    std::string change;
    std::string description;
  } cases[] = {
      {model.mutation(MutationKind::output, 0, 1),
       "  s0 -> s1 [label=\"a/x\"]; =>   s0 -> s1 [label=\"a/BTLE|DATA\"];",
       "line 3: s0 -> s1 'a/x': output replaced by 'BTLE|DATA'"},
      {model.mutation(MutationKind::output, 1, 0),
       "  s1 -> s0 [label=<b / Empty>]; =>   s1 -> s0 [label=\"b/x\"];",
       "line 4: s1 -> s0 'b/Empty': output replaced by 'x'"},
      {model.mutation(MutationKind::target, 0, 1),
       "  s0 -> s1 [label=\"a/x\"]; =>   s0 -> \"s 2\" [label=\"a/x\"];",
       "line 3: s0 -> s1 'a/x': target replaced by 's 2'"},
      {model.mutation(MutationKind::target, 2, 0),
       "  s1 -> \"s 2\" [label=\"c/none\"]; =>   s1 -> s0 [label=\"c/none\"];",
       "line 5: s1 -> s 2 'c/none': target replaced by 's0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string mutant = model.mutant_text(c.mutation);
    // Comparing with a one-element list fails both when nothing changed and when a second line
    // did.
    EXPECT_EQ(changed_lines(kDot, mutant), std::vector<std::string>{c.change});
    EXPECT_EQ(model.describe(c.mutation), c.description);
    EXPECT_TRUE(std::holds_alternative<LoadedModel>(load_model_text("m.dot", mutant, {})));
  }
}

// Labels with a line break, input lists among them, beside quoted labels.
const char* const kLineBreakDot =
    "digraph g {\n"
    "  s0 -> s1 [label=<a | b | c<br />x / y>];\n"
    "  s1 -> s0 [label=<d<br />Empty>];\n"
    "  s1 -> s1 [label=\"e/p & q\"];\n"
    "  s0 -> s0 [label=\"f/a / b\"];\n"
    "  s0 -> s1 -> s0 [label=<g | h<br/>z>];\n"
    "}\n";

// Each listed input is a step of its own: a, b and c are units 0 to 2, d, e and f are 3 to 5, and
// the chain gives g and h on both its edges, which makes ten.
TEST(MutableModel, ADotMutantOfALineBreakLabelChangesOneStep) {
  const MutableModel model = read("m.dot", kLineBreakDot);
  // Equal-looking texts differ in meaning by where they stood. After a line break 'x / y' is two
  // outputs, and so is 'p & q' in a quoted label, but the quoted 'a / b' is a single output.
  EXPECT_EQ(model.outputs(), (std::vector<std::string>{"x / y", "Empty", "p & q", "a / b", "z"}));
  ASSERT_EQ(model.units().size(), 10u);
  EXPECT_EQ(model.replacement_count(MutationKind::output, 6), 0u)
      << "a listed step of a chain cannot be written on its own";
  EXPECT_EQ(model.replacement_count(MutationKind::target, 7), 0u);
  // The separator follows the form of the label being changed: 'p & q' becomes "p / q" after a
  // line break, and 'x / y' becomes "x & y" in quotes. The single output 'a / b' would read as two
  // after a line break, so step d changes to a quoted label for it. Steps a and b leave their list
  // and reappear as an edge on the same line, which keeps the line count.
  const struct {
    Mutation mutation;
    std::string change;
    std::string description;
  } cases[] = {
      {model.mutation(MutationKind::output, 1, 1),
       "  s0 -> s1 [label=<a | b | c<br />x / y>]; =>   s0 -> s1 [label=<a | c<br />x / y>]; s0 "
       "-> s1 [label=<b<br />p / q>];",
       "line 2: s0 -> s1 'b<br/>x / y': output replaced by 'p & q'"},
      {model.mutation(MutationKind::target, 0, 0),
       "  s0 -> s1 [label=<a | b | c<br />x / y>]; =>   s0 -> s1 [label=<b | c<br />x / y>]; s0 "
       "-> s0 [label=<a<br />x / y>];",
       "line 2: s0 -> s1 'a<br/>x / y': target replaced by 's0'"},
      {model.mutation(MutationKind::output, 3, 0),
       "  s1 -> s0 [label=<d<br />Empty>]; =>   s1 -> s0 [label=<d<br />x / y>];",
       "line 3: s1 -> s0 'd<br/>Empty': output replaced by 'x / y'"},
      {model.mutation(MutationKind::output, 3, 2),
       "  s1 -> s0 [label=<d<br />Empty>]; =>   s1 -> s0 [label=\"d/a / b\"];",
       "line 3: s1 -> s0 'd<br/>Empty': output replaced by 'a / b'"},
      {model.mutation(MutationKind::output, 4, 0),
       "  s1 -> s1 [label=\"e/p & q\"]; =>   s1 -> s1 [label=\"e/x & y\"];",
       "line 4: s1 -> s1 'e/p & q': output replaced by 'x / y'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string mutant = model.mutant_text(c.mutation);
    EXPECT_EQ(changed_lines(kLineBreakDot, mutant), std::vector<std::string>{c.change});
    EXPECT_EQ(model.describe(c.mutation), c.description);
    EXPECT_TRUE(std::holds_alternative<LoadedModel>(load_model_text("m.dot", mutant, {})));
  }
}

TEST(MutableModel, AStepWrittenTwiceStaysAsItIs) {
  const MutableModel model =
      read("m.dot",
           "digraph { a -> b [label=\"x/y\"]; a -> b [label=\"x/y\"]; b -> a [label=\"x/z\"] }");
  // The two equal edges count as one unit that can change neither way, since altering one copy
  // would leave the other in place. Unit 1 is the edge from b, which can still swap 'z' for 'y'.
  ASSERT_EQ(model.units().size(), 2u);
  EXPECT_EQ(model.replacement_count(MutationKind::output, 0), 0u);
  EXPECT_EQ(model.replacement_count(MutationKind::target, 0), 0u);
  EXPECT_EQ(model.replacement_count(MutationKind::output, 1), 1u);
}

// The carriage returns and the blank second line are deliberate parts of the input: line ends must
// survive the rewrite, and the blank line must count in the numbers that describe reports.
TEST(MutableModel, AnLtsMutantRewritesOneTransitionLine) {
  const std::string text =
      "des (0, 4, 3)\r\n\r\n(0, \"coin\", 1)\r\n(1, tea, 0)\r\n(1, \"COFFEE()\", 2)\r\n(2, i, "
      "0)\r\n";
  const MutableModel model = read("m.aut", text, {"tea", "coffee"});
  EXPECT_EQ(model.format(), ModelFormat::aut);
  // The gate 'coffee' matches the label written "COFFEE()", so case does not matter here, and the
  // empty parentheses are dropped from the output's text.
  EXPECT_EQ(model.outputs(), (std::vector<std::string>{"tea", "COFFEE"}));
  EXPECT_EQ(model.states(), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(model.replacement_count(MutationKind::output, 0), 0u) << "coin is an input";
  EXPECT_EQ(model.replacement_count(MutationKind::output, 1), 1u);
  EXPECT_EQ(model.replacement_count(MutationKind::target, 3), 2u);

  const Mutation output = model.mutation(MutationKind::output, 2, 0);
  // changed_lines splits at '\n' alone, so the '\r' stays visible on both sides and proves that it
  // was kept.
  EXPECT_EQ(changed_lines(text, model.mutant_text(output)),
            std::vector<std::string>{"(1, \"COFFEE()\", 2)\r => (1, \"tea\", 2)\r"});
  EXPECT_EQ(model.describe(output), "line 5: (1, 'COFFEE', 2): output replaced by 'tea'");
  const Mutation target = model.mutation(MutationKind::target, 3, 1);
  // A target change rewrites the whole transition, which is why the bare i comes back in quotes.
  EXPECT_EQ(changed_lines(text, model.mutant_text(target)),
            std::vector<std::string>{"(2, i, 0)\r => (2, \"i\", 2)\r"});
  EXPECT_EQ(model.describe(target), "line 6: (2, 'i', 0): target replaced by 2");
}

TEST(MutableModel, RefusesWhatNoProgramReads) {
  auto read = MutableModel::read("m.dot", "digraph { a -> b }", {}, {"Out"});
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read),
            "m.dot:1: error: the edge 'a -> b' has no label: a step is labelled 'input/output'");
}

}  // namespace
