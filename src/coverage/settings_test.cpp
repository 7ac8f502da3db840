/*
 * Checks read_settings and parse_mode against tables of inputs and expected results. The first
 * table covers how options override the environment and how a value is told from an option. The
 * second covers which letters set which flags.
 */
#include "coverage/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coverage {
namespace {

struct SettingsCase {
  const char* title;
  // Null here, as for env_data_file, means that the variable is unset.
  const char* env_mode;
  const char* env_data_file;
  std::vector<const char*> args;
  std::string mode;
  std::string data_file;
};

TEST(ReadSettings, EnvironmentThenOptions) {
  // In "value after -s is not an option", -s consumes "-d" as the mode, which leaves "x.dat" as an
  // ignored argument and the data file at "env.dat". Empty values still override, so they clear
  // what the environment gave.
  const std::vector<SettingsCase> cases = {
      {"unset environment", nullptr, nullptr, {}, "", ""},
      {"environment only", "CI", "cov.dat", {}, "CI", "cov.dat"},
      {"options override", "CI", "cov.dat", {"-s", "D", "-d", "x.dat"}, "D", "x.dat"},
      {"value taken unchanged", nullptr, nullptr, {"-s", "-d"}, "-d", ""},
      {"value after -s is not an option", "M", "env.dat", {"-s", "-d", "x.dat"}, "-d", "env.dat"},
      {"dash value for -d", nullptr, nullptr, {"-d", "-s"}, "", "-s"},
      {"trailing -s has no effect", "C", "env.dat", {"-d", "x.dat", "-s"}, "C", "x.dat"},
      {"trailing -d has no effect", "C", "env.dat", {"-d"}, "C", "env.dat"},
      {"last one wins", nullptr, nullptr, {"-d", "a", "-s", "I", "-d", "b", "-s", "C"}, "C", "b"},
      {"other arguments ignored",
       nullptr,
       nullptr,
       {"x", "-v", "--", "-d", "f", "-S", "D"},
       "",
       "f"},
      {"empty values", "C", "env.dat", {"-s", "", "-d", ""}, "", ""},
  };
  for (const SettingsCase& c : cases) {
    // Adds the case title to a failure message, since the expectations below are shared by all
    // cases.
    SCOPED_TRACE(c.title);
    const Settings settings = read_settings(c.env_mode, c.env_data_file, c.args);
    EXPECT_EQ(settings.mode, c.mode);
    EXPECT_EQ(settings.data_file, c.data_file);
  }
}

TEST(ParseMode, LettersAnywhereUpperCaseOnly) {
  struct ModeCase {
    std::string text;
    bool cumulative, incremental, disabled;
  };
  // Matching is by upper-case letter alone: "cid" selects nothing, while "all Done" disables the
  // run through its D.
  const std::vector<ModeCase> cases = {
      {"", false, false, false},    {"C", true, false, false},
      {"I", false, true, false},    {"D", false, false, true},
      {"IC", true, true, false},    {"xxCyyIzz", true, true, false},
      {"cid", false, false, false}, {"-d", false, false, false},
      {"CID", true, true, true},    {"all Done", false, false, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE("mode \"" + c.text + "\"");
    const Mode mode = parse_mode(c.text);
    EXPECT_EQ(mode.cumulative, c.cumulative);
    EXPECT_EQ(mode.incremental, c.incremental);
    EXPECT_EQ(mode.disabled, c.disabled);
  }
}

}  // namespace
}  // namespace coverage
