/*
 * Checks the event parser and the two list-appending functions against terms built directly with
 * the constructors. Nodes are shared, so equal structure means the same address, and expectations
 * are compared as plain pointers, not by walking trees. Table-driven tests go through
 * expect_cases, which parses with both output streams captured, unwraps and releases the fresh
 * option, and compares the event inside. Later tests cover attributes kept on shared nodes,
 * dropped characters, error positions, the exact nesting limit and long flat lists.
 */
#include "expr/expr.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// ---- Expected terms, built with the constructors ----------------------------------

ut_terms term_list(std::initializer_list<ut_term> terms) {
  std::vector<ut_term> items(terms);
  ut_terms list = Nilut_terms();
  // Cells are added at the front, so the walk runs backwards to keep the written order: {a, b}
  // links b to the empty list first, then a to that.
  for (auto it = items.rbegin(); it != items.rend(); ++it) list = Consut_terms(*it, list);
  return list;
}

ut_term fn(const char* name, std::initializer_list<ut_term> arguments) {
  return UT_FunctionTerm(mknocasestring(name), term_list(arguments));
}

// A constant is an application with an empty argument list, so the texts "x", "(x)" and "x()" all
// yield this same node. Numbers and lone operator symbols take this form too.
ut_term c(const char* name) {
  return fn(name, {});
}

// Offers hold only their value: "!a" and "?a" produce the same UT_Experiment, so the expected
// events need no mark for the direction.
ut_event event_of(ut_gate gate, std::initializer_list<ut_term> offers) {
  std::vector<ut_term> items(offers);
  ut_experiments list = Nilut_experiments();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    list = Consut_experiments(UT_Experiment(*it), list);
  return UT_Event(gate, list);
}

ut_event ev(const char* gate, std::initializer_list<ut_term> offers = {}) {
  return event_of(UT_External(mknocasestring(gate)), offers);
}

// Needed beside ev, because ev("i") would build an external gate named i, which the parser does
// not produce: it turns the gate name i, in either case, into UT_Internal().
ut_event internal(std::initializer_list<ut_term> offers = {}) {
  return event_of(UT_Internal(), offers);
}

// ---- Parsing with the streams watched ------------------------------------------------

struct Parsed {
  ut_event_option option;  // null on failure
  std::string stdout_text;
  std::string stderr_text;
};

// Ends both captures before returning, since googletest allows one active capture per stream. The
// caller takes over the fresh option in the result; outcome releases it.
Parsed parse(const std::string& text) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Parsed parsed;
  parsed.option = parse_event_option(text.c_str());
  parsed.stderr_text = testing::internal::GetCapturedStderr();
  parsed.stdout_text = testing::internal::GetCapturedStdout();
  return parsed;
}

// The event of a parse; null for failure; the UT_NoEvent singleton passes through.
const void* outcome(ut_event_option option) {
  // Must return before the release below, which is meant for the fresh UT_YesEvent node only. For
  // that node the event is read first, as the option can't be used once it is released.
  if (option == nullptr || option->prod_sel == sel_UT_NoEvent) return option;
  ut_event event = option->ut_event_1;
  kc_free_fresh_node(option);
  return event;
}

// The expectation is an untyped pointer so that events, the UT_NoEvent() option and null fit in
// one column.
struct Case {
  const char* text;
  const void* expected;  // an event, UT_NoEvent() or null for a failed parse
};

void expect_cases(const std::vector<Case>& cases) {
  // The loop variable hides the function c inside this body.
  for (const Case& c : cases) {
    Parsed parsed = parse(c.text);
    EXPECT_EQ(outcome(parsed.option), c.expected) << "text: " << c.text;
    EXPECT_EQ(parsed.stdout_text, "") << "text: " << c.text;
    // The message must be empty exactly when the parse succeeds. A text without tokens counts as a
    // success, so this check separates it from a syntax error.
    EXPECT_EQ(std::string(event_parse_error()).empty(), c.expected != nullptr)
        << "text: " << c.text;
  }
}

