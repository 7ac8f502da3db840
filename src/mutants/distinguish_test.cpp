/*
 * Loads small models from text, compares each with a mutant and checks the verdict, the number of
 * inputs and the trace. The Mealy machines are DOT rings built by ring, and the LTS cases use the
 * Aldebaran format. Both go through compare, which gives the two models the same gates, as the
 * search requires.
 */
#include "mutants/distinguish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/model_file.h"

namespace {

CompiledModel load(const std::string& name, const std::string& text) {
  auto loaded = load_model_text(name, text, {});
  // A load error is recorded with its reason; std::get then throws, so the test does not go on
  // without a model.
  if (auto* error = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *error;
  return std::get<LoadedModel>(loaded).model;
}

// A ring of three states; the third step's output differs in the mutants.
std::string ring(const std::string& last, const std::string& last_target = "s0") {
  // Input a goes round the ring with outputs x, y and the given last one, while b loops in each
  // state with the output "Empty".
  return "digraph { s0 -> s1 [label=\"a/x\"]; s1 -> s2 [label=\"a/y\"]; s2 -> " + last_target +
         " [label=\"a/" + last +
         "\"]; s0 -> s0 [label=\"b/Empty\"]; s1 -> s1 [label=\"b/Empty\"]; "
         "s2 -> s2 [label=\"b/Empty\"] }";
}

Distinction compare(const std::string& model_text, const std::string& mutant_text,
                    const std::string& name = "m.dot", std::vector<std::string> inputs = {"In"},
                    std::vector<std::string> outputs = {"Out"}) {
  const CompiledModel model = load(name, model_text);
  const CompiledModel mutant = load(name, mutant_text);
  const IoLts a(model, inputs, outputs);
  const IoLts b(mutant, inputs, outputs);
  return distinguish(a, b);
}

TEST(Distinguish, FindsTheFewestInputsThatShowAMutant) {
  const struct {
    const char* what;
    std::string mutant;
    Distinction::Verdict verdict;
    std::size_t inputs;
  } cases[] = {
      {"the same machine", ring("z"), Distinction::Verdict::equivalent, 0},
      {"another output at the third step", ring("x"), Distinction::Verdict::told_apart, 3},
      {"no output at the third step", ring("Empty"), Distinction::Verdict::told_apart, 3},
      {"another target, to a state that differs", ring("z", "s1"), Distinction::Verdict::told_apart,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A changed third output shows after 3 inputs. With the third step led to s1 the first three
    // outputs agree, and only the fourth a tells them apart: the model answers x, the mutant y. So
    // that case needs 4.
    const Distinction d = compare(ring("z"), c.mutant);
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_EQ(d.inputs, c.inputs);
  }
}

TEST(Distinguish, TheTraceEndsWithWhatTheModelDoesNotAllow) {
  const Distinction d = compare(ring("z"), ring("Empty"));
  // The model must answer z after the third a, while the mutant stays silent, so the forbidden
  // observation is quiescence itself.
  EXPECT_EQ(d.trace, (std::vector<std::string>{"In ! a", "Out ! x", "In ! a", "Out ! y", "In ! a",
                                               "quiescence"}));
}

TEST(Distinguish, ATargetToAnEquivalentStateIsEquivalent) {
  // s1 and s2 behave alike: pointing at either changes nothing a test can see.
  const std::string model =
      "digraph { s0 -> s1 [label=\"a/x\"]; s1 -> s2 [label=\"a/x\"]; s2 -> s1 [label=\"a/x\"] }";
  const std::string mutant =
      "digraph { s0 -> s2 [label=\"a/x\"]; s1 -> s2 [label=\"a/x\"]; s2 -> s1 [label=\"a/x\"] }";
  // After the first a the model is in s1 and the mutant in s2, and then they swap at each step.
  // Both answer x each time, so the pairs repeat and the search runs out.
  EXPECT_EQ(compare(model, mutant).verdict, Distinction::Verdict::equivalent);
}

TEST(Distinguish, AnLtsMutantThatDropsAChoiceConforms) {
  // The model may answer tea or coffee; a mutant that always answers tea is
  // one of its implementations, one that may answer water is not.
  const std::string model = "des (0, 3, 2)\n(0, coin, 1)\n(1, tea, 0)\n(1, coffee, 0)\n";
  // The tea line is written twice to keep the three transitions that the header announces.
  const std::string tea_only = "des (0, 3, 2)\n(0, coin, 1)\n(1, tea, 0)\n(1, tea, 0)\n";
  const std::string water = "des (0, 3, 2)\n(0, coin, 1)\n(1, tea, 0)\n(1, water, 0)\n";
  // The gate list names all three drinks, so both models are read with the same gates, although
  // neither uses them all.
  EXPECT_EQ(compare(model, tea_only, "m.aut", {"coin"}, {"tea", "coffee", "water"}).verdict,
            Distinction::Verdict::equivalent);
  const Distinction d = compare(model, water, "m.aut", {"coin"}, {"tea", "coffee", "water"});
  EXPECT_EQ(d.verdict, Distinction::Verdict::told_apart);
  EXPECT_EQ(d.inputs, 1u);
}

TEST(Distinguish, GivesUpBeyondItsLimit) {
  const CompiledModel model = load("m.dot", ring("z"));
  const CompiledModel mutant = load("m.dot", ring("x"));
  // The difference lies behind three inputs, a path of more than two nodes, so the search stops
  // before it gets there.
  EXPECT_EQ(distinguish(IoLts(model, {"In"}, {"Out"}), IoLts(mutant, {"In"}, {"Out"}), 2).verdict,
            Distinction::Verdict::unknown);
}

}  // namespace
