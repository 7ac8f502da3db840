/*
 * Parses short lists of words with ToolCommandLine and compares the stored values, words and error
 * messages with what is expected. The tables of cases cover values that look like options and each
 * kind of wrong word. Each case makes a command line of its own, because parse adds to what an
 * object already holds.
 */
#include "models/tool_options.h"

#include <gtest/gtest.h>

namespace {

// Declares only a seed and a flag; "--hide" and "--output-separator" are still accepted because
// parse adds the model file options itself.
ToolCommandLine line() {
  return ToolCommandLine({{'s', "seed", true}, {'v', "verbose", false}});
}

TEST(ToolOptions, ReadsOptionsAnywhereAmongTheWords) {
  // parse returns the reason for a failure, so a false result means that the words were read.
  ToolCommandLine command_line = line();
  EXPECT_FALSE(command_line.parse({"a.dot", "-s", "3", "--seed=4", "-v", "--hide", "x, y",
                                   "--output-separator=__", "--", "-s"}));
  // The seed is given twice, as 3 and then as 4, and the last one counts.
  EXPECT_EQ(command_line.value("seed"), "4");
  EXPECT_TRUE(command_line.given("verbose"));
  EXPECT_EQ(command_line.words(), (std::vector<std::string>{"a.dot", "-s"}));
  EXPECT_EQ(command_line.model_file_options().hidden_gates, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(command_line.model_file_options().mealy.output_separators,
            (std::vector<std::string>{"__"}));
}

TEST(ToolOptions, ValuesAreTakenAsWritten) {
  const struct {
    std::vector<std::string> args;
    const char* seed;
    bool verbose;
    std::vector<std::string> words;
  } cases[] = {
      {{"--seed=", "m"}, "", false, {"m"}},  // an empty value, not the next word
      {{"-s", "-v", "m"}, "-v", false, {"m"}}, {{"-s", "--", "m"}, "--", false, {"m"}},
      {{"-vs", "3", "m"}, "3", true, {"m"}},   {{"-s3", "-", "m"}, "3", false, {"-", "m"}},
  };
  for (const auto& c : cases) {
    ToolCommandLine command_line = line();
    ASSERT_FALSE(command_line.parse(c.args)) << testing::PrintToString(c.args);
    // The value is compared as an optional, so a seed that was not stored at all fails here too,
    // even where the expected text is empty.
    EXPECT_EQ(command_line.value("seed"), c.seed) << testing::PrintToString(c.args);
    EXPECT_EQ(command_line.given("verbose"), c.verbose) << testing::PrintToString(c.args);
    EXPECT_EQ(command_line.words(), c.words) << testing::PrintToString(c.args);
  }
  // An empty list hides nothing.
  ToolCommandLine command_line = line();
  ASSERT_FALSE(command_line.parse({"--hide=", "m"}));
  EXPECT_TRUE(command_line.model_file_options().hidden_gates.empty());
  EXPECT_EQ(command_line.words(), std::vector<std::string>{"m"});
}

TEST(ToolOptions, NamesWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string error;
    std::string bad_word;
  } cases[] = {
      {{"--sed", "1"}, "unknown option '--sed'", "--sed"},
      {{"m", "-x"}, "unknown option '-x'", "-x"},
      {{"m", "-s"}, "the option -s needs a value", "-s"},
      {{"--verbose=yes"}, "the option --verbose takes no value", "--verbose=yes"},
      {{"--hide", "1x"}, "--hide: '1x' is not a gate name", ""},
  };
  for (const auto& c : cases) {
    ToolCommandLine command_line = line();
    EXPECT_EQ(command_line.parse(c.args), c.error);
    // A bad value such as "1x" is named in the message only, so bad_word stays empty for it.
    EXPECT_EQ(command_line.bad_word(), c.bad_word);
  }
}

TEST(ToolOptions, NumbersAndGates) {
  ToolCommandLine command_line({{'s', "seed", true}, {'i', "inputs", true}, {0, "outputs", true}});
  ASSERT_FALSE(command_line.parse({"m.aut", "-s", "12x", "--outputs", " y, ,z ,"}));
  EXPECT_EQ(command_line.number("seed", 1), std::nullopt);
  // No option "count" is declared, so the lookup finds nothing and the fallback 7 comes back,
  // while "12x" above was given and gives nothing.
  EXPECT_EQ(command_line.number("count", 7), 7u);
  std::string error;
  EXPECT_FALSE(command_line.gates(ModelFormat::aut, error));
  EXPECT_EQ(error,
            "m.aut is an LTS: name its input and output gates (--inputs GATES --outputs GATES)");
  auto gates = command_line.gates(ModelFormat::dot, error);
  ASSERT_TRUE(gates);
  // Each gate list has its own default: inputs fall back to In although outputs were given. The
  // blank entries of " y, ,z ," are dropped.
  EXPECT_EQ(gates->first, (std::vector<std::string>{"In"}));
  EXPECT_EQ(gates->second, (std::vector<std::string>{"y", "z"}));
}

}  // namespace
