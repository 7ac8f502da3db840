#include "tester/run/prefix_inputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tester/link/fake_links.h"

namespace tester {
namespace {

StepRecord step(StepKind kind, const std::string& event,
                Judgement judgement = Judgement::Accepted) {
  StepRecord record;
  record.kind = kind;
  record.event = event;
  record.judgement = judgement;
  return record;
}

const std::string kQuiescence = "C_OUTPUT\tchannel=out\tsuspension=1";
const std::vector<std::string> kQuiescent = {"A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1"};

class PrefixInputsTest : public ::testing::Test {
 protected:
  // Resets primer and walks it along "a" with the x the run observed after it.
  void expect_walk_to_a() {
    primer.on("C_RESET", {"A_RESET"})
        .on(kQuiescence, kQuiescent)
        .on("C_INPUT\tevent=a", {"A_INPUT_OK\tevent=a\tchannel=in"})
        .on("C_OUTPUT\tevent=x", {"A_OUTPUT_OK\tevent=x\tchannel=out\tsuspension=0"})
        .on(kQuiescence, kQuiescent);
  }

  ScriptedPrimer primer;
  PrimerClient client{primer, [](const std::string&) {}};
  PrefixInputs inputs{client, true};
};

TEST_F(PrefixInputsTest, WalksToTheObservedOutputsAndTellsWhereTheModelAloneDecides) {
  // A run: quiescent, a, x, quiescent, b, and a y that failed before quiescence.
  inputs.learn({step(StepKind::Quiescence, "Delta"), step(StepKind::Input, "a"),
                step(StepKind::Output, "x"), step(StepKind::Quiescence, "Delta"),
                step(StepKind::Input, "b"), step(StepKind::Output, "y", Judgement::Rejected)});
  // After a b the run never was quiescent: nothing to ask, and primer is not asked.
  EXPECT_TRUE(inputs.allowed({"a", "b"}).empty());
  EXPECT_TRUE(inputs.allowed({"c"}).empty());
  EXPECT_TRUE(primer.sent.empty());

  // After a: a leaves the outputs to the implementation (x or y), b leads to
  // quiescence alone, through one output z.
  expect_walk_to_a();
  primer
      .on("C_INPUTS", {"A_INPUTS_START", "A_EVENT\tevent=a\tchannel=in",
                       "A_EVENT\tevent=b\tchannel=in", "A_INPUTS_END"})
      .on("C_INPUT\tevent=a", {"A_INPUT_OK\tevent=a\tchannel=in"})
      .on("C_OUTPUTS", {"A_OUTPUTS_START", "A_EVENT\tevent=x\tchannel=out\tsuspension=0",
                        "A_EVENT\tevent=y\tchannel=out\tsuspension=0", "A_OUTPUTS_END"});
  expect_walk_to_a();
  primer.on("C_INPUT\tevent=b", {"A_INPUT_OK\tevent=b\tchannel=in"})
      .on("C_OUTPUTS",
          {"A_OUTPUTS_START", "A_EVENT\tevent=z\tchannel=out\tsuspension=0", "A_OUTPUTS_END"})
      .on("C_OUTPUT\tevent=z", {"A_OUTPUT_OK\tevent=z\tchannel=out\tsuspension=0"})
      .on("C_OUTPUTS",
          {"A_OUTPUTS_START", "A_EVENT\tevent=Delta\tchannel=out\tsuspension=1", "A_OUTPUTS_END"})
      .on(kQuiescence, kQuiescent)
      .on("C_STATEID", {"A_STATEID super=7\tinit=3\ttrans="});
  const std::vector<AllowedInput> after_a = inputs.allowed({"a"});
  ASSERT_EQ(after_a.size(), 2u);
  EXPECT_EQ(after_a[0].input, "a");
  EXPECT_EQ(after_a[0].superstate, std::nullopt);
  EXPECT_EQ(after_a[1].input, "b");
  EXPECT_EQ(after_a[1].superstate, 7);
  EXPECT_EQ(inputs.walks(), 2u);
  EXPECT_TRUE(primer.finished());

  // What the model decided after a b is known now: the walk gives z there.
  expect_walk_to_a();
  primer.on("C_INPUT\tevent=b", {"A_INPUT_OK\tevent=b\tchannel=in"})
      .on("C_OUTPUT\tevent=z", {"A_OUTPUT_OK\tevent=z\tchannel=out\tsuspension=0"})
      .on(kQuiescence, kQuiescent)
      .on("C_INPUTS", {"A_INPUTS_START", "A_INPUTS_END"});
  EXPECT_TRUE(inputs.allowed({"a", "b"}).empty());
  EXPECT_TRUE(primer.finished());
}

TEST_F(PrefixInputsTest, AWalkThatPrimerRefusesAllowsNothing) {
  inputs.learn({step(StepKind::Quiescence, "Delta"), step(StepKind::Input, "a"),
                step(StepKind::Quiescence, "Delta")});
  primer.on("C_RESET", {"A_RESET"})
      .on(kQuiescence, kQuiescent)
      .on("C_INPUT\tevent=a", {"A_INPUT_ERROR"});
  EXPECT_TRUE(inputs.allowed({"a"}).empty());
  EXPECT_TRUE(primer.finished());
}

TEST(PrefixInputsTraces, QuiescenceIsNoStepOfTheModel) {
  // Under traces quiescence is not judged: not given to primer, and where an
  // output may come the implementation may as well be quiescent.
  ScriptedPrimer primer;
  PrimerClient client{primer, [](const std::string&) {}};
  PrefixInputs inputs{client, false};
  inputs.learn({step(StepKind::Quiescence, "Delta", Judgement::Unchecked)});
  primer.on("C_RESET", {"A_RESET"})
      .on("C_INPUTS", {"A_INPUTS_START", "A_EVENT\tevent=a\tchannel=in",
                       "A_EVENT\tevent=b\tchannel=in", "A_INPUTS_END"})
      .on("C_INPUT\tevent=a", {"A_INPUT_OK\tevent=a\tchannel=in"})
      .on("C_OUTPUTS",
          {"A_OUTPUTS_START", "A_EVENT\tevent=x\tchannel=out\tsuspension=0", "A_OUTPUTS_END"})
      .on("C_RESET", {"A_RESET"})
      .on("C_INPUT\tevent=b", {"A_INPUT_OK\tevent=b\tchannel=in"})
      .on("C_OUTPUTS", {"A_OUTPUTS_START", "A_OUTPUTS_END"})
      .on("C_STATEID", {"A_STATEID super=2\tinit=1\ttrans="});
  const std::vector<AllowedInput> allowed = inputs.allowed({});
  ASSERT_EQ(allowed.size(), 2u);
  EXPECT_EQ(allowed[0].superstate, std::nullopt);
  EXPECT_EQ(allowed[1].superstate, 2);
  EXPECT_TRUE(primer.finished());
}

}  // namespace
}  // namespace tester
