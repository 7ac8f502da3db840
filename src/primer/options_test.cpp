/*
 * Checks parse_gate_list and read_options against tables of inputs and expected values. names
 * flattens a gate list into strings, and run feeds a word list to read_options as a command line
 * and collects the seed lines it prints. Many runs share one process, which works because
 * read_options resets getopt's optind each time.
 */
#include "primer/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies the names, so the result stays valid after the caller frees the list. The walk stops at
// the first cell that is not a Cons, which gives an empty vector for the empty list.
std::vector<std::string> names(ut_gates gates) {
  std::vector<std::string> result;
  for (; gates->prod_sel == sel_Consut_gates; gates = gates->ut_gates_1)
    result.emplace_back(gates->ut_gate_1->nocasestring_1->name);
  return result;
}

// Each gate is put in front of the earlier ones: "a,,b" adds "a", "" and "b" and so reads b, "",
// a. The piece after the last comma counts only if it is not empty, so "," gives one empty name,
// not two.
TEST(ParseGateList, SplitsAtCommasInReverseOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> gates;
  } cases[] = {
      {"a,b,c", {"c", "b", "a"}},
      {"a,,b", {"b", "", "a"}},
      {"a,", {"a"}},
      {",a", {"a", ""}},
      {",", {""}},
      {"a,,", {"", "a"}},
      {" a, b", {" b", " a"}},
      {"SHIL", {"SHIL"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    ut_gates gates = parse_gate_list(c.text);
    EXPECT_EQ(names(gates), c.gates) << '"' << c.text << '"';
    freelist_ut_gates(gates);
  }
  // Compares node addresses, so it relies on Nilut_gates() giving the same node at each call.
  EXPECT_EQ(parse_gate_list(nullptr), Nilut_gates());
}

TEST(ParseGateList, GatesAreTheSharedGatesOfTheirNames) {
  ut_gates gates = parse_gate_list("Coffee");
  // Also a pointer comparison: names differing only in case must lead to the very same gate node,
  // not merely to an equal one.
  EXPECT_EQ(gates->ut_gate_1, UT_External(mknocasestring("COFFEE")));
  freelist_ut_gates(gates);
}

// Runs read_options on the words, collecting what it prints.
struct OptionsRun {
  Options options;
  std::string printed;
};

// words is taken by value because argv needs writable characters that live through the call.
// Options holds its own string copies, so the result may outlive them.
OptionsRun run(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // argv ends with a null pointer as in main, and the count passed below leaves it out.
  argv.push_back(nullptr);
  FILE* out = std::tmpfile();
  OptionsRun result{read_options(static_cast<int>(words.size()), argv.data(), out), ""};
  // Going from writing to reading on one stream needs a repositioning call in between, and reading
  // has to start at the top.
  std::rewind(out);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) result.printed += buffer;
  std::fclose(out);
  return result;
}

TEST(ReadOptions, ReadsEveryOption) {
  OptionsRun r =
      run({"primer", "-s", "42", "-i", "SHIL", "-o", "LIQ,CHOC", "-d", "Quiet", "-S", "traces"});
  EXPECT_EQ(r.options.seed, 42);
  EXPECT_EQ(r.options.istr, "SHIL");
  EXPECT_EQ(r.options.ostr, "LIQ,CHOC");
  EXPECT_EQ(r.options.dstr, "Quiet");
  EXPECT_EQ(r.options.Sstr, "traces");
  EXPECT_EQ(r.options.errflg, 0);
  EXPECT_FALSE(r.options.words_left);
  EXPECT_EQ(r.printed, "A_DEBUG The seed given is 42\n");
}

TEST(ReadOptions, NothingGiven) {
  OptionsRun r = run({"primer"});
  EXPECT_EQ(r.options.seed, 0);
  EXPECT_FALSE(r.options.istr || r.options.ostr || r.options.dstr || r.options.Sstr);
  EXPECT_EQ(r.options.errflg, 0);
  EXPECT_FALSE(r.options.words_left);
  EXPECT_EQ(r.printed, "");
}

