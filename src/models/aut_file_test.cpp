/*
 * Feeds read_aut texts held in string literals and checks both outcomes: accepted files have their
 * parsed values compared, malformed ones the line and a part of the message. A Labels object
 * supplies the interner that numbers the labels. The malformed cases are rows of one table run
 * through a single parameterized test, so covering a new fault takes one more row.
 */
#include "models/aut_file.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Numbers labels in order of first use; the label "bad" is refused.
class Labels {
 public:
  // The returned function holds a pointer to this object, so the Labels must outlive every call
  // made through it.
  AutLabelInterner interner() {
    return [this](std::string_view label, std::string& error) -> std::optional<uint32_t> {
      if (label == "bad") {
        error = "refused label";
        return std::nullopt;
      }
      // The new number is the count of names so far, taken before the name is appended. For a
      // known label emplace changes nothing and the first number is returned, so a number is also
      // the label's position in names_.
      auto [entry, added] = numbers_.emplace(std::string(label), names_.size());
      if (added) names_.emplace_back(label);
      return entry->second;
    };
  }
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::map<std::string, uint32_t> numbers_;
  std::vector<std::string> names_;
};

TEST(AutFile, ReadsHeaderTransitionsAndLabels) {
  // As exported by common tools: padded header, CR LF line ends, labels with
  // blanks and commas inside quotes, unquoted labels, blank lines.
  const char* text =
      "des (0,4,3)        \r\n"
      "(0,\"r1(d1)\",1)\r\n"
      "\r\n"
      "( 1 , \"c2(d1, true)\" , 2 )\r\n"
      "(2,i,0)\r\n"
      "(2, \"r1(d1)\", 2)";  // no line end at the end of the file
  Labels labels;
  auto result = read_aut(text, labels.interner());
  ASSERT_TRUE(std::holds_alternative<AutFile>(result)) << std::get<AutError>(result).message;
  const AutFile& file = std::get<AutFile>(result);
  EXPECT_EQ(file.header.initial_state, 0u);
  EXPECT_EQ(file.header.transition_count, 4u);
  EXPECT_EQ(file.header.state_count, 3u);
  ASSERT_EQ(file.transitions.size(), 4u);
  // Rows are source, label, target. Labels count up from 0 in order of first use, so the repeated
  // r1(d1) in the last row is 0 again, not 3.
  const uint32_t expected[][3] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 0}, {2, 0, 2}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(file.transitions[i].source, expected[i][0]) << i;
    EXPECT_EQ(file.transitions[i].label, expected[i][1]) << i;
    EXPECT_EQ(file.transitions[i].target, expected[i][2]) << i;
  }
  EXPECT_EQ(labels.names(), (std::vector<std::string>{"r1(d1)", "c2(d1, true)", "i"}));
}

TEST(AutFile, AcceptsByteOrderMarkAndModelWithoutTransitions) {
  Labels labels;
  // The literal is split after the mark because a hex escape takes every hex digit that follows:
  // joined, \xBF would swallow the d and e of des.
  auto result = read_aut(
      "\xEF\xBB\xBF"
      "des(0,0,1)\n\n",
      labels.interner());
  ASSERT_TRUE(std::holds_alternative<AutFile>(result)) << std::get<AutError>(result).message;
  EXPECT_EQ(std::get<AutFile>(result).header.state_count, 1u);
  EXPECT_TRUE(std::get<AutFile>(result).transitions.empty());
}

// The text is a std::string so that a row can hold a zero byte. The name ends up in the test's
// name, so it must be unique and free of blanks.
struct Malformed {
  const char* name;
  std::string text;
  std::size_t line;
  const char* message;  // a part of the message
};

class AutFileErrors : public testing::TestWithParam<Malformed> {};

TEST_P(AutFileErrors, NameLineAndFault) {
  Labels labels;
  auto result = read_aut(GetParam().text, labels.interner());
  ASSERT_TRUE(std::holds_alternative<AutError>(result));
  const AutError& error = std::get<AutError>(result);
  EXPECT_EQ(error.line, GetParam().line) << error.message;
  EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.message;
}

