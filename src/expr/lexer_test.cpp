/*
 * Feeds short texts to the lexer and checks the token kinds, the matched characters and what
 * reaches the two output streams. Most tests are tables: expect_cases passes each row to lex_all,
 * which flattens a whole run into one string that can be compared and read at a glance. The last
 * four tests drive a Lexer by hand, because repeated END, reset, values, very long tokens and
 * positions do not show in that string. A Lexer keeps a pointer into its text, so each text here
 * outlives the reading of it.
 */
#include "expr/lexer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using expr::Lexer;
using expr::Token;

struct Lexed {
  std::string tokens;   // e.g. "IDENT(G) BANG END"
  std::string dropped;  // what went to stderr
  // Expected empty in every table row: dropped characters belong on stderr only.
  std::string stdout_text;
};

// Lexes the whole text; IDENT and OPSYM show the characters they matched.
Lexed lex_all(const char* text) {
  // Capturing starts before the lexer runs and both captures are ended below; googletest allows
  // one capture per stream at a time, so one left open would break the next call.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Lexer lexer;
  lexer.reset(text);
  std::string tokens;
  for (;;) {
    // END is appended before the loop stops, so each expected string finishes with "END", and an
    // empty text gives just "END".
    Token token = lexer.next_token();
    if (!tokens.empty()) tokens += ' ';
    tokens += expr::token_name(token);
    if (token == Token::IDENT || token == Token::OPSYM) {
      tokens += '(' + std::string(lexer.text()) + ')';
    }
    if (token == Token::END) break;
  }
  Lexed result;
  result.tokens = tokens;
  result.dropped = testing::internal::GetCapturedStderr();
  result.stdout_text = testing::internal::GetCapturedStdout();
  return result;
}

struct Case {
  const char* text;
  const char* tokens;
  // A row without a third field therefore asserts that nothing was dropped.
  const char* dropped = "";
};

// Uses EXPECT and not ASSERT, so a failing row prints its text and the rows after it still run.
void expect_cases(const std::initializer_list<Case>& cases) {
  for (const Case& c : cases) {
    Lexed lexed = lex_all(c.text);
    EXPECT_EQ(lexed.tokens, c.tokens) << "text: " << c.text;
    EXPECT_EQ(lexed.dropped, c.dropped) << "text: " << c.text;
    EXPECT_EQ(lexed.stdout_text, "") << "text: " << c.text;
  }
}

// Shows both halves of the matching rule. In "ofx" the identifier takes 3 characters against 2 for
// "of", so IDENT wins; in "of" both take 2 and the tie goes to OF. An identifier cannot end in an
// underscore, so "of_" is again such a tie, with "_" left over and dropped.
TEST(Lexer, PunctuationAndOfWords) {
  expect_cases({
      {"", "END"},
      {"= ; , ( ) * ? ! [ ]",
       "EQUAL SEMICOLON COMMA LPAREN RPAREN STAR QUESTION BANG LBRACKET RBRACKET END"},
      {"of OF Of ofsort OFSORT Ofsort :", "OF OF OF OF OF OF OF END"},
      {"x:y", "IDENT(x) OF IDENT(y) END"},
      // Only the seven forms; a longer identifier beats them.
      {"oF OfSort ofsortx ofx of_x oFSORT",
       "IDENT(oF) IDENT(OfSort) IDENT(ofsortx) IDENT(ofx) IDENT(of_x) IDENT(oFSORT) END"},
      {"of_", "OF END", "_"},
      {"*)", "STAR RPAREN END"},
      {"a=b", "IDENT(a) EQUAL IDENT(b) END"},
  });
}

// An underscore counts only when a letter or digit follows the run of underscores: "a__b" is one
// token, while "a__ b" gives "a" and drops both underscores. A word starting with a digit is an
// OPSYM, and "." is no part of it, so "3.5" becomes three tokens.
TEST(Lexer, IdentifiersAndNumbers) {
  expect_cases({
      {"G !a_b", "IDENT(G) BANG IDENT(a_b) END"},
      {"a__b x1_y2 A9", "IDENT(a__b) IDENT(x1_y2) IDENT(A9) END"},
      {"G !a_", "IDENT(G) BANG IDENT(a) END", "_"},
      {"_a", "IDENT(a) END", "_"},
      {"a__ b", "IDENT(a) IDENT(b) END", "__"},
      {"1abc 3", "OPSYM(1abc) OPSYM(3) END"},
      {"3.5", "OPSYM(3) OPSYM(.) OPSYM(5) END"},
      {"-3", "OPSYM(-) OPSYM(3) END"},
      {"1_2 1_", "OPSYM(1_2) OPSYM(1) END", "_"},
      {"f(x,y)", "IDENT(f) LPAREN IDENT(x) COMMA IDENT(y) RPAREN END"},
  });
}

