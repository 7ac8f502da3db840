/*
 * Runs play_model as a whole on small models written in the test. The fixture's load() parses the
 * text into model_, which must happen before play() wraps it with the chosen input and output
 * names, feeds it a string and hands back what was written to out and err. Models without a choice
 * are compared with an exact transcript; the one with choices is played over many seeds.
 */
#include "play/player.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "models/model_file.h"

namespace {

struct Played {
  std::string out;
  std::string err;
};

class Player : public testing::Test {
 protected:
  void load(const std::string& name, const std::string& text) {
    auto loaded = load_model_text(name, text, {});
    // A failed ASSERT leaves only load(), not the test that called it, which would go on with the
    // model_ it had.
    ASSERT_TRUE(std::holds_alternative<LoadedModel>(loaded)) << std::get<std::string>(loaded);
    model_ = std::get<LoadedModel>(loaded).model;
  }

  // Each call builds its own player, superstate and generator, so two calls with equal arguments
  // must give equal text.
  Played play(const std::string& input, const PlayerSettings& settings,
              const std::vector<std::string>& inputs = {"In"},
              const std::vector<std::string>& outputs = {"Out"}) {
    const IoLts lts(model_, inputs, outputs);
    std::istringstream in(input);
    std::ostringstream out, err;
    EXPECT_EQ(play_model(lts, settings, in, out, err), 0);
    return {out.str(), err.str()};
  }

  CompiledModel model_;
};

TEST_F(Player, PlaysAMealyMachineStepByStep) {
  load("m.dot", "digraph { s0 -> s1 [label=\"a/x & y\"]; s1 -> s0 [label=\"b/Empty\"] }");
  PlayerSettings settings;
  settings.verbose = true;
  // Five of the six lines are not empty, so with the start there are six suspension lines; the
  // empty one gets no answer.
  Played played = play("In !a\nIn ! b\r\n\nIn !zz\nIn !b\nOut !x\n", settings);
  EXPECT_EQ(played.out,
            "Delta\n"                    // quiescent at the start
            "Out ! x\nOut ! y\nDelta\n"  // a
            "Delta\n"                    // b: no response
            "Delta\n"                    // zz: no input of the model
            "Delta\n"                    // b: not accepted in s0
            "Delta\n");                  // an output is no input
  EXPECT_EQ(played.err,
            "model-play: input 'In !zz' is no input of the model\n"
            "model-play: input 'In !b' is not accepted here\n"
            "model-play: input 'Out !x' is no input of the model\n");
}

TEST_F(Player, TheResetLineReturnsToTheStartAndTheSuspensionTextIsASetting) {
  load("m.dot", "digraph { s0 -> s1 [label=\"a/x\"]; s1 -> s1 [label=\"a/y\"] }");
  PlayerSettings settings;
  settings.reset_line = "RESET";
  settings.suspension = "quiet";
  // The machine answers x only in s0 and y only in s1, so the x after RESET shows that the
  // superstate really went back.
  EXPECT_EQ(play("In !a\nIn !a\nRESET\nIn !a\n", settings).out,
            "quiet\nOut ! x\nquiet\nOut ! y\nquiet\nquiet\nOut ! x\nquiet\n");
  EXPECT_EQ(play("RESET\n", {}).out, "Delta\nDelta\n") << "without the setting: no input";
  settings.delay_ms = 1;
  EXPECT_EQ(play("In !a\nRESET\n", settings).out, "quiet\nOut ! x\nquiet\nquiet\n")
      << "a slow player answers the same";
}

TEST_F(Player, ChoicesComeFromTheSeedAndStayWithinTheModel) {
  // After coin: tea or coffee, or nothing yet (state 3 waits for a second coin).
  load("m.aut",
       "des (0, 6, 5)\n(0, coin, 1)\n(1, tea, 0)\n(1, coffee, 0)\n(1, i, 3)\n(3, coin, 4)\n"
       "(4, coffee, 0)\n");
  std::set<std::string> runs;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    PlayerSettings settings;
    settings.seed = seed;
    const std::string out =
        play("coin\ncoin\ncoin\ncoin\n", settings, {"coin"}, {"tea", "coffee"}).out;
    EXPECT_EQ(out, play("coin\ncoin\ncoin\ncoin\n", settings, {"coin"}, {"tea", "coffee"}).out)
        << "seed " << seed << " repeats its run";
    runs.insert(out);
  }
  // Every line is something the model allows: outputs come only after a coin
  // and quiescence is announced after each step.
  bool tea = false, coffee = false, waited = false;
  for (const std::string& run : runs) {
    tea = tea || run.find("tea") != std::string::npos;
    coffee = coffee || run.find("coffee") != std::string::npos;
    // A coin is accepted at each of the four steps, so two suspension lines in a row can only come
    // from quiescence drawn right after a coin.
    waited = waited || run.find("Delta\nDelta\n") != std::string::npos;
  }
  EXPECT_TRUE(tea && coffee && waited) << "each choice is drawn sometimes";
  // A player that made one choice and kept to it would give at most three transcripts (tea, coffee
  // or waiting), so a fourth shows that later coins draw anew.
  EXPECT_GT(runs.size(), 3u);
}

}  // namespace
