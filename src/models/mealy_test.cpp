/*
 * Runs small DOT texts through the reader and the Mealy reader and compares the outcome with
 * expected steps or with the exact line and message of a refusal. Accepted machines are flattened
 * to one string per step, so a table row can state a whole machine. The last test goes one stage
 * further: it converts machines to transition systems and walks each step's transitions by the
 * separately computed layout, to show that the two numberings agree.
 */
#include "models/mealy.h"
#include "models/mealy_lts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both stages report failure as a DotError, so a text that is not even DOT comes back in the same
// form as a graph that is no Mealy machine.
std::variant<MealyMachine, DotError> mealy(const std::string& text,
                                           const MealyOptions& options = {}) {
  std::variant<DotGraph, DotError> graph = read_dot(text);
  if (const DotError* error = std::get_if<DotError>(&graph)) return *error;
  return read_mealy(std::get<DotGraph>(graph), options);
}

// "source -input-> target: out1 out2 ..." for each step.
std::vector<std::string> steps_of(const MealyMachine& machine) {
  // A quiet step ends at the colon, as in "s1 -ping-> s1:", which makes a dropped output visible
  // in the comparison.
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
  // The marker's node comes first and its edge last, so the text shows that neither place matters:
  // the node takes no state number, and its edge still overrides s0 as the initial state.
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
  // The message is fetched only when the assertion fails, so std::get does not throw on a machine
  // that was read.
  ASSERT_TRUE(std::holds_alternative<MealyMachine>(result)) << std::get<DotError>(result).message;
  const MealyMachine& machine = std::get<MealyMachine>(result);
  EXPECT_EQ(machine.states, (std::vector<std::string>{"s0", "s1"}));
  EXPECT_EQ(machine.initial, 1u);
  // Four labelled edges give three steps. "Empty" and "EMPTY" are written differently, yet both
  // leave an empty list of outputs, and with the same source, input and target that makes them one
  // step.
  EXPECT_EQ(steps_of(machine), (std::vector<std::string>{"s0 -connect-> s1: ConnAck Sub",
                                                         "s1 -ping-> s1:", "s1 -close-> s0:"}));
  // The text keeps its separator and loses just the outer blanks; the split form is in the
  // outputs.
  EXPECT_EQ(machine.steps[0].output_text, "ConnAck & Sub");
  EXPECT_EQ(machine.steps[0].line, 5u);
  EXPECT_EQ(machine.steps[0].edge, 0u);
}

TEST(Mealy, TakesTheFirstStateWithoutAMarker) {
  // State b is written first and so gets number 0, although a would come first by name.
  auto result = mealy("digraph { b -> a [label=\"x/y\"]; a -> b [label=\"x/z\"] }");
  ASSERT_TRUE(std::holds_alternative<MealyMachine>(result));
  EXPECT_EQ(std::get<MealyMachine>(result).initial, 0u);
  EXPECT_EQ(std::get<MealyMachine>(result).states[0], "b");
}

TEST(Mealy, OutputSeparatorsAndQuietOutputsAreSettings) {
  MealyOptions options;
  // Assigning the lists replaces the defaults. The first output therefore splits at "__" into
  // "c1_ConnAck" and the quiet "c2_Empty", while "Empty", quiet by default, is now an ordinary
  // output.
  options.output_separators = {"__"};
  options.quiet_outputs = {"c2_Empty"};
  auto result = mealy(
      "digraph { a -> a [label=\"x/c1_ConnAck__c2_Empty\"]; a -> a [label=\"y/Empty\"] }", options);
  ASSERT_TRUE(std::holds_alternative<MealyMachine>(result));
  EXPECT_EQ(steps_of(std::get<MealyMachine>(result)),
            (std::vector<std::string>{"a -x-> a: c1_ConnAck", "a -y-> a: Empty"}));
}

TEST(Mealy, RefusesWhatIsNoMealyMachine) {
  // Two rows break more than one rule and so fix which refusal comes first. An edge into the
  // marker is reported although that marker also has no edge of its own, and a graph without steps
  // is reported as such although its first state also has no step. The line is that of the
  // offending edge or node; for the graph without steps it is the line of the closing brace.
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
    // Line and message are compared in full, so rewording a refusal means changing its row here.
    EXPECT_EQ(std::get<DotError>(result).line, c.line);
    EXPECT_EQ(std::get<DotError>(result).message, c.message);
  }
}