const std::string kHead = "des (0, 1, 2)\n";

INSTANTIATE_TEST_SUITE_P(
    Table, AutFileErrors,
    testing::Values(
        Malformed{"Empty", "", 1, "empty file"},
        Malformed{"OnlyBlankLines", "\n  \r\n", 1, "empty file"},
        Malformed{"NotDes", "dez (0, 0, 1)\n", 1, "bad header: expected 'des'"},
        Malformed{"HeaderMissingCount", "des (0, 0)\n", 1, "expected ','"},
        Malformed{"HeaderNotNumber", "des (0, x, 1)\n", 1, "number of transitions (a number)"},
        Malformed{"HeaderNegative", "des (0, -1, 1)\n", 1, "number of transitions (a number)"},
        Malformed{"HeaderUnclosed", "des (0, 0, 1\n", 1, "expected ')'"},
        Malformed{"HeaderGarbage", "des (0, 0, 1) x\n", 1, "unexpected text after the header: 'x'"},
        Malformed{"HugeNumber", "des (0, 4294967296, 1)\n", 1, "4294967296 is too large"},
        Malformed{"InitialOutOfRange", "des (2, 0, 2)\n", 1, "initial state 2 is out of range"},
        Malformed{"TooManyStates", "des (0, 0, 67108865)\n", 1, "a model has at most 67108864"},
        Malformed{"NoStates", "des (0, 0, 0)\n", 1, "declares no states"},
        Malformed{"SourceOutOfRange", kHead + "(2, a, 0)\n", 2, "source state 2 is out of range"},
        Malformed{"TargetOutOfRange", kHead + "(0, a, 7)\n", 2,
                  "target state 7 is out of range: the header declares 2 states (0 to 1)"},
        Malformed{"UnterminatedQuote", kHead + "(0, \"a, 1)\n", 2, "unterminated quoted label"},
        Malformed{"EmptyQuotedLabel", kHead + "(0, \"\", 1)\n", 2, "empty label"},
        Malformed{"MissingLabel", kHead + "(0, , 1)\n", 2, "expected a label"},
        Malformed{"UnquotedLabelWithParenthesis", kHead + "(0, f(x), 1)\n", 2, "expected ','"},
        Malformed{"MissingComma", kHead + "(0 a, 1)\n", 2, "expected ','"},
        Malformed{"MissingParenthesis", kHead + "0, a, 1)\n", 2, "expected '('"},
        Malformed{"UnclosedTransition", kHead + "(0, a, 1\n", 2, "expected ')'"},
        Malformed{"TrailingGarbage", kHead + "(0, a, 1) (1, b, 0)\n", 2,
                  "unexpected text after the transition"},
        Malformed{"TooManyTransitions", kHead + "(0, a, 1)\n\n(1, a, 0)\n", 4,
                  "more transitions than the 1 declared"},
        Malformed{"TooFewTransitions", "des (0, 3, 2)\n(0, a, 1)\n(1, a, 0)\n", 3,
                  "the file ends after 2 transitions, but the header declares 3"},
        Malformed{"RefusedLabel", "des (0, 2, 2)\n(0, a, 1)\n(1, \"bad\", 0)\n", 3,
                  "refused label"},
        Malformed{"NulByte", kHead + std::string("(0, a\0b, 1)\n", 12), 2, "NUL byte"}),
    [](const testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST(AutFile, LyingHeaderCountsCostNothing) {
  // A header may declare far more transitions than the file holds: the reader
  // must report the shortfall, not try to make room for four billion entries.
  Labels labels;
  // 4294967295 still fits a uint32_t, so the header is valid and the fault shows at the end of the
  // text. At 12 bytes a transition, reserving the declared count would take about 51 GB.
  auto result = read_aut("des (0, 4294967295, 1)\n(0, a, 0)\n", labels.interner());
  ASSERT_TRUE(std::holds_alternative<AutError>(result));
  EXPECT_NE(std::get<AutError>(result).message.find("ends after 1 transitions"), std::string::npos);
}

}  // namespace
