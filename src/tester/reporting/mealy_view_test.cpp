// A DOT model's test in the machine's own terms: the steps of the test
// followed through the machine, primer's counts mapped onto its steps, and
// the models that are shown as primer explored them.
#include "tester/reporting/mealy_view.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tester {
namespace {

const std::string kTurnstile = std::string(REPORTING_TESTDATA_DIR) + "/turnstile.dot";

// Builds a new view on each call, so no hits pass from one case to the next.
MealyView turnstile() {
  RunSettings settings;
  settings.model = kTurnstile;
  std::string note;
  std::optional<MealyView> view = MealyView::open(settings, note);
  EXPECT_TRUE(view) << note;
  return *view;
}

using report::Judgement;
using report::StepKind;
// The judgement defaults to Accepted, so a case spells it out only where a step failed.
struct Seen {
  StepKind kind;
  std::string event;
  Judgement judgement = Judgement::Accepted;
};

// Each case plays its runs on a fresh view and then compares the totals, so coverage is seen to
// build up across runs but not across cases. In the last case the first run takes coin and then
// push with its lock output, the second takes the push without output from locked again: three
// steps, and the two states locked and unlocked.
TEST(MealyView, FollowsTheStepsOfEachRunThroughTheMachine) {
  // The spacing and letter case differ between these events on purpose, so that each match also
  // exercises event_key().
  const Seen coin{StepKind::Input, "In !coin"}, push{StepKind::Input, "In ! push"};
  const Seen unlock{StepKind::Output, "Out ! unlock"}, beep{StepKind::Output, "OUT !BEEP"};
  const Seen quiet{StepKind::Quiescence, "Delta"};
  const struct {
    const char* what;
    std::vector<std::vector<Seen>> runs;
    std::int64_t states, steps;
  } cases[] = {
      {"nothing done: the initial state", {{}}, 1, 0},
      {"a step with two outputs, spaced and cased as a log may have them",
       {{coin, unlock, beep}},
       2,
       1},
      {"a step without output, quiescence after it", {{push, quiet, push}}, 1, 1},
      {"a step whose outputs are not all seen is not taken", {{coin, unlock}}, 1, 0},
      {"outputs out of order lose the run", {{coin, beep, unlock, push}}, 1, 0},
      {"a rejected output loses the run",
       {{coin, unlock, {StepKind::Output, "Out !beep", Judgement::Rejected}}},
       1,
       0},
      {"an input the state has no step for loses the run",
       {{{StepKind::Input, "In !kick"}, push}},
       1,
       0},
      {"each run starts in the initial state",
       {{coin, unlock, beep, push, {StepKind::Output, "Out !lock"}}, {push}},
       2,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MealyView view = turnstile();
    for (const std::vector<Seen>& run : c.runs) {
      view.begin_run();
      for (const Seen& seen : run) view.step(seen.kind, seen.event, seen.judgement);
    }
    // The 9 has no tie to the runs: sample() hands the step number through unchanged, and the
    // comparison checks that too.
    const report::CoverageSample sample = view.sample(9);
    EXPECT_EQ(std::make_tuple(sample.step, sample.states, sample.transitions),
              std::make_tuple(std::int64_t{9}, c.states, c.steps));
  }
}

// The turnstile's transition system: locked 0, unlocked 1, jammed 2; coin in
// locked is transitions 0-2 through states 3 and 4, push in locked 3, push in
// unlocked 4-5 through 5, coin in unlocked 6-7 through 6, kick 8.
RecordedModel recorded_turnstile() {
  RecordedModel record;
  // Jammed, state 2, and its transition 8 are left out, as a record may omit what was not reached;
  // model() must then give them zero hits.
  record.states = {{0, 7}, {1, 3}, {3, 3}, {4, 3}, {5, 2}, {6, 0}};
  record.transitions = {{0, 0, 3, 3}, {1, 3, 4, 3}, {2, 4, 1, 3}, {3, 0, 0, 4},
                        {4, 1, 5, 2}, {5, 5, 0, 2}, {6, 1, 6, 1}, {7, 6, 1, 0}};
  return record;
}

// Checks the mapping from the recorded counts to the machine: names, ends, labels and hits.
TEST(MealyView, ShowsTheMachineAsWrittenWithPrimersCounts) {
  const std::optional<report::Model> model = turnstile().model(recorded_turnstile());
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->machine_steps);
  EXPECT_EQ(model->states, 3);
  EXPECT_EQ(model->initial, 0);
  EXPECT_EQ(model->state_names, (std::vector<std::string>{"locked", "unlocked", "jammed"}));
  // Only the three machine states remain. The counts of states 3 to 6, which lie inside steps, do
  // not show up here.
  EXPECT_EQ(model->state_hits, (std::vector<std::int64_t>{7, 3, 0}));
  // Tuples let the whole list be compared at once, order included, which also pins the numbering
  // of the steps.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::int64_t>> steps;
  for (const report::ModelTransition& t : model->transitions)
    steps.emplace_back(t.source, t.target, t.label, t.hits);
  // A step counts as often as its last transition: coin in unlocked gave its
  // input once, never its output.
  EXPECT_EQ(steps, (decltype(steps){{0, 1, "coin / unlock & beep", 3},
                                    {0, 0, "push / Empty", 4},
                                    {1, 0, "push / lock", 2},
                                    {1, 1, "coin / refund", 0},
                                    {2, 0, "kick / Empty", 0}}));
}

// Each case appends one bad entry to a record that fits, so the refusal can come only from that
// entry. Transition ids run from 0 to 8, which puts 9 past the end. Transition 0 must start in 0,
// transition 1 must lead to 4 and transition 2 to 1, and each case breaks one of these.
TEST(MealyView, RefusesCountsOfAnotherTransitionSystem) {
  const struct {
    const char* what;
    RecordedModel::Transition changed;
  } cases[] = {
      {"a transition past the last", {9, 0, 0, 1}},
      {"a step's input from another state", {0, 1, 3, 3}},
      {"an output into another state", {1, 3, 0, 3}},
      {"a step's last transition into another target", {2, 4, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedModel record = recorded_turnstile();
    record.transitions.push_back(c.changed);
    EXPECT_FALSE(turnstile().model(record));
  }
  // The same for states: 7 is the first id past the inner states and must be refused, not ignored.
  RecordedModel record = recorded_turnstile();
  record.states.push_back({7, 1});  // the machine has states 0 to 6
  EXPECT_FALSE(turnstile().model(record));
}

// Tells apart the two ways to get no view: with an empty note when the model is simply not one to
// show as a machine, and with a reason when a DOT model fails to load.
TEST(MealyView, OnlyForADotModelReadAsItWas) {
  const std::string testdata = std::string(TESTDATA_DIR) + "/";
  const struct {
    const char* what;
    std::optional<std::string> model;
    std::optional<std::string> hide;
    bool shown;
    std::string note;  // a part of it
  } cases[] = {
      {"no model file", std::nullopt, std::nullopt, false, ""},
      {"an .aut model", testdata + "mqtt-symbols.aut", std::nullopt, false, ""},
      {"a DOT model", kTurnstile, std::nullopt, true, ""},
      {"hidden gates", kTurnstile, "In", false, ""},
      {"a DOT model no longer there", "/nonexistent/gone.dot", std::nullopt, false,
       "The model /nonexistent/gone.dot cannot be read as the Mealy machine it was"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunSettings settings;
    settings.model = c.model;
    settings.hide = c.hide;
    std::string note;
    EXPECT_EQ(MealyView::open(settings, note).has_value(), c.shown);
    // Compares only the beginning, because the note goes on with the loader's own error text.
    EXPECT_EQ(note.substr(0, c.note.size()), c.note);
    // An empty expected text is a prefix of anything, so the comparison above would pass with any
    // note; this makes sure there is none.
    if (c.note.empty()) {
      EXPECT_EQ(note, "");
    }
  }
}

// Shows that open() passes the output settings on to the loader: the same file gives other outputs
// for the same steps.
TEST(MealyView, ReadsTheMachineWithTheTestsOutputSettings) {
  RunSettings settings;
  settings.model = kTurnstile;
  settings.quiet_outputs = "beep";      // "Empty" is an output then
  settings.output_separators = {"&&"};  // and "unlock & beep" one output
  std::string note;
  std::optional<MealyView> view = MealyView::open(settings, note);
  ASSERT_TRUE(view) << note;
  view->begin_run();
  view->step(StepKind::Input, "In !push", Judgement::Accepted);
  // With "beep" as the quiet output, push waits for Empty. Without the setting this output would
  // lose the run, as push would have been taken at its input.
  view->step(StepKind::Output, "Out !Empty", Judgement::Accepted);
  view->step(StepKind::Input, "In !coin", Judgement::Accepted);
  // A single output completes the coin step, since its label is no longer split at "&". Both steps
  // then count, which gives the 2 below.
  view->step(StepKind::Output, "Out !0x756e6c6f636b20262062656570", Judgement::Accepted);
  EXPECT_EQ(view->sample(4).transitions, 2);
}

}  // namespace
}  // namespace tester