const void* const kFails = nullptr;

// ---- The notation -----------------------------------------------------------------------

TEST(ParseEvent, GatesAndOffers) {
  // Only a gate spelled exactly i is internal: "ii" is external, and i as an offer is an ordinary
  // constant. An unclosed comment simply runs to the end of the text.
  expect_cases({
      {"Delta", ev("Delta")},
      {"DELTA", ev("Delta")},
      {"i", internal()},
      {"I", internal()},
      {"i !x", internal({c("x")})},
      {"ii", ev("ii")},
      {"G !i", ev("G", {c("i")})},
      {"G !f(x, y) ?z", ev("G", {fn("f", {c("x"), c("y")}), c("z")})},
      {"G!a?b", ev("G", {c("a"), c("b")})},
      {"G !a ?b !c", ev("G", {c("a"), c("b"), c("c")})},
      {"G !a (* note *) ?b", ev("G", {c("a"), c("b")})},
      {"G !a (* open", ev("G", {c("a")})},
      {"G\n!a\r?b", ev("G", {c("a"), c("b")})},
  });
}

TEST(ParseEvent, EmptyTextsHoldNoEvent) {
  expect_cases({
      {"", UT_NoEvent()},
      {"  \t\n", UT_NoEvent()},
      {"(* only a comment *)", UT_NoEvent()},
      {"(* open", UT_NoEvent()},
  });
  // parse_event gives null both for a text without an event and for a failed parse; only
  // event_parse_error tells them apart.
  EXPECT_EQ(parse_event(""), nullptr);
  EXPECT_EQ(parse_event("(* x *)"), nullptr);
  EXPECT_EQ(parse_event("G !x"), ev("G", {c("x")}));
  EXPECT_EQ(parse_event("G !"), nullptr);
}

TEST(ParseEvent, Terms) {
  // The lexer takes the longest match, which explains some odd rows: "\t+" is one two-character
  // operator, whereas a single tab ties with white space and is skipped. After a complete operand
  // the next name is taken as the infix operator before any "(" is looked at, so "a b (c)" is b
  // applied to a and c, not a followed by b(c).
  expect_cases({
      // One precedence, left associative; any name can be an infix operator.
      {"G !a + b - c", ev("G", {fn("-", {fn("+", {c("a"), c("b")}), c("c")})})},
      {"G !a mod b", ev("G", {fn("mod", {c("a"), c("b")})})},
      {"G !a b c", ev("G", {fn("b", {c("a"), c("c")})})},
      {"G !a b c d e", ev("G", {fn("d", {fn("b", {c("a"), c("c")}), c("e")})})},
      {"G !a == b", ev("G", {fn("==", {c("a"), c("b")})})},
      {"G !a ** b", ev("G", {fn("**", {c("a"), c("b")})})},
      {"G !3.5", ev("G", {fn(".", {c("3"), c("5")})})},
      {"G !0-3", ev("G", {fn("-", {c("0"), c("3")})})},
      {"G !a\t+b", ev("G", {fn("\t+", {c("a"), c("b")})})},
      // A name or symbol before "(" always applies.
      {"G !f (x)", ev("G", {fn("f", {c("x")})})},
      {"G !a (b)", ev("G", {fn("a", {c("b")})})},
      {"G !a + (b)", ev("G", {fn("+", {c("a"), c("b")})})},
      {"G !a b (c)", ev("G", {fn("b", {c("a"), c("c")})})},
      {"G !a b c(d)", ev("G", {fn("b", {c("a"), fn("c", {c("d")})})})},
      {"G !-(3)", ev("G", {fn("-", {c("3")})})},
      {"G !+(a, b)", ev("G", {fn("+", {c("a"), c("b")})})},
      // Constants, empty applications and parentheses leave the same term.
      {"G !x()", ev("G", {c("x")})},
      {"G !x ?x()", ev("G", {c("x"), c("x")})},
      {"G !((a))", ev("G", {c("a")})},
      {"G !+", ev("G", {c("+")})},
      {"G !3", ev("G", {c("3")})},
      {"G !f(a + b, g(c), (d))",
       ev("G", {fn("f", {fn("+", {c("a"), c("b")}), fn("g", {c("c")}), c("d")})})},
      {"G !(a + b) ** c", ev("G", {fn("**", {fn("+", {c("a"), c("b")}), c("c")})})},
      {"G !f(,a)", ev("G", {fn("f", {c("a")})})},
      {"G !f(,a,b)", ev("G", {fn("f", {c("a"), c("b")})})},
      {"G !\"a\"", ev("G", {c("a")})},
  });
}