// A single "=" or "*" has its own kind, but two or more operator characters form one OPSYM. The
// row "a \t=" also pins that a blank is skipped by itself: if it took the tab along, the result
// would be EQUAL instead of OPSYM(\t=).
TEST(Lexer, OperatorRuns) {
  expect_cases({
      {"== ** => <> - @", "OPSYM(==) OPSYM(**) OPSYM(=>) OPSYM(<>) OPSYM(-) OPSYM(@) END"},
      {"#%&+./<>\\^{}~-*=@", "OPSYM(#%&+./<>\\^{}~-*=@) END"},
      {"a+b", "IDENT(a) OPSYM(+) IDENT(b) END"},
      {"*a", "STAR IDENT(a) END"},
      // A lone tab is white space; a tab before an operator character starts
      // an operator symbol, and so does a second tab.
      {"a\tb", "IDENT(a) IDENT(b) END"},
      {"a\t+b", "IDENT(a) OPSYM(\t+) IDENT(b) END"},
      {"a \t=", "IDENT(a) OPSYM(\t=) END"},
      {"a\t\tb", "IDENT(a) OPSYM(\t\t) IDENT(b) END"},
      {"a+\t", "IDENT(a) OPSYM(+\t) END"},
  });
}

TEST(Lexer, WhiteSpaceAndDroppedCharacters) {
  // Some literals are split in two because a hex escape swallows every hex digit after it: "\x01f"
  // would be one character, not \x01 followed by "f". The control characters in the first row
  // vanish silently like blanks, whereas quotes and bytes from \x80 up are echoed.
  expect_cases({
      {"a\rb\nc\vd\fe\x01"
       "f\x7fg h",
       "IDENT(a) IDENT(b) IDENT(c) IDENT(d) IDENT(e) IDENT(f) "
       "IDENT(g) IDENT(h) END"},
      {"\"abc\"", "IDENT(abc) END", "\"\""},
      {"$'`|", "END", "$'`|"},
      {"ab\xC3\xA9"
       "cd\x80",
       "IDENT(ab) IDENT(cd) END", "\xC3\xA9\x80"},
      {"G !\"a\"", "IDENT(G) BANG IDENT(a) END", "\"\""},
  });
}

// The opening "(*" does not share its star with the closing mark. In "(*)*)x" the first ")" is
// comment text and the next "*)" closes; otherwise STAR and RPAREN would appear before x. A
// comment left open simply runs to END.
TEST(Lexer, Comments) {
  expect_cases({
      {"(* a\nb *) c", "IDENT(c) END"},
      {"(**)x", "IDENT(x) END"},
      {"(*)*)x", "IDENT(x) END"},
      {"(* ) *) b", "IDENT(b) END"},
      {"(* x\n*) y", "IDENT(y) END"},
      {"(*-E x *) y (*--AB *) z (*-e *) w", "IDENT(y) IDENT(z) IDENT(w) END"},
      // Comments do not nest: the first "*)" ends them.
      {"(* (* x *) y *)", "IDENT(y) STAR RPAREN END"},
      {"a(*b*)c", "IDENT(a) IDENT(c) END"},
      {"G !a (* note", "IDENT(G) BANG IDENT(a) END"},
      // No-token characters inside a comment are comment text, not dropped.
      {"(* \"$_ *) a", "IDENT(a) END"},
      {"(* f(a), b! *) c", "IDENT(c) END"},
  });
}

