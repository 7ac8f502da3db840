/*
 * Checks how command lines are split into options and words, which messages the mistakes give, and
 * how gate lists are cut up.
 */
#include "lts/tool_options.h"

#include <gtest/gtest.h>

namespace {

ToolCommandLine line() {
  return ToolCommandLine({{'s', "seed", true}, {'v', "verbose", false}});
}

TEST(ToolOptions, ReadsOptionsAnywhereAmongTheWords) {
  ToolCommandLine command_line = line();
  // An empty result means success. The second seed overrides the first, and the "-s" after "--" is
  // a plain word, so it needs no value.
  EXPECT_FALSE(command_line.parse({"a.dot", "-s", "3", "--seed=4", "-v", "--hide", "x, y",
                                   "--output-separator=__", "--", "-s"}));
  EXPECT_EQ(command_line.value("seed"), "4");
  EXPECT_TRUE(command_line.given("verbose"));
  EXPECT_EQ(command_line.words(), (std::vector<std::string>{"a.dot", "-s"}));
  EXPECT_EQ(command_line.model_file_options().hidden_gates, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(command_line.model_file_options().mealy.output_separators,
            (std::vector<std::string>{"__"}));
}

TEST(ToolOptions, NamesWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--sed", "1"}, "unknown option '--sed'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-s"}, "the option -s needs a value"},
      {{"--verbose=yes"}, "the option --verbose takes no value"},
      {{"--hide", "1x"}, "--hide: '1x' is not a gate name"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh object, since parse keeps what earlier calls stored.
    ToolCommandLine command_line = line();
    EXPECT_EQ(command_line.parse(c.args), c.error);
  }
}

TEST(ToolOptions, GateNames) {
  // The blank piece and the one after the last comma yield no name.
  EXPECT_EQ(gate_names(" In, ,Out ,"), (std::vector<std::string>{"In", "Out"}));
  EXPECT_TRUE(gate_names("").empty());
}

}  // namespace