TEST(ParseEvent, Rejected) {
  // "-3" fails because "-" is read as a constant and 3 as an infix operator with no right operand.
  // In the last row "**" inside the comment is longer than any comment rule's match, so it comes
  // out as an operator; the rest stays comment text, and again the right operand is lacking.
  expect_cases({
      // The gate must be an identifier followed by offers.
      {"G G", kFails},
      {"G (", kFails},
      {"G !", kFails},
      {"G ?", kFails},
      {"G ! !", kFails},
      {"!a", kFails},
      {"3 !a", kFails},
      {"+ !a", kFails},
      {"(G)", kFails},
      {"G\t\t!a", kFails},  // two tabs are an operator symbol
      // An infix operator needs its right operand.
      {"G !a b", kFails},
      {"G !-3", kFails},
      {"G !a +", kFails},
      // Empty arguments other than a leading one, applied applications.
      {"G !f(a,)", kFails},
      {"G !f(a,,b)", kFails},
      {"G !f(,,a)", kFails},
      {"G !f(,)", kFails},
      {"G !f(a", kFails},
      {"G !f(a))", kFails},
      {"G !f(a)(b)", kFails},
      {"G !(a)(b)", kFails},
      {"G !()", kFails},
      // Tokens that no production uses.
      {"G ?x:Nat", kFails},
      {"G ?x of Nat", kFails},
      {"G !a = b", kFails},
      {"G !a * b", kFails},
      {"G ![a]", kFails},
      {"G !a;", kFails},
      {"G *", kFails},
      {"G !(a + b) * c", kFails},
      {"G !a (* x **) y", kFails},
  });
}

// ---- Sharing --------------------------------------------------------------------------------

TEST(ParseEvent, SameTextGivesSameNodeWithItsAttributes) {
  // This gate name appears in no other test, so the attributes written below don't end up on
  // events used elsewhere.
  ut_event first = parse_event("AttrEvent !x(Y)");
  ASSERT_NE(first, nullptr);
  ut_channel channel = UT_Channel(mkcasestring("attr-channel"));
  first->chan = channel;
  first->is_delta_event = true;
  first->kind = UT_EnumOutput();

  // Differs from the first text in letter case, in "?" for "!" and in the blank before "(", none
  // of which reaches the term.
  ut_event_option again = parse_event_option("ATTREVENT ?X (y)");
  ASSERT_NE(again, nullptr);
  ut_event second = again->ut_event_1;
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->chan, channel);
  EXPECT_TRUE(second->is_delta_event);
  EXPECT_EQ(second->kind, UT_EnumOutput());

  ut_event_option third = parse_event_option("AttrEvent !x(Y)");
  // Both options must still be alive here; had the first been released, its address could be
  // reused and the comparison would mean nothing.
  EXPECT_NE(third, again);  // the option around the event is fresh
  EXPECT_EQ(third->ut_event_1, first);
  kc_free_fresh_node(again);
  kc_free_fresh_node(third);
}

// ---- Streams and lexer state between parses ---------------------------------------------

TEST(ParseEvent, DroppedCharactersGoToStderrOnly) {
  Parsed parsed = parse("G !\"a\" ?b$");
  EXPECT_EQ(outcome(parsed.option), ev("G", {c("a"), c("b")}));
  EXPECT_EQ(parsed.stderr_text, "\"\"$");
  EXPECT_EQ(parsed.stdout_text, "");
}

