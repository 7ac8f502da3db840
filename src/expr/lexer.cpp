#include "expr/lexer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace expr {

namespace {

// ---- Character classes --------------------------------------------------------

enum CharClass : unsigned char {
  kWhite = 1,     // space, newline, tab and the other control bytes
  kLetter = 2,    // ASCII letters only
  kDigit = 4,     //
  kOperator = 8,  // characters that build operator symbols; tab is one too
};

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0x01; c <= 0x20; ++c) classes[c] |= kWhite;
  classes[0x7F] |= kWhite;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kLetter;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kDigit;
  for (unsigned char c : std::string_view("#%&+./<>\\^{}~-*=@\t")) classes[c] |= kOperator;
  return classes;
}
constexpr std::array<unsigned char, 256> kClasses = make_classes();

bool is(unsigned char c, CharClass cls) {
  return (kClasses[c] & cls) != 0;
}
bool is_alnum(unsigned char c) {
  return is(c, kLetter) || is(c, kDigit);
}

// ---- Rules ----------------------------------------------------------------------
// Numbered in priority order: among equally long matches the lower number wins.
// Rules 4 to 7 are active only inside a comment, all others in both states.

enum Rule {
  kNoRule = 0,
  kSkipWhite = 1,          // one white-space character; both states
  kOpenTaggedComment = 2,  // "(*-" + E|I|W, or "(*--" + upper-case letter; both states
  kOpenComment = 3,        // "(*"; both states
  kCommentText = 4,        // not '*', '\n', ')'; then anything but '*', '\n'; comment only
  kCommentStar = 5,        // "*"; comment only
  kCommentParen = 6,       // ")"; comment only
  kCloseComment = 7,       // "*)"; comment only
  kOf = 8,                 // ofsort OFSORT Ofsort : of OF Of
  kEqual = 9,
  kSemicolon = 10,
  kComma = 11,
  kLParen = 12,
  kRParen = 13,
  kStar = 14,
  kQuestion = 15,
  kBang = 16,
  kLBracket = 17,
  kRBracket = 18,
  kIdentifier = 19,   // letter, then letters and digits; underscores only between them
  kOperatorRun = 20,  // one or more operator characters
  kNumber = 21,       // digit, then letters and digits; underscores only between them
  kDropChar = 22,     // any single character: written to stderr and dropped
};

// Token of each single-character rule 9 to 18, in rule order.
constexpr struct {
  unsigned char c;
  Rule rule;
  Token token;
} kPunctuation[] = {
    {'=', kEqual, Token::EQUAL},       {';', kSemicolon, Token::SEMICOLON},
    {',', kComma, Token::COMMA},       {'(', kLParen, Token::LPAREN},
    {')', kRParen, Token::RPAREN},     {'*', kStar, Token::STAR},
    {'?', kQuestion, Token::QUESTION}, {'!', kBang, Token::BANG},
    {'[', kLBracket, Token::LBRACKET}, {']', kRBracket, Token::RBRACKET},
};

// Letters and digits, where runs of underscores may stand between two of them.
size_t alnum_tail_length(const unsigned char* p) {
  size_t length = 1;
  for (;;) {
    size_t next = length;
    while (p[next] == '_') ++next;
    if (!is_alnum(p[next])) return length;
    length = next + 1;
  }
}

size_t tagged_comment_length(const unsigned char* p) {
  if (p[0] != '(' || p[1] != '*' || p[2] != '-') return 0;
  if (p[3] == 'E' || p[3] == 'I' || p[3] == 'W') return 4;
  if (p[3] == '-' && p[4] >= 'A' && p[4] <= 'Z') return 5;
  return 0;
}

size_t of_length(const unsigned char* p) {
  const char* s = reinterpret_cast<const char*>(p);
  for (const char* word : {"ofsort", "OFSORT", "Ofsort"})
    if (strncmp(s, word, 6) == 0) return 6;
  if (p[0] == ':') return 1;
  for (const char* word : {"of", "OF", "Of"})
    if (strncmp(s, word, 2) == 0) return 2;
  return 0;
}

size_t comment_text_length(const unsigned char* p) {
  if (p[0] == '*' || p[0] == '\n' || p[0] == ')' || p[0] == '\0') return 0;
  size_t length = 1;
  while (p[length] != '*' && p[length] != '\n' && p[length] != '\0') ++length;
  return length;
}

