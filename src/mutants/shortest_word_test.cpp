/*
 * Checks the shortest word on two machines that differ in a single answer, first in memory and
 * then through files, and checks the ratio with plain numbers.
 */
#include "mutants/shortest_word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The model is copied out, so it does not depend on the local load result.
CompiledModel load(const std::string& text) {
  auto loaded = load_model_text("m.dot", text, {});
  if (auto* error = std::get_if<std::string>(&loaded)) ADD_FAILURE() << *error;
  return std::get<LoadedModel>(loaded).model;
}

// Two ways to s3, where c answers u: a b b a c (the first ones the mutant
// agrees on) and b a c. The mutant answers v there.
std::string two_ways(const std::string& answer) {
  // In the other three states c answers z in both machines, so asking it before s3 shows no
  // difference.
  return "digraph { s0 -> s1 [label=\"a/x\"]; s1 -> s0 [label=\"b/y\"]; s0 -> s2 "
         "[label=\"b/y\"]; s2 -> s3 [label=\"a/x\"]; s3 -> s0 [label=\"c/" +
         answer +
         "\"]; s0 -> s0 [label=\"c/z\"]; s1 -> s1 [label=\"c/z\"]; s2 -> s2 "
         "[label=\"c/z\"] }";
}

TEST(ShortestWord, IsTheInputsOfTheShortestTraceThatShowsTheMutant) {
  const CompiledModel model = load(two_ways("u"));
  const CompiledModel mutant = load(two_ways("v"));
  const ShortestWord word =
      shortest_distinguishing_word(IoLts(model, {"In"}, {"Out"}), IoLts(mutant, {"In"}, {"Out"}));
  EXPECT_EQ(word.verdict, Distinction::Verdict::told_apart);
  // The route s0, s2, s3 needs b and a, and c then reveals u against v: three inputs, where the
  // way through s1 takes five.
  EXPECT_EQ(word.inputs, (std::vector<std::string>{"In ! b", "In ! a", "In ! c"}));

  const ShortestWord same =
      shortest_distinguishing_word(IoLts(model, {"In"}, {"Out"}), IoLts(model, {"In"}, {"Out"}));
  EXPECT_EQ(same.verdict, Distinction::Verdict::equivalent);
  EXPECT_TRUE(same.inputs.empty());
}

TEST(ShortestWord, ReadsTheTwoFilesOrSaysWhichItCannotRead) {
  const std::filesystem::path dir = testing::TempDir();
  const std::string model = (dir / "shortest_word_model.dot").string();
  const std::string mutant = (dir / "shortest_word_mutant.dot").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is read.
  std::ofstream(model) << two_ways("u");
  std::ofstream(mutant) << two_ways("v");
  auto word = shortest_distinguishing_word(model, mutant, {}, {"In"}, {"Out"});
  // The message is evaluated only on failure, when the variant does hold a string.
  ASSERT_TRUE(std::holds_alternative<ShortestWord>(word)) << std::get<std::string>(word);
  EXPECT_EQ(std::get<ShortestWord>(word).inputs.size(), 3u);

  const std::string missing = (dir / "no_such_model.dot").string();
  // The first file is readable here, so the error has to name the second.
  auto error = shortest_distinguishing_word(model, missing, {}, {"In"}, {"Out"});
  ASSERT_TRUE(std::holds_alternative<std::string>(error));
  EXPECT_NE(std::get<std::string>(error).find(missing), std::string::npos);
}

TEST(ShortestWord, Ratio) {
  EXPECT_DOUBLE_EQ(shortest_word_ratio(90, 3), 30.0);
  EXPECT_DOUBLE_EQ(shortest_word_ratio(3, 3), 1.0);
  EXPECT_DOUBLE_EQ(shortest_word_ratio(0, 0), 1.0);
  // Inputs were reported although none were needed, which no finite ratio expresses.
  EXPECT_TRUE(std::isinf(shortest_word_ratio(2, 0)));
}

}  // namespace
