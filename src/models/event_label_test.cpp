/*
 * Checks read_event_label with two tables, one of labels that must be read and one of labels that
 * must be refused, and adds single tests for long operator chains and for the two name helpers.
 * Each row runs as a test of its own. Accepted rows are compared field by field and, where the
 * label itself parses as an event, by the node that parse_event returns. Refused rows need only a
 * fragment of the message, so the wording around it may change.
 */
#include "models/event_label.h"

#include <gtest/gtest.h>

#include "expr/expr.h"

namespace {

struct Readable {
  const char* label;
  const char* text;  // the event text written into the model; "i" for internal
  const char* gate;  // "" for internal
};

class EventLabelReads : public testing::TestWithParam<Readable> {};

TEST_P(EventLabelReads, ToEventText) {
  std::string error;
  std::optional<EventLabel> event = read_event_label(GetParam().label, error);
  ASSERT_TRUE(event) << error;
  EXPECT_EQ(event->text, GetParam().text);
  EXPECT_EQ(event->gate, GetParam().gate);
  EXPECT_EQ(event->internal, std::string_view(GetParam().gate).empty());
  // Equal events share one node, so comparing pointers compares whole events. A label that
  // parse_event turns down gives a null pointer and is left to the text comparison above.
  if (ut_event meant = parse_event(GetParam().label); meant != nullptr && !event->internal) {
    // The text the engine parses at run time is the very event of the label.
    EXPECT_EQ(parse_event(event->text.c_str()), meant);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventLabelReads,
    testing::Values(Readable{"i", "i", ""}, Readable{"I", "i", ""}, Readable{" tau ", "i", ""},
                    Readable{"TAU", "i", ""}, Readable{"i()", "i", ""},
                    Readable{"SHIL", "SHIL", "SHIL"},
                    // Event texts: offers in canonical form, comments dropped.
                    Readable{"Gv!a?b", "Gv ! a ! b", "Gv"},
                    Readable{"Gw !f (x,y) (* why *)", "Gw ! f( x, y )", "Gw"},
                    Readable{"Gx !a + b - c", "Gx ! -( +( a, b ), c )", "Gx"},
                    Readable{"Gy !a_b !3.5", "Gy ! a_b ! .( 3, 5 )", "Gy"},
                    // The function form: arguments become offers.
                    Readable{"c2(d1, true)", "c2 ! d1 ! true", "c2"},
                    Readable{" r1 ( d1 ) ", "r1 ! d1", "r1"}, Readable{"g0()", "g0", "g0"},
                    Readable{"g1( )", "g1", "g1"},
                    Readable{"g2(f(x, y), (z))", "g2 ! f( x, y ) ! z", "g2"},
                    Readable{"g3(a + b, -(1))", "g3 ! +( a, b ) ! -( 1 )", "g3"}),
    [](const testing::TestParamInfo<Readable>& info) {
      // Test names must be unique and alphanumeric, which labels are not, so the row's index names
      // the test: the first row is Case0.
      return "Case" + std::to_string(info.index);
    });

struct Unreadable {
  // A std::string because one row holds a NUL byte, which would end a C string early. That row
  // passes its length, 11, so the bytes after the NUL count too.
  std::string label;
  const char* message;  // a part of the message
};

// "a + a + ... + a" with the given number of operands.
std::string chain(int operands) {
  // The first operand is already there, so the loop adds operands - 1 more: chain(3) appends twice
  // and gives "a + a + a".
  std::string text = "a";
  for (int i = 1; i < operands; ++i) text += " + a";
  return text;
}

class EventLabelRejects : public testing::TestWithParam<Unreadable> {};

TEST_P(EventLabelRejects, WithReason) {
  std::string error;
  EXPECT_FALSE(read_event_label(GetParam().label, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventLabelRejects,
    testing::Values(Unreadable{"  ", "empty label"},
                    Unreadable{"i !x", "an internal step ('i' or 'tau') carries no offers"},
                    Unreadable{"tau(x)", "carries no offers"}, Unreadable{"I(x)", "no offers"},
                    Unreadable{"G !", "label 'G !' is not an event: expected a gate"},
                    Unreadable{"!a", "expected a gate"}, Unreadable{"3 !a", "expected a gate"},
                    Unreadable{"G G", "expected a gate"}, Unreadable{"G ?x:Nat", "expected a gate"},
                    Unreadable{"g(a)(b)", "expected a gate"},
                    Unreadable{"g(a, b", "expected a gate"},
                    Unreadable{"a b(c)", "expected a gate"}, Unreadable{"3(a)", "expected a gate"},
                    Unreadable{"g(a,)", "empty argument"}, Unreadable{"g(,a)", "empty argument"},
                    Unreadable{"g(a !b)", "argument 'a !b' is not a value"},
                    Unreadable{"g(x:Nat)", "argument 'x:Nat' is not a value"},
                    // Characters the event notation would silently skip.
                    Unreadable{"G !$x", "the character '$'"},
                    Unreadable{"G !'x'", "the character '''"},
                    Unreadable{"a|b", "the character '|'"},
                    Unreadable{"G !_x", "an underscore that is not inside a name"},
                    Unreadable{"G !x_", "an underscore that is not inside a name"},
                    Unreadable{"G !\xC3\xA9", "a byte above 0x7F"},
                    Unreadable{std::string("ii !\\\t\0K!J!", 11), "a NUL byte"},
                    // Nesting that primer could not read back, in every form.
                    Unreadable{"G !" + chain(5000), "label nested too deeply"},
                    Unreadable{"G(" + chain(5000) + ")", "label nested too deeply"},
                    Unreadable{"G !" + chain(200000), "label nested too deeply"},
                    Unreadable{"G !" + std::string(10000, '(') + "a" + std::string(10000, ')'),
                               "label nested too deeply"},
                    Unreadable{"G(" + std::string(10000, '(') + "a" + std::string(10000, ')') + ")",
                               "label nested too deeply"}),
    [](const testing::TestParamInfo<Unreadable>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST(EventLabel, LongChainsWithinTheLimitAreRead) {
  std::string error;
  // 2000 operands make 1999 nested sums; the 5000 operands in the table of refused labels are too
  // many.
  std::optional<EventLabel> event = read_event_label("G !" + chain(2000), error);
  ASSERT_TRUE(event) << error;
  // Sums group to the left, so the text opens with one "+( " per level. The 13 characters cover
  // the gate, the offer mark and three levels.
  EXPECT_EQ(event->text.substr(0, 13), "G ! +( +( +( ");
  // Reading the canonical text back must give the very node of the infix text, so this depth has
  // to survive the round trip.
  EXPECT_EQ(parse_event(event->text.c_str()), parse_event(("G !" + chain(2000)).c_str()));
}

TEST(EventLabel, IdentifiersAndNames) {
  // "a__b" shows that a run of underscores is accepted when a letter or digit stands on both sides
  // of it.
  for (const char* name : {"a", "c2", "a_b", "a__b", "SHIL"}) EXPECT_TRUE(is_identifier(name));
  // Each of these breaks a rule: empty, a digit first, an underscore at either end, or a character
  // that no name may hold.
  for (const char* name : {"", "2a", "_a", "a_", "a b", "a!", "a-b"})
    EXPECT_FALSE(is_identifier(name));
  EXPECT_TRUE(same_name("Shil", "sHIL"));
  EXPECT_FALSE(same_name("shil", "shi"));
  EXPECT_FALSE(same_name("a", "b"));
}

}  // namespace
