/*
 * Exercises model reading from text, from real files and through the options. Mealy graphs are
 * checked by loading a hand-written LTS beside them and comparing the two compiled models, so the
 * expected side depends on the Aldebaran reader working. Faults are compared as complete strings,
 * which pins wording, file name and line number. Small helpers turn a load into either a model or
 * an error text, so that an unexpected outcome shows up as a readable mismatch. The file-system
 * test builds its own temporary directory and removes it at the end.
 */
#include "models/model_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The model as text: the initial state, the state count, then each transition
// "source label target" in the order the model passes them.
std::string describe(const CompiledModel& model) {
  std::string text = "initial " + std::to_string(model.initial_state) + ", " +
                     std::to_string(model.state_count) + " states\n";
  // The transitions of state s occupy the range from first_transition[s] up to first_transition[s
  // + 1], so the array needs state_count + 1 entries; equal neighbours mean a state without
  // transitions.
  for (uint32_t s = 0; s < model.state_count; ++s) {
    for (uint32_t t = model.first_transition[s]; t < model.first_transition[s + 1]; ++t) {
      text += std::to_string(s) + " " + model.labels[model.transitions[t].label] + " " +
              std::to_string(model.transitions[t].target) + "\n";
    }
  }
  return text;
}

// A failed load is recorded and an empty model returned, so the caller's comparisons still run and
// the remaining cases are not skipped.
CompiledModel load_ok(const std::string& name, const std::string& text,
                      const ModelFileOptions& options = {}) {
  std::variant<LoadedModel, std::string> loaded = load_model_text(name, text, options);
  if (const std::string* error = std::get_if<std::string>(&loaded)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<LoadedModel>(loaded).model;
}

// An unexpected success returns "(loaded)", which no expected error equals, so the comparison
// fails and shows why.
std::string load_error(const std::string& name, const std::string& text,
                       const ModelFileOptions& options = {}) {
  std::variant<LoadedModel, std::string> loaded = load_model_text(name, text, options);
  if (!std::holds_alternative<std::string>(loaded)) return "(loaded)";
  return std::get<std::string>(loaded);
}

// Settings are applied in the given order through the same function the programs use, so replacing
// the default separators is covered as well.
ModelFileOptions with(std::vector<std::pair<std::string, std::string>> settings) {
  ModelFileOptions options;
  for (const auto& [name, value] : settings) {
    if (auto error = apply_model_file_option(options, name, value)) ADD_FAILURE() << *error;
  }
  return options;
}

// Original states are numbered first and the added middle states after them. In the first case s0
// and s1 are 0 and 1, "a/x" goes through the new state 2, and "b/Empty" has no output and leads
// straight from 1 to 0: three states, three transitions, with __start0 not counted. In the
// hexadecimal case, "x y" becomes 0x782079, the bytes 78, 20 and 79 of its three characters.
TEST(ModelFile, MealyMachinesAreTheLtsTheyStandFor) {
  const struct {
    const char* what;
    std::string dot;
    std::string aut;
    ModelFileOptions options;
  } cases[] = {
      {"a step is its input, then its output",
       "digraph g {\n __start0 [label=\"\" shape=\"none\"];\n s0 -> s1 [label=\"a/x\"];\n"
       " s1 -> s0 [label=\"b/Empty\"];\n __start0 -> s0;\n}\n",
       "des (0, 3, 3)\n(0, \"In !a\", 2)\n(2, \"Out !x\", 1)\n(1, \"In !b\", 0)\n",
       {}},
      {"several outputs in order, those meaning no response left out",
       "digraph { s0 -> s0 [label=\"a / x & none & y\"]; s0 -> s0 [label=\"b/\"] }",
       "des (0, 4, 3)\n(0, \"In !a\", 1)\n(1, \"Out !x\", 2)\n(2, \"Out !y\", 0)\n(0, \"In !b\", "
       "0)\n",
       {}},
      {"states in order of appearance; the marker names the initial state",
       "digraph { s2; s1 -> s2 [label=\"a/x\"]; s2 -> s1 [label=\"a/y\"]; __start0 -> s1 }",
       "des (1, 4, 4)\n(1, \"In !a\", 2)\n(2, \"Out !x\", 0)\n(0, \"In !a\", 3)\n(3, \"Out !y\", "
       "1)\n",
       {}},
      {"layers are values, other symbols hexadecimal",
       "digraph { s0 -> s0 [label=\"scan_req/BTLE|BTLE_DATA\"]; s0 -> s0 [label=\"x y/ok\"] }",
       "des (0, 4, 3)\n(0, \"In !scan_req\", 1)\n(1, \"Out !BTLE !BTLE_DATA\", 0)\n"
       "(0, \"In !0x782079\", 2)\n(2, \"Out !ok\", 0)\n",
       {}},
      {"HTML labels as LearnLib writes them, quoted names",
       "digraph g {\n\"state 0\" -> \"state 1\" [label=<a / 1>];\n\"state 1\" -> \"state 0\" "
       "[label=<b / 2>];\n}",
       "des (0, 4, 4)\n(0, \"In !a\", 2)\n(2, \"Out !1\", 1)\n(1, \"In !b\", 3)\n(3, \"Out !2\", "
       "0)\n",
       {}},
      {"a step written twice is one",
       "digraph { a -> a [label=\"x/y\"]; a -> a [label=\"x / y\"] }",
       "des (0, 2, 2)\n(0, \"In !x\", 1)\n(1, \"Out !y\", 0)\n",
       {}},
      {"joined outputs as configured", "digraph { a -> a [label=\"x/c1_ConnAck__c2_Empty\"] }",
       "des (0, 2, 2)\n(0, \"In !x\", 1)\n(1, \"Out !c1_ConnAck\", 0)\n",
       with({{"output-separator", "__"}, {"quiet-outputs", "c2_Empty"}})},
      {"hidden gates as in an LTS file", "digraph { a -> a [label=\"x/y\"] }",
       "des (0, 2, 2)\n(0, \"In !x\", 1)\n(1, \"Out !y\", 0)\n", with({{"hide", "Out"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CompiledModel from_dot = load_ok("m.dot", c.dot, c.options);
    // Both sides get the same options, so the hidden-gate case compares two models that hide "Out"
    // alike.
    CompiledModel from_aut = load_ok("m.aut", c.aut, c.options);
    EXPECT_EQ(describe(from_dot), describe(from_aut));
    // describe() prints label texts, so it would not notice labels stored in another order; this
    // comparison does.
    EXPECT_EQ(from_dot.labels, from_aut.labels) << "labels numbered alike";
  }
}

TEST(ModelFile, FaultsAreOneLineNamingFileAndLine) {
  const struct {
    std::string name;
    std::string text;
    std::string error;
  } cases[] = {
      {"m.dot", "", "m.dot:1: error: empty file: expected a graph 'digraph { ... }'"},
      {"m.aut", "",
       "m.aut:1: error: empty file: expected the header 'des (initial, transitions, states)'"},
      {"m.dot", "digraph {\n a -> b [label=\"x/y\"]\n",
       "m.dot:3: error: '{' on line 1 is never closed: '}' missing"},
      {"m.dot", "digraph {\n a -> b\n}",
       "m.dot:2: error: the edge 'a -> b' has no label: a step is labelled 'input/output'"},
      {"m.dot", "digraph {\n a -> a [label=\"x/Adv\"]\n a -> b [label=\"y/ADV\"]\n}",
       "m.dot:3: error: the symbols 'Adv' and 'ADV' differ only in letter case, which events do "
       "not "
       "tell apart"},
      {"learned", "digraph { a -> b [label=\"\xff/y\"] }",
       "learned:1: error: byte 0xFF is not UTF-8: a DOT file is UTF-8 text"},
      {"m.aut", "des (0, 1, 1)\n(0, \"a\", 3)\n",
       "m.aut:2: error: target state 3 is out of range: the header declares 1 states (0 to 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string error = load_error(c.name, c.text);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(ModelFile, FilesThatCannotBeReadAreNamed) {
  std::string pattern = (std::filesystem::temp_directory_path() / "model_file.XXXXXX").string();
  // mkdtemp replaces the X characters in pattern itself, so dir may only be built from it
  // afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  auto error_of = [](const std::string& path) {
    std::variant<LoadedModel, std::string> loaded = load_model_file(path, {});
    return std::holds_alternative<std::string>(loaded) ? std::get<std::string>(loaded) : "(loaded)";
  };
  // Opening a directory for reading succeeds; the message comes from the first read, whose error
  // must survive until it is reported.
  EXPECT_EQ(error_of(dir.string()), dir.string() + ": error: cannot read the file: Is a directory");
  EXPECT_EQ(
      error_of((dir / "none.dot").string()),
      (dir / "none.dot").string() + ": error: cannot open the file: No such file or directory");
  // Neither is waited on: a pipe without a writer would block forever.
  ASSERT_EQ(mkfifo((dir / "pipe.aut").c_str(), 0600), 0);
  EXPECT_EQ(error_of((dir / "pipe.aut").string()),
            (dir / "pipe.aut").string() +
                ": error: cannot read the file: it is a pipe, not a model file");
  EXPECT_EQ(error_of("/dev/zero"),
            "/dev/zero: error: cannot read the file: it is a device, not a model file");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded below.
  std::ofstream(dir / "ok.gv") << "digraph { a -> a [label=\"x/y\"] }";
  EXPECT_EQ(error_of((dir / "ok.gv").string()), "(loaded)");
  std::filesystem::remove_all(dir);
}

TEST(ModelFile, TellsTheFormatByNameOrFirstWord) {
  // The content is a valid start for the other format, which shows that the name decides first and
  // that its letter case does not matter.
  EXPECT_EQ(model_format("a.DOT", "des (0, 0, 1)"), ModelFormat::dot);
  EXPECT_EQ(model_format("a.gv", ""), ModelFormat::dot);
  EXPECT_EQ(model_format("a.aut", "des (0, 0, 1)"), ModelFormat::aut);
  // The first word lies behind a byte order mark, a block comment, a line comment, a '#' line and
  // blanks, so every kind of skipping has to work in one pass.
  EXPECT_EQ(model_format("a.txt", "\xEF\xBB\xBF/* c */ // d\n# 1\n  Digraph {}"), ModelFormat::dot);
  EXPECT_EQ(model_format("model", "strict digraph {}"), ModelFormat::dot);
  EXPECT_EQ(model_format("model", "graph {}"), ModelFormat::dot);
  // The word is compared whole: a keyword that is merely its beginning does not count.
  EXPECT_EQ(model_format("model", "digraphs"), ModelFormat::aut);
  EXPECT_EQ(model_format("model", ""), ModelFormat::aut);
}

TEST(ModelFile, OptionsSetHiddenGatesAndTheMealyReading) {
  // One object is carried through the whole test, so later expectations build on earlier settings
  // and the order of the calls matters.
  ModelFileOptions options;
  EXPECT_FALSE(apply_model_file_option(options, "hide", " a, ,b_c,"));
  EXPECT_EQ(options.hidden_gates, (std::vector<std::string>{"a", "b_c"}));
  EXPECT_EQ(apply_model_file_option(options, "hide", "a,2x"), "--hide: '2x' is not a gate name");
  EXPECT_FALSE(apply_model_file_option(options, "output-separator", "__"));
  EXPECT_FALSE(apply_model_file_option(options, "output-separator", "+"));
  // "__" replaced the default and "+" was added to it; if both cleared the list, only "+" would
  // remain.
  EXPECT_EQ(options.mealy.output_separators, (std::vector<std::string>{"__", "+"}));
  EXPECT_EQ(apply_model_file_option(options, "output-separator", ""),
            "--output-separator: the separator may not be empty");
  EXPECT_FALSE(apply_model_file_option(options, "quiet-outputs", "none, nix"));
  EXPECT_EQ(options.mealy.quiet_outputs, (std::vector<std::string>{"none", "nix"}));
  // An empty value is valid here, unlike for the separator, and means that no output is quiet.
  EXPECT_FALSE(apply_model_file_option(options, "quiet-outputs", ""));
  EXPECT_TRUE(options.mealy.quiet_outputs.empty());
  EXPECT_EQ(apply_model_file_option(options, "model", "x"), "unknown option --model");
}

TEST(ModelFile, TableStorageServesTheModel) {
  TableStorage storage(
      load_ok("m.dot", "digraph { a -> b [label=\"x/y\"]; b -> a [label=\"z/\"] }"));
  const TableModel& table = storage.table();
  // States a and b plus one middle state for "x/y"; "z/" has no output and needs none.
  EXPECT_EQ(table.state_count, 3u);
  EXPECT_EQ(table.label_count, 3u);
  // The compiled label has a blank after the '!', unlike the "In !a" form in the LTS texts above.
  EXPECT_STREQ(table.labels[0], "In ! x");
  EXPECT_STREQ(table.labels[1], "Out ! y");
  // The entry after the last state is the total number of transitions: two for "x/y" and one for
  // "z/".
  EXPECT_EQ(table.first_transition[3], 3u);
}

}  // namespace
