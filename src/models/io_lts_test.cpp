/*
 * Builds a small model from its text form and checks events, superstates and quiescence against
 * values worked out by hand from the diagram above kModel. The first test walks from the initial
 * superstate through a and then x; the second covers a gate that is in both lists.
 */
#include "models/io_lts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/model_file.h"

namespace {

// A load error is recorded as a test failure first; std::get then throws, so no test goes on
// without a model.
CompiledModel model_of(const std::string& text) {
  auto loaded = load_model_text("m.aut", text, {});
  if (auto* error = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *error;
  return std::get<LoadedModel>(loaded).model;
}

// 0 -a-> 1 -x-> 3 -z-> 5 -X-> 0, and 0 -i-> 2 -a-> 4 -y-> 0: inputs a, outputs
// x (also written X) and y, z on no declared gate.
const char* const kModel =
    "des (0, 7, 6)\n(0, a, 1)\n(0, i, 2)\n(1, x, 3)\n(2, a, 4)\n(4, y, 0)\n(3, z, 5)\n(5, X, 0)\n";

TEST(IoLts, SuperstatesQuiescenceAndEvents) {
  const CompiledModel model = model_of(kModel);
  const IoLts lts(model, {"A"}, {"x", "y"});
  const uint32_t a = *lts.find_event("a");
  const uint32_t x = *lts.find_event("x");
  const uint32_t y = *lts.find_event("Y");
  EXPECT_EQ(lts.find_event("X"), x) << "letter case does not matter";
  EXPECT_FALSE(lts.find_event("b"));
  EXPECT_FALSE(lts.find_event("!"));
  // Six visible transitions give four events: a occurs twice, and x and X are one.
  EXPECT_EQ(lts.event_count(), 4u);
  EXPECT_EQ(lts.kind_of_event(a), IoLts::Kind::input);
  EXPECT_EQ(lts.kind_of_event(x), IoLts::Kind::output);
  EXPECT_EQ(lts.kind_of_event(*lts.find_event("z")), IoLts::Kind::other);
  EXPECT_EQ(lts.event_text(x), "x");

  const IoLts::States start = lts.initial();
  // State 0 reaches 2 by its internal step, which also keeps 0 itself from being quiescent.
  EXPECT_EQ(start, (IoLts::States{0, 2}));
  EXPECT_TRUE(lts.may_be_quiescent(start)) << "state 2 waits for its input";
  EXPECT_EQ(lts.after_quiescence(start), (IoLts::States{2}));
  EXPECT_EQ(lts.inputs(start), (std::vector<uint32_t>{a}));
  EXPECT_TRUE(lts.outputs(start).empty());

  const IoLts::States after_a = lts.after(start, a);
  // On a, 0 goes to 1 and 2 goes to 4. Both have an output, so neither is quiescent.
  EXPECT_EQ(after_a, (IoLts::States{1, 4}));
  EXPECT_EQ(lts.outputs(after_a), (std::vector<uint32_t>{x, y}));
  EXPECT_FALSE(lts.may_be_quiescent(after_a));
  EXPECT_TRUE(lts.after(after_a, a).empty());

  const IoLts::States after_x = lts.after(after_a, x);
  EXPECT_EQ(after_x, (IoLts::States{3}));
  EXPECT_TRUE(lts.may_be_quiescent(after_x)) << "an event on an undeclared gate is no output";
  // 5 returns to 0 on X, and the closure adds 2 again.
  EXPECT_EQ(lts.after({5}, x), start);
}

TEST(IoLts, AGateInBothListsIsAnOutput) {
  const CompiledModel model = model_of(kModel);
  const IoLts lts(model, {"a", "x"}, {"x"});
  EXPECT_EQ(lts.kind_of_event(*lts.find_event("x")), IoLts::Kind::output);
}

}  // namespace