// "x7" has no leading digits and so reads as 0, yet it is still reported. "-s7" shows the value
// attached to its letter.
TEST(ReadOptions, RepeatedOptionsKeepTheLastValueAndEverySeedIsReported) {
  OptionsRun r = run({"primer", "-s", "1", "-i", "a", "-s", "x7", "-i", "b", "-s7"});
  EXPECT_EQ(r.options.seed, 7);
  EXPECT_EQ(r.options.istr, "b");
  EXPECT_EQ(r.printed,
            "A_DEBUG The seed given is 1\n"
            "A_DEBUG The seed given is 0\n"
            "A_DEBUG The seed given is 7\n");
}

// 4294967297 is 2^32 + 1, whose low 32 bits are 1; 2147483648 is 2^31, which wraps to the smallest
// int. That value is written as a subtraction because the literal 2147483648 does not fit an int.
TEST(ReadOptions, SeedsReadLikeAtoi) {
  struct Case {
    const char* text;
    int seed;
  } cases[] = {
      {"  12abc", 12}, {"-5", -5}, {"", 0}, {"4294967297", 1}, {"2147483648", -2147483647 - 1}};
  for (const Case& c : cases)
    EXPECT_EQ(run({"primer", "-s", c.text}).options.seed, c.seed) << c.text;
}

// A final "--" is consumed by getopt and leaves no word over, whereas words after it do count as
// left over.
TEST(ReadOptions, ErrorsAndLeftOverWords) {
  struct Case {
    std::vector<std::string> words;
    int errflg;
    bool words_left;
  } cases[] = {
      {{"primer", "-x"}, 1, false},
      {{"primer", "-i"}, 1, false},
      {{"primer", "-x", "-y", "-i", "a"}, 2, false},
      {{"primer", "-s", "1", "2"}, 0, true},
      // Options end at the first word that is not one: no permutation.
      {{"primer", "word", "-i", "a"}, 0, true},
      {{"primer", "--", "-i", "a"}, 0, true},
      {{"primer", "-i", "a", "--"}, 0, false},
  };
  for (const Case& c : cases) {
    OptionsRun r = run(c.words);
    EXPECT_EQ(r.options.errflg, c.errflg) << c.words.size();
    EXPECT_EQ(r.options.words_left, c.words_left) << c.words.size();
  }
  EXPECT_FALSE(run({"primer", "word", "-i", "a"}).options.istr);
}

// In "-si" the i is the seed's value, so the "--model" after it is a real option. "--models" is
// unknown and goes to getopt as letters: "-" and "m" are two errors, "o" takes "dels" as its
// value, and the word "m" is left over.
TEST(ReadOptions, LongOptionsForAModelFile) {
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> model;
    std::vector<std::pair<std::string, std::string>> model_options;
    std::optional<std::string> istr;
    int errflg;
    bool words_left;
  } cases[] = {
      {{"primer", "--model", "m.dot", "-i", "In"}, "m.dot", {}, "In", 0, false},
      {{"primer", "-s1", "--model=m.aut", "--hide", "a,b", "--hide=c", "-i", "x"},
       "m.aut",
       {{"hide", "a,b"}, {"hide", "c"}},
       "x",
       0,
       false},
      {{"primer", "--quiet-outputs", "", "--output-separator", "__", "--model", "a", "--model",
        "b"},
       "b",
       {{"quiet-outputs", ""}, {"output-separator", "__"}},
       std::nullopt,
       0,
       false},
      // An option's argument is never an option, and options end where getopt ends them.
      {{"primer", "-i", "--model", "-o", "x"}, std::nullopt, {}, "--model", 0, false},
      {{"primer", "-si", "--model", "m"}, "m", {}, std::nullopt, 0, false},
      {{"primer", "--", "--model", "m"}, std::nullopt, {}, std::nullopt, 0, true},
      {{"primer", "word", "--model", "m"}, std::nullopt, {}, std::nullopt, 0, true},
      // Without its value, or misspelt: an error as before.
      {{"primer", "--model"}, std::nullopt, {}, std::nullopt, 1, false},
      {{"primer", "--models", "m"}, std::nullopt, {}, std::nullopt, 2, true},
  };
  for (const Case& c : cases) {
    OptionsRun r = run(c.words);
    // Names a failing row by its first word after the program name.
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : "");
    EXPECT_EQ(r.options.model, c.model);
    EXPECT_EQ(r.options.model_options, c.model_options);
    EXPECT_EQ(r.options.istr, c.istr);
    EXPECT_EQ(r.options.errflg, c.errflg);
    EXPECT_EQ(r.options.words_left, c.words_left);
  }
}

}  // namespace
