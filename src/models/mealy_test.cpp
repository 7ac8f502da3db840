#include "models/mealy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::variant<MealyMachine, DotError> mealy(const std::string& text,
                                           const MealyOptions& options = {}) {
  std::variant<DotGraph, DotError> graph = read_dot(text);
  if (const DotError* error = std::get_if<DotError>(&graph)) return *error;
  return read_mealy(std::get<DotGraph>(graph), options);
}

// "source -input-> target: out1 out2 ..." for each step.
std::vector<std::string> steps_of(const MealyMachine& machine) {
  std::vector<std::string> steps;
  for (const MealyStep& step : machine.steps) {
    std::string text =
        machine.states[step.source] + " -" + step.input + "-> " + machine.states[step.target] + ":";
    for (const std::string& output : step.outputs) text += " " + output;
    steps.push_back(text);
  }
  return steps;
}

TEST(Mealy, ReadsStepsStatesAndTheInitialMarker) {
  auto result = mealy(
      "digraph g {\n"
      "  __start0 [label=\"\" shape=\"none\"]\n"
      "  s0 [shape=\"circle\" label=s0];\n"
      "  s1 [shape=\"circle\" label=s1];\n"
      "  s0 -> s1 [label=\"connect / ConnAck & Sub \"];\n"
      "  s1 -> s1 [label=\"ping/Empty\"];\n"
      "  s1 -> s0 [label=\"close/\"];\n"
      "  s1 -> s1 [label=\"ping/ EMPTY\"];\n"  // the same step again
      "  __start0 -> s1;\n"
      "}\n");
  ASSERT_TRUE(std::holds_alternative<MealyMachine>(result)) << std::get<DotError>(result).message;
  const MealyMachine& machine = std::get<MealyMachine>(result);
  EXPECT_EQ(machine.states, (std::vector<std::string>{"s0", "s1"}));
  EXPECT_EQ(machine.initial, 1u);
  EXPECT_EQ(steps_of(machine), (std::vector<std::string>{"s0 -connect-> s1: ConnAck Sub",
                                                         "s1 -ping-> s1:", "s1 -close-> s0:"}));
  EXPECT_EQ(machine.steps[0].output_text, "ConnAck & Sub");
  EXPECT_EQ(machine.steps[0].line, 5u);
  EXPECT_EQ(machine.steps[0].edge, 0u);
}

TEST(Mealy, TakesTheFirstStateWithoutAMarker) {
  auto result = mealy("digraph { b -> a [label=\"x/y\"]; a -> b [label=\"x/z\"] }");
  ASSERT_TRUE(std::holds_alternative<MealyMachine>(result));
  EXPECT_EQ(std::get<MealyMachine>(result).initial, 0u);
  EXPECT_EQ(std::get<MealyMachine>(result).states[0], "b");
}

TEST(Mealy, OutputSeparatorsAndQuietOutputsAreSettings) {
  MealyOptions options;
  options.output_separators = {"__"};
  options.quiet_outputs = {"c2_Empty"};
  auto result = mealy(
      "digraph { a -> a [label=\"x/c1_ConnAck__c2_Empty\"]; a -> a [label=\"y/Empty\"] }", options);
  ASSERT_TRUE(std::holds_alternative<MealyMachine>(result));
  EXPECT_EQ(steps_of(std::get<MealyMachine>(result)),
            (std::vector<std::string>{"a -x-> a: c1_ConnAck", "a -y-> a: Empty"}));
}

TEST(Mealy, RefusesWhatIsNoMealyMachine) {
  const struct {
    const char* what;
    std::string text;
    std::size_t line;
    std::string message;
  } cases[] = {
      {"an edge without label", "digraph {\n a -> b [label=\"x/y\"]\n b -> a\n}", 3,
       "the edge 'b -> a' has no label: a step is labelled 'input/output'"},
      {"a label without '/'", "digraph {\n a -> b [label=\"x\"] }", 2,
       "label 'x' has no '/' between input and output"},
      {"a label without input", "digraph {\n a -> b [label=\" / y\"] }", 2,
       "label ' / y' has no input"},
      {"an empty output part", "digraph { a -> b [label=\"x/y & & z\"] }", 1,
       "the output 'y & & z' has an empty part between separators"},
      {"two steps for one input",
       "digraph {\n a -> b [label=\"x/y\"]\n a -> a [label=\"x / z\"]\n}", 3,
       "state 'a' has two steps for the input 'x': to 'b' with output 'y' (line 2) and to 'a' "
       "with output 'z'"},
      {"an edge into the marker", "digraph { a -> __start0 [label=\"x/y\"] }", 1,
       "the edge 'a -> __start0' leads into the initial marker '__start0'"},
      {"two initial states", "digraph {\n __start0 -> a\n __start0 -> b\n a -> b [label=\"x/y\"] }",
       3, "a second initial state 'b': line 2 already marks 'a'"},
      {"a marker without edge", "digraph {\n __start0 [shape=none]\n a -> b [label=\"x/y\"] }", 2,
       "the initial marker '__start0' has no edge to the initial state"},
      {"a marker pointing nowhere", "digraph {\n a -> b [label=\"x/y\"]\n __start0 -> c\n}", 3,
       "the initial marker points to 'c', which no step leaves or enters"},
      {"a first state without steps", "digraph {\n c\n a -> b [label=\"x/y\"] }", 2,
       "the first state 'c' (the initial state, as no '__start' marker names one) has no step"},
      {"no steps", "digraph {\n a\n}\n", 3, "the graph holds no step 'input/output'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = mealy(c.text);
    ASSERT_TRUE(std::holds_alternative<DotError>(result));
    EXPECT_EQ(std::get<DotError>(result).line, c.line);
    EXPECT_EQ(std::get<DotError>(result).message, c.message);
  }
}

TEST(Mealy, SplitsOutputsAtEverySeparator) {
  MealyOptions options;
  options.output_separators = {"&", "__"};
  auto outputs = split_outputs(" a & b__c&none ", options);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(outputs));
  EXPECT_EQ(std::get<std::vector<std::string>>(outputs), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