size_t operator_run_length(const unsigned char* p) {
  size_t length = 0;
  while (is(p[length], kOperator)) ++length;
  return length;
}

[[noreturn]] void out_of_buffer_memory() {
  throw OutOfMemory("out of dynamic memory in the event lexer");
}

}  // namespace

const char* token_name(Token token) {
  switch (token) {
#define EXPR_TOKEN_NAME(name) \
  case Token::name:           \
    return #name;
    EXPR_TOKENS(EXPR_TOKEN_NAME)
#undef EXPR_TOKEN_NAME
  }
  return "?";
}

void Lexer::reset(const char* text) {
  if (text == nullptr) text = "";
  text_ = next_ = token_ = reinterpret_cast<const unsigned char*>(text);
  in_comment_ = false;
  value_ = nullptr;
}

// Tries every rule active in the current state at p; the normal rules stay
// active inside comments. That is what makes an operator run that reaches past
// a '*' in a comment (as in "(*+*)" or "(***)") come out as a token: it is
// longer than the comment text that stops at the '*'.
Lexer::Match Lexer::longest_match(const unsigned char* p) const {
  Match best{kNoRule, 0};
  auto consider = [&best](Rule rule, size_t length) {
    if (length > best.length) best = Match{rule, length};
  };
  unsigned char c = p[0];
  if (is(c, kWhite)) consider(kSkipWhite, 1);
  consider(kOpenTaggedComment, tagged_comment_length(p));
  if (c == '(' && p[1] == '*') consider(kOpenComment, 2);
  if (in_comment_) {
    consider(kCommentText, comment_text_length(p));
    if (c == '*') consider(kCommentStar, 1);
    if (c == ')') consider(kCommentParen, 1);
    if (c == '*' && p[1] == ')') consider(kCloseComment, 2);
  }
  consider(kOf, of_length(p));
  for (const auto& punctuation : kPunctuation)
    if (c == punctuation.c) consider(punctuation.rule, 1);
  if (is(c, kLetter)) consider(kIdentifier, alnum_tail_length(p));
  consider(kOperatorRun, operator_run_length(p));
  if (is(c, kDigit)) consider(kNumber, alnum_tail_length(p));
  consider(kDropChar, 1);
  return best;
}

nocasestring Lexer::make_value(const unsigned char* p, size_t length) {
  try {
    buffer_.assign(reinterpret_cast<const char*>(p), length);
  } catch (const std::bad_alloc&) {
    out_of_buffer_memory();
  }
  return mknocasestring(buffer_.c_str());
}

Token Lexer::next_token() {
  value_ = nullptr;
  for (;;) {
    const unsigned char* p = next_;
    token_ = p;
    if (*p == '\0') return Token::END;  // also ends an unclosed comment
    Match match = longest_match(p);
    next_ = p + match.length;
    switch (match.rule) {
      case kSkipWhite:
      case kCommentText:
      case kCommentStar:
      case kCommentParen:
        break;
      case kOpenTaggedComment:
      case kOpenComment:
        in_comment_ = true;
        break;
      case kCloseComment:
        in_comment_ = false;
        break;
      case kOf:
        return Token::OF;
      case kIdentifier:
        value_ = make_value(p, match.length);
        return Token::IDENT;
      case kOperatorRun:
      case kNumber:
        value_ = make_value(p, match.length);
        return Token::OPSYM;
      case kDropChar:
        // On stderr, not stdout: stdout carries the driver's answer lines.
        fputc(*p, stderr);
        break;
      default:
        for (const auto& punctuation : kPunctuation)
          if (match.rule == punctuation.rule) return punctuation.token;
        KC_NO_DEFAULT("Lexer::next_token");
    }
  }
}

std::string_view Lexer::text() const {
  return std::string_view(reinterpret_cast<const char*>(token_), next_ - token_);
}

int Lexer::line() const {
  int line = 1;
  for (const unsigned char* p = text_; p < next_; ++p)
    if (*p == '\n') ++line;
  return line;
}

int Lexer::column() const {
  int column = 1;
  for (const unsigned char* p = text_; p < next_; ++p) {
    if (*p == '\n')
      column = 1;
    else if (*p == '\t')
      column += 8 - column % 8;
    else
      ++column;
  }
  return column;
}

}  // namespace expr