TEST(ParseEvent, NothingAfterTheFirstErrorIsRead) {
  // The position counts the text up to and including the offending token: "G !a ;" has 6
  // characters, so the column is 7. The "$" behind it is never read and thus never echoed.
  Parsed parsed = parse("G !a ; $");
  EXPECT_EQ(parsed.option, nullptr);
  EXPECT_EQ(parsed.stderr_text, "");
  EXPECT_EQ(parsed.stdout_text, "");
  EXPECT_STREQ(event_parse_error(), "parse error at line 1, near position 7");

  // The newline resets the column to 1, and "$!a _ )" adds 7, giving 8. The first "$" and the "_"
  // are dropped before the error at ")", the later characters are not reached.
  parsed = parse("G\n$!a _ )$\"");
  EXPECT_EQ(parsed.option, nullptr);
  EXPECT_EQ(parsed.stderr_text, "$_");
  EXPECT_STREQ(event_parse_error(), "parse error at line 2, near position 8");
}

TEST(ParseEvent, EveryParseStartsInTheNormalState) {
  EXPECT_EQ(parse_event("G !a (* x"), ev("G", {c("a")}));
  // If the comment state of the previous parse survived, "H" would be skipped as comment text and
  // the result would be null.
  EXPECT_EQ(parse_event("H"), ev("H"));
  EXPECT_EQ(parse_event("(* x"), nullptr);
  EXPECT_EQ(parse_event("H !y"), ev("H", {c("y")}));
}

// ---- Nesting ----------------------------------------------------------------------------------

ut_event parse_text(const std::string& text) {
  return parse_event(text.c_str());
}