// The normal rules stay active in a comment: an operator run reaching past a
// '*' is longer than the comment text that stops there, and is a token.
TEST(Lexer, OperatorRunsInsideComments) {
  // In "(***)x" the text after "(*" is "**)x": the run "**" is taken as a token, so the ")" left
  // behind closes nothing and x stays comment text. In "(*a+*)x" the comment text starts at "a"
  // and takes "a+", which leaves "*)" whole to close the comment.
  expect_cases({
      {"(*+*)x", "OPSYM(+*) END"},
      {"(***)", "OPSYM(**) END"},
      {"(***)x", "OPSYM(**) END"},
      {"(* x **) y", "OPSYM(**) END"},
      {"(* x **) y *) z", "OPSYM(**) IDENT(z) END"},
      {"(*\t*)x", "OPSYM(\t*) END"},
      {"(*\t+*)x", "OPSYM(\t+*) END"},
      // From a blank the comment text takes the "+" and the run never starts.
      {"(* +*)x", "IDENT(x) END"},
      {"(*a+*)x", "IDENT(x) END"},
      {"(*==*)x", "OPSYM(==*) END"},
  });
}

TEST(Lexer, EndRepeatsAndResetStartsInNormalState) {
  testing::internal::CaptureStderr();
  Lexer lexer;
  // The comment is never closed, so END is reached with the comment state still set; only the
  // reset below clears it.
  lexer.reset("G (* open");
  EXPECT_EQ(lexer.next_token(), Token::IDENT);
  EXPECT_EQ(lexer.next_token(), Token::END);
  EXPECT_TRUE(lexer.in_comment());
  EXPECT_EQ(lexer.next_token(), Token::END);
  lexer.reset("H");
  EXPECT_FALSE(lexer.in_comment());
  EXPECT_EQ(lexer.next_token(), Token::IDENT);
  EXPECT_EQ(lexer.text(), "H");
  EXPECT_EQ(lexer.next_token(), Token::END);
  // A null text is read like an empty one.
  lexer.reset(nullptr);
  EXPECT_EQ(lexer.next_token(), Token::END);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Compares values as pointers: spellings that differ only in case must give the same nocasestring,
// while text() keeps the spelling of the source. A token without a value has to clear the one
// before it.
TEST(Lexer, ValuesAreNoCaseStrings) {
  Lexer lexer;
  lexer.reset("LexValue lexvalue <> ;");
  ASSERT_EQ(lexer.next_token(), Token::IDENT);
  nocasestring first = lexer.value();
  EXPECT_EQ(first, mknocasestring("LEXVALUE"));
  ASSERT_EQ(lexer.next_token(), Token::IDENT);
  EXPECT_EQ(lexer.value(), first);
  EXPECT_EQ(lexer.text(), "lexvalue");
  ASSERT_EQ(lexer.next_token(), Token::OPSYM);
  EXPECT_EQ(lexer.value(), mknocasestring("<>"));
  ASSERT_EQ(lexer.next_token(), Token::SEMICOLON);
  EXPECT_EQ(lexer.value(), nullptr);
}

// The lengths are far beyond any fixed-size buffer one would pick, for an identifier, an operator
// run and a comment in turn.
TEST(Lexer, TokensHaveNoLengthLimit) {
  std::string identifier = "x" + std::string(100000, 'y');
  std::string operators(100000, '+');
  std::string text = identifier + " " + operators + " (*" + std::string(100000, 'c') + "*)";
  Lexer lexer;
  lexer.reset(text.c_str());
  ASSERT_EQ(lexer.next_token(), Token::IDENT);
  EXPECT_STREQ(lexer.value()->name, identifier.c_str());
  ASSERT_EQ(lexer.next_token(), Token::OPSYM);
  EXPECT_EQ(lexer.text(), operators);
  EXPECT_EQ(lexer.next_token(), Token::END);
}

TEST(Lexer, PositionForMessages) {
  Lexer lexer;
  lexer.reset("ab\n\tc d");
  EXPECT_EQ(lexer.line(), 1);
  EXPECT_EQ(lexer.column(), 1);
  lexer.next_token();  // ab
  EXPECT_EQ(lexer.column(), 3);
  // The tab fills columns 1 to 7, so c stands in column 8 and reading stands at 9; the blank and d
  // then bring it to 11.
  lexer.next_token();  // c, after a tab at column 1
  EXPECT_EQ(lexer.line(), 2);
  EXPECT_EQ(lexer.column(), 9);
  lexer.next_token();  // d
  EXPECT_EQ(lexer.column(), 11);
}

}  // namespace
