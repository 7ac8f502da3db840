/*
 * Compares load_model_file_apart with load_model_file on the same file, checks that a load error
 * arrives unchanged, and checks that names met in the child stay unknown here. Each test writes
 * its model into a temporary directory that the fixture creates and removes.
 */
#include "models/load_apart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "terms/terms.h"

namespace {

class LoadApart : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "load_apart.XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the real directory name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // its path is handed out.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }

  std::filesystem::path dir_;
};

TEST_F(LoadApart, GivesTheModelThatIsReadInProcess) {
  ModelFileOptions options;
  ASSERT_FALSE(apply_model_file_option(options, "hide", "nowhere"));
  const std::string path =
      file("m.dot", "digraph { a -> b [label=\"x/y & z\"]; b -> a [label=\"w/Empty\"] }");
  auto apart = load_model_file_apart(path, options);
  auto here = load_model_file(path, options);
  ASSERT_TRUE(std::holds_alternative<LoadedModel>(apart)) << std::get<std::string>(apart);
  const LoadedModel& a = std::get<LoadedModel>(apart);
  const LoadedModel& b = std::get<LoadedModel>(here);
  EXPECT_EQ(a.format, ModelFormat::dot);
  EXPECT_EQ(a.warnings, b.warnings);
  // Makes sure that the warning lists compared above were not both empty.
  EXPECT_EQ(a.warnings.size(), 1u);
  EXPECT_EQ(a.model.initial_state, b.model.initial_state);
  EXPECT_EQ(a.model.state_count, b.model.state_count);
  EXPECT_EQ(a.model.first_transition, b.model.first_transition);
  ASSERT_EQ(a.model.transitions.size(), b.model.transitions.size());
  for (std::size_t i = 0; i < a.model.transitions.size(); ++i) {
    EXPECT_EQ(a.model.transitions[i].label, b.model.transitions[i].label);
    EXPECT_EQ(a.model.transitions[i].target, b.model.transitions[i].target);
  }
  EXPECT_EQ(a.model.labels, b.model.labels);
}

TEST_F(LoadApart, PassesErrorsOn) {
  const std::string path = file("bad.aut", "des (0, 1, 1)\n");
  auto apart = load_model_file_apart(path, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(apart));
  // The text must be the loader's own line, with no second prefix added by the parent.
  EXPECT_EQ(std::get<std::string>(apart),
            path + ":1: error: the file ends after 0 transitions, but the header declares 1");
}

TEST_F(LoadApart, LeavesNoNameBehind) {
  // The child meets the name first, in capitals; this process meets it later.
  const std::string path = file("m.aut", "des (0, 1, 1)\n(0, \"GATE !SpellingOfTheChild\", 0)\n");
  // The load has to come before mknocasestring: had this process met the name in the child's
  // spelling, it would come back with its capitals.
  ASSERT_TRUE(std::holds_alternative<LoadedModel>(load_model_file_apart(path, {})));
  EXPECT_STREQ(mknocasestring("spellingofthechild")->name, "spellingofthechild");
}

}  // namespace