// With depth 2, "G !", "f(", "a" and ")" give "G !f(f(a))". An empty close leaves every level
// open.
std::string nested(const std::string& prefix, const std::string& open, const std::string& inner,
                   const std::string& close, int depth) {
  std::string text = prefix;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

ut_term nested_term(const char* function, ut_term inner, int depth) {
  for (int i = 0; i < depth; ++i) inner = fn(function, {inner});
  return inner;
}

TEST(ParseEvent, DeepNestingParses) {
  EXPECT_EQ(parse_text(nested("G !", "f(", "a", ")", 1000)),
            ev("G", {nested_term("f", c("a"), 1000)}));
  EXPECT_EQ(parse_text(nested("G !", "(", "a", ")", 1000)), ev("G", {c("a")}));
  // Parentheses force nesting to the right, so the expected term grows from the innermost b
  // outwards.
  ut_term right_nested = c("b");
  for (int i = 0; i < 1000; ++i) right_nested = fn("+", {c("a"), right_nested});
  EXPECT_EQ(parse_text(nested("G !", "a + (", "b", ")", 1000)), ev("G", {right_nested}));
}

// The stack limit falls where the reference parser's stack of 10,000 entries
// fills up: the initial state, the gate's name and "!" (one more, "experiments",
// for a later offer), then one "(" or "f (" per level, the innermost operand and
// its ")".
TEST(ParseEvent, NestingLimit) {
  struct Limit {
    std::string prefix, open, inner, close;
    // The height may reach 9,999. For "(" that is 3 + 9994 + 2 (operand and its ")"). "f(x," holds
    // four entries per level: 3 + 4 * 2498 + 1 = 9996, and one more level makes 10,000.
    int deepest_accepted;
  } limits[] = {
      {"G !", "(", "a", ")", 9994},    {"G !x !", "(", "a", ")", 9993},
      {"G !", "f(", "a", ")", 4997},   {"G !", "f(", "", ")", 4997},
      {"G !", "f(x,", "a", ")", 2498}, {"G !", "a + (", "b", ")", 3331},
  };
  for (const Limit& limit : limits) {
    int depth = limit.deepest_accepted;
    std::string fits = nested(limit.prefix, limit.open, limit.inner, limit.close, depth);
    std::string too_deep = nested(limit.prefix, limit.open, limit.inner, limit.close, depth + 1);
    EXPECT_NE(parse_text(fits), nullptr) << limit.prefix << limit.open << " x " << depth;
    // From the second round on, this also shows that a success clears the overflow message left by
    // the round before.
    EXPECT_STREQ(event_parse_error(), "");
    EXPECT_EQ(parse_text(too_deep), nullptr) << limit.prefix << limit.open << " x " << depth + 1;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the column is left open because it varies by row.
    EXPECT_EQ(std::string(event_parse_error()).rfind("parser stack overflow at line 1", 0), 0u)
        << event_parse_error();
  }
}

TEST(ParseEvent, HugeNestingFailsCleanly) {
  for (const char* open : {"(", "f(", "a + (", "f(,"}) {
    // The limit is hit long before the openers end, so the result is the same with or without the
    // closing part.
    EXPECT_EQ(parse_text(nested("G !", open, "a", ")", 100000)), nullptr) << open;
    EXPECT_EQ(parse_text(nested("G !", open, "a", "", 100000)), nullptr) << open;
  }
}

TEST(ParseEvent, LongListsDoNotNest) {
  std::string offers = "G";
  std::string arguments = "G !f(";
  std::string chain = "G !a";
  // Each element is reduced before the next is read. In the chain the height goes from 4 to 6 and
  // back to 4 with every "+ a", however long the text.
  for (int i = 0; i < 50000; ++i) {
    offers += " !x";
    arguments += i == 0 ? "x" : ",x";
    chain += " + a";
  }
  arguments += ")";
  ut_event many_offers = parse_text(offers);
  ASSERT_NE(many_offers, nullptr);
  EXPECT_EQ(length_ut_experiments(many_offers->ut_experiments_1), 50000);
  ut_event many_arguments = parse_text(arguments);
  ASSERT_NE(many_arguments, nullptr);
  EXPECT_EQ(
      length_ut_terms(many_arguments->ut_experiments_1->ut_experiment_1->ut_term_1->ut_terms_1),
      50000);
  EXPECT_NE(parse_text(chain), nullptr);
}

// ---- Appending to shared lists ------------------------------------------------------------------

TEST(AppendBehind, RebuildsSharedLists) {
  ut_terms empty = Nilut_terms();
  ut_terms one = add_ut_term_behind(empty, c("a"));
  EXPECT_EQ(one, term_list({c("a")}));
  ut_terms two = add_ut_term_behind(one, c("b"));
  EXPECT_EQ(two, term_list({c("a"), c("b")}));
  EXPECT_EQ(one, term_list({c("a")}));  // the argument is unchanged

  ut_experiment x = UT_Experiment(c("x"));
  ut_experiment y = UT_Experiment(c("y"));
  ut_experiments offers = add_ut_experiment_behind(Nilut_experiments(), x);
  EXPECT_EQ(offers, Consut_experiments(x, Nilut_experiments()));
  EXPECT_EQ(add_ut_experiment_behind(offers, y),
            Consut_experiments(x, Consut_experiments(y, Nilut_experiments())));
}

TEST(AppendBehindDeathTest, OtherOperatorIsAnInternalError) {
  // A node of another phylum stands in for a list cell of an unknown operator.
  ut_terms wrong = reinterpret_cast<ut_terms>(c("x"));
  // The operator is checked before any list field is read, so the foreign node reaches the
  // internal error. The death test runs the call in a child process, which keeps this one alive.
  EXPECT_DEATH(add_ut_term_behind(wrong, c("a")),
               "Internal Error: no default action defined in function add_ut_term_behind");
  ut_experiments wrong_offers = reinterpret_cast<ut_experiments>(c("x"));
  EXPECT_DEATH(add_ut_experiment_behind(wrong_offers, UT_Experiment(c("a"))),
               "Internal Error: no default action defined in function add_ut_experiment_behind");
}

}  // namespace