TEST(Mealy, ReadsLabelsWithALineBreakBetweenInputsAndOutputs) {
  // A line break acts as one separator: "A /" followed by "B" gives two outputs with no empty one
  // between them, and a blank line adds nothing. A '|' at the end of a line or the start of the
  // next carries the input list on, so in "x |", "y", "| z", "A" only the last line is output.
  // Without a line break neither list form applies, and "a | b / c / d" is the one input "a | b"
  // with the one output "c / d".
  const struct {
    const char* what;
    std::string label;
    std::vector<std::string> steps;
  } cases[] = {
      {"one input, no response", "<ClientKeyExchange<br />Empty>", {"a -ClientKeyExchange-> b:"}},
      {"outputs joined by ' / '",
       "<ClientHelloRSA<br />ServerHello / Certificate / ServerHelloDone>",
       {"a -ClientHelloRSA-> b: ServerHello Certificate ServerHelloDone"}},
      {"inputs joined by ' | ', blanks and parentheses in a symbol",
       "<EmptyCertificate | ChangeCipherSpec<br/>Alert Fatal (Unexpected message) / "
       "ConnectionClosed>",
       {"a -EmptyCertificate-> b: Alert Fatal (Unexpected message) ConnectionClosed",
        "a -ChangeCipherSpec-> b: Alert Fatal (Unexpected message) ConnectionClosed"}},
      {"<BR>, blanks around the break", "< x  <BR>  y >", {"a -x-> b: y"}},
      {"'|' and '/' without blanks belong to the symbol",
       "<BTLE|DATA<br/>TLS/1.2 / L2|CAP>",
       {"a -BTLE|DATA-> b: TLS/1.2 L2|CAP"}},
      {"an empty output line", "<x<br/>>", {"a -x-> b:"}},
      {"each further line is one more output",
       "<x<br/>A<br/><br/>B / C<br/>D>",
       {"a -x-> b: A B C D"}},
      {"a '/' at a line's end or start joins the lines",
       "<x<br/>A /<br/>B<br/>/ C>",
       {"a -x-> b: A B C"}},
      {"an input list goes on after a '|'",
       "<x |<br/>y<br/>| z<br/>A>",
       {"a -x-> b: A", "a -y-> b: A", "a -z-> b: A"}},
      {"'&' and 'no response' as in any label", "<x<br/>A & B / none / C>", {"a -x-> b: A B C"}},
      {"entities", "<x&lt;1&gt;<br/>A&gt;B / &#67;>", {"a -x<1>-> b: A>B C"}},
      {"an input listed twice is one step", "<x | x<br/>A>", {"a -x-> b: A"}},
      {"without a line break, the first '/' splits as ever",
       "<a | b / c / d>",
       {"a -a | b-> b: c / d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The label goes in without quotes because each row brings its own angle brackets. One edge
    // yields all the expected steps, so several steps in a row come from its input list.
    auto result = mealy("digraph { a -> b [label=" + c.label + "] }");
    ASSERT_TRUE(std::holds_alternative<MealyMachine>(result)) << std::get<DotError>(result).message;
    EXPECT_EQ(steps_of(std::get<MealyMachine>(result)), c.steps);
  }
}

TEST(Mealy, RefusesLineBreakLabelsThatReadMoreThanOneWay) {
  // The quoted labels are not the raw text: runs of blanks are reduced to one, as in 'a | |
  // b<br/>x'. In "a |<br/>b" the open '|' draws b into the inputs and no output line is left,
  // unlike "x<br/>" in the table above, whose output line exists and is empty. The last row quotes
  // just the output, since the fault lies in splitting at '&'.
  const struct {
    const char* what;
    std::string label;
    std::string message;
  } cases[] = {
      {"a '/' before the break", "<a / x<br/>b / y>",
       "label 'a / x<br/>b / y' has a '/' before its line break: is 'a / x' one input, or an "
       "input and its output?"},
      {"no input", "<<br/>x>", "label '<br/>x' has no input"},
      {"an empty input in the list", "<a |  | b<br/>x>",
       "label 'a | | b<br/>x' has an empty input in its list"},
      {"a '|' with a blank on one side", "<a |b<br/>x>",
       "label 'a |b<br/>x': the '|' in 'a |b' has a blank on one side only: ' | ' separates "
       "inputs, a '|' without blanks belongs to the symbol"},
      {"a '/' with a blank on one side", "<a<br/>x/ y>",
       "label 'a<br/>x/ y': the '/' in 'x/ y' has a blank on one side only: ' / ' separates "
       "outputs, a '/' without blanks belongs to the symbol"},
      {"an empty output between ' / '", "<a<br/>x / / y>",
       "label 'a<br/>x / / y' has an empty output between its ' / '"},
      {"' | ' among the outputs", "<a<br/>x | y>",
       "label 'a<br/>x | y': ' | ' lists inputs, yet 'x | y' holds one among the outputs"},
      {"the input list takes every line", "<a |<br/>b>",
       "label 'a |<br/>b' has no line for the output after its inputs"},
      {"an empty output between separators", "<a<br/>x & & y>",
       "the output 'x & & y' has an empty part between separators"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = mealy("digraph {\n a -> b [label=" + c.label + "] }");
    ASSERT_TRUE(std::holds_alternative<DotError>(result));
    // The edge stands on the second line in each row, so a line number that was merely left at the
    // start of the text would fail.
    EXPECT_EQ(std::get<DotError>(result).line, 2u);
    EXPECT_EQ(std::get<DotError>(result).message, c.message);
  }
}

TEST(Mealy, AStepOfAnInputListMeetsTheOtherSteps) {
  // The list yields steps for x and y; the second edge repeats the one for y exactly, which leaves
  // two steps instead of three.
  auto same = mealy("digraph { a -> b [label=<x | y<br/>A>]; a -> b [label=\"y/A\"] }");
  ASSERT_TRUE(std::holds_alternative<MealyMachine>(same));
  EXPECT_EQ(std::get<MealyMachine>(same).steps.size(), 2u) << "a step written twice is one step";
  auto other = mealy("digraph { a -> b [label=<x | y<br/>A>]\n a -> a [label=\"y/A\"] }");
  ASSERT_TRUE(std::holds_alternative<DotError>(other));
  EXPECT_EQ(std::get<DotError>(other).message,
            "state 'a' has two steps for the input 'y': to 'b' with output 'A' (line 1) and to 'a' "
            "with output 'A'");
}

TEST(Mealy, SplitsOutputsAtEverySeparator) {
  MealyOptions options;
  options.output_separators = {"&", "__"};
  // Both separators act on the same text, giving "a", "b", "c" and "none". Blanks are dropped
  // before the quiet comparison, so "none " with its trailing blank is still left out.
  auto outputs = split_outputs(" a & b__c&none ", options);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(outputs));
  EXPECT_EQ(std::get<std::vector<std::string>>(outputs), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace

// The layout the report maps coverage with is the numbering mealy_to_lts
// gives: each step's transitions run from its source through its own states
// to its target, for steps with no output, one, several, and a step written
// twice (kept once).
TEST(MealyLtsLayout, IsTheNumberingOfTheTransitionSystem) {
  // In the second graph the steps have three, no and one output, and the repeated q step is
  // dropped. With two machine states its transitions start at 0, 4 and 5 with 7 in total, and its
  // own states start at 2, 5 and 5 with 6 in total.
  const std::vector<std::string> graphs = {
      "digraph { a -> b [label=\"x/y\"]; b -> a [label=\"x/\"] }",
      "digraph { a -> b [label=\"x/y & z & w\"]; b -> b [label=\"q/none\"];"
      " b -> a [label=\"x/k\"]; b -> b [label=\"q/ NONE\"] }",
      "digraph { s0 -> s1 [label=<In1<br />Out1 / Out2>]; s1 -> s0 [label=\"i/o\"];"
      " s1 -> s1 [label=\"j/\"] }",
  };
  for (const std::string& text : graphs) {
    SCOPED_TRACE(text);
    auto read = mealy(text);
    ASSERT_TRUE(std::holds_alternative<MealyMachine>(read)) << std::get<DotError>(read).message;
    const MealyMachine& machine = std::get<MealyMachine>(read);
    std::vector<std::string> labels;
    // This interner accepts every label and numbers it by the count of calls, starting at 0. The
    // numbers are not compared below, as the test is about the places of transitions and states.
    auto lts = mealy_to_lts(machine, [&labels](std::string_view label, std::string&) {
      labels.emplace_back(label);
      return std::optional<uint32_t>(static_cast<uint32_t>(labels.size() - 1));
    });
    ASSERT_TRUE(std::holds_alternative<AutFile>(lts));
    const AutFile& file = std::get<AutFile>(lts);
    const MealyLtsLayout layout = mealy_lts_layout(machine);
    // This must stop the test on failure, because the loop below reads entry i + 1 for the last
    // step too.
    ASSERT_EQ(layout.first_transition.size(), machine.steps.size() + 1);
    // The closing entries must match what the conversion really produced: all its transitions, and
    // all its states including the machine's own.
    EXPECT_EQ(layout.first_transition.back(), file.transitions.size());
    EXPECT_EQ(layout.first_between.back(), file.header.state_count);
    for (std::size_t i = 0; i < machine.steps.size(); ++i) {
      const MealyStep& step = machine.steps[i];
      // These two follow the path through the step: the state the next transition must leave, and
      // the state of the step's own that it must enter unless it is the last.
      uint32_t state = step.source, between = layout.first_between[i];
      for (uint32_t t = layout.first_transition[i]; t < layout.first_transition[i + 1]; ++t) {
        EXPECT_EQ(layout.step_of(t), i);
        // A quiet step has a single transition, which is first and last at once and must go
        // straight to the target.
        const bool last = t + 1 == layout.first_transition[i + 1];
        EXPECT_EQ(file.transitions[t].source, state) << "transition " << t;
        EXPECT_EQ(file.transitions[t].target, last ? step.target : between) << "transition " << t;
        // The state just entered becomes the next source. The counter also advances after the last
        // transition, which enters the target and uses no state between.
        state = between++;
      }
      // That extra advance is the added 1. A step with three outputs starting at 2 owns states 2,
      // 3 and 4 and advances four times, to 6, while the next step's states begin at 5.
      EXPECT_EQ(between, layout.first_between[i + 1] + 1);  // one past the last state
    }
    // The total is the first number past the last transition, so it must give the step count and
    // not the last step.
    EXPECT_EQ(layout.step_of(layout.first_transition.back()), machine.steps.size());
  }
}
