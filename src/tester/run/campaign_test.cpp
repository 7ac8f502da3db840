/*
 * Tests model_depth on small hand-made graphs, and Campaign::run_inputs against a scripted primer
 * and a fake implementation. The graph cases need no links: each compares one number. The run
 * tests first script primer's commands and answers in order, then run two input sequences on the
 * same Campaign, so the second run shows what the first leaves behind. The fixture's factory
 * rebuilds the implementation and counts its starts, which tells a fresh start from a reused one.
 */
#include "tester/run/campaign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tester/link/fake_links.h"

namespace tester {
namespace {

const std::string kCheckQuiescence = "C_OUTPUT\tchannel=out\tsuspension=1";
const std::string kQuiescenceOk = "A_OUTPUT_OK\tevent=Delta\tchannel=out\tsuspension=1";

std::vector<std::string> state(int id) {
  return {"A_STATEID super=" + std::to_string(id) + "\tinit=0\ttrans="};
}

CoveredTransition step(std::int64_t source, std::int64_t target, bool internal = false) {
  CoveredTransition transition;
  transition.source = source;
  transition.target = target;
  transition.kind = internal ? "internal" : "input";
  return transition;
}

// A model's graph: its state ids, how often each was covered, its transitions.
CoverageDetail graph(const std::vector<std::int64_t>& ids, const std::vector<std::int64_t>& counts,
                     std::vector<CoveredTransition> transitions) {
  CoverageDetail detail;
  // The two lists are read side by side, so counts needs at least as many entries as ids. A count
  // above zero marks a state covered at the start, from which depth is measured.
  for (std::size_t i = 0; i < ids.size(); ++i) detail.states.push_back({ids[i], counts[i]});
  detail.transitions = std::move(transitions);
  return detail;
}

// The expected depth is the greatest of the shortest distances, internal steps not counted. In the
// short cut case state 2 is two steps away through 1 but one directly, so the depth is 1. With
// states 0 and 1 both covered, state 2 is one step away and 3 is two. State 7 has only outgoing
// transitions, so it adds nothing.
TEST(ModelDepth, CountsVisibleStepsFromTheStatesCoveredAtStart) {
  const struct {
    const char* name;
    CoverageDetail detail;
    std::int64_t depth;
  } cases[] = {
      {"nothing", {}, 0},
      {"chain", graph({0, 1, 2, 3}, {1, 0, 0, 0}, {step(0, 1), step(1, 2), step(2, 3)}), 3},
      {"internal steps cost nothing",
       graph({0, 1, 2, 3}, {1, 0, 0, 0}, {step(0, 1, true), step(1, 2), step(2, 3, true)}), 1},
      {"a short cut wins", graph({0, 1, 2}, {1, 0, 0}, {step(0, 1), step(1, 2), step(0, 2)}), 1},
      {"the initial superstate holds two states",
       graph({0, 1, 2, 3}, {1, 1, 0, 0}, {step(0, 2), step(2, 3), step(1, 2)}), 2},
      {"states out of reach count not",
       graph({0, 1, 7}, {1, 0, 0}, {step(0, 1), step(7, 0), step(7, 1)}), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(model_depth(c.detail), c.depth) << c.name;
}

class RunInputs : public ::testing::Test {
 protected:
  RunInputs() { settings.steps = 10; }

  Campaign campaign() {
    return Campaign(settings, client,
                    [this]() -> LineLink& {
                      // Assigning to the one fixture member wipes whatever an earlier run received
                      // or left waiting, and the reference returned stays valid as long as the
                      // fixture lives.
                      ++starts;
                      implementation = FakeImplementation();
                      implementation.waiting = {"Delta"};
                      implementation.reactions = {{"LIQ", "Delta"}};
                      return implementation;
                    },
                    {});
  }

  RunSettings settings;
  // primer must stay declared before client: members are initialised in declaration order, and
  // client is built on primer.
  ScriptedPrimer primer;
  FakeImplementation implementation;
  PrimerClient client{primer, [](const std::string&) {}};
  int starts = 0;
};

TEST_F(RunInputs, WatchesUntilQuiescenceAroundEachInputAndStopsAtOneNotAllowed) {
  primer.on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_STATEID", state(0))  // before the input
      .on("C_INPUT\tevent=SHIL", {"A_INPUT_OK\tevent=SHIL\tchannel=in"})
      .on("C_STATEID", state(1))
      .on("C_OUTPUT\tevent=LIQ", {"A_OUTPUT_OK\tevent=LIQ\tchannel=out\tsuspension=0"})
      .on("C_STATEID", state(2))
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(2))
      // The second candidate: a fresh start, then an input not allowed.
      .on("C_RESET", {"A_RESET"})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_STATEID", state(0))
      .on("C_INPUT\tevent=LIQ", {"A_INPUT_ERROR"});
  Campaign runs = campaign();
  const InputsOutcome first = runs.run_inputs({"SHIL"});
  EXPECT_TRUE(first.applicable);
  EXPECT_TRUE(first.outcome.passed);
  // supers holds the superstate before each input given. SHIL was given in superstate 0; 1 and 2
  // were reached after it and so are not listed.
  EXPECT_EQ(first.supers, (std::vector<std::int64_t>{0}));
  // The four steps are the quiescence at the start, the input SHIL, the output LIQ and the closing
  // quiescence.
  ASSERT_EQ(first.outcome.trace.size(), 4u);
  EXPECT_EQ(first.outcome.trace[0].step, 1);
  EXPECT_EQ(first.outcome.trace[2].event, "LIQ");
  EXPECT_EQ(first.outcome.trace[3].kind, StepKind::Quiescence);

  // primer refuses LIQ, so the run ends before SHIL is tried: no superstate is recorded, the trace
  // holds just the opening quiescence, and nothing reaches the implementation.
  const InputsOutcome second = runs.run_inputs({"LIQ", "SHIL"});
  EXPECT_FALSE(second.applicable);
  EXPECT_TRUE(second.supers.empty());
  EXPECT_EQ(second.outcome.trace.size(), 1u);
  EXPECT_TRUE(implementation.received.empty());
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(primer.finished());
}

// Each candidate of shrinking starts from a fresh implementation, reset line
// or not: a line the last run left unread (here "LIQ") is never judged in the next.
TEST_F(RunInputs, EveryRunStartsAFreshImplementationEvenWithAResetLine) {
  settings.reset_line = "RESET";
  primer.on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0))
      .on("C_RESET", {"A_RESET"})
      .on(kCheckQuiescence, {kQuiescenceOk})
      .on("C_STATEID", state(0));
  Campaign runs = campaign();
  EXPECT_TRUE(runs.run_inputs({}).outcome.passed);
  // Added between the runs, this line plays the unread output. If the implementation were reused,
  // LIQ would be read where the script expects quiescence.
  implementation.waiting.push_back("LIQ");
  const InputsOutcome again = runs.run_inputs({});
  EXPECT_TRUE(again.outcome.passed) << again.outcome.failure;
  // Not even the reset line was sent to the second implementation.
  EXPECT_TRUE(implementation.received.empty());
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(primer.finished());
}

}  // namespace
}  // namespace tester
