// Event lexer: splits an event text such as "G !f(x, y) ?z" into tokens.
//
// Every position takes the longest match among the rules active in the current
// state (normal or comment), ties going to the earlier rule; lexer.cpp lists the
// rules in priority order. No character is an error: a character that starts no
// token is written unchanged to standard error and dropped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "terms/terms.h"

namespace expr {

// The one list of token kinds.
#define EXPR_TOKENS(X) \
  X(END)               \
  X(IDENT)             \
  X(OPSYM)             \
  X(BANG)              \
  X(QUESTION)          \
  X(LPAREN)            \
  X(RPAREN)            \
  X(COMMA)             \
  X(OF)                \
  X(EQUAL)             \
  X(SEMICOLON)         \
  X(STAR)              \
  X(LBRACKET)          \
  X(RBRACKET)

/// Token kinds. END is the end of the text; IDENT and OPSYM carry a value.
enum class Token {
#define EXPR_TOKEN_ENUM(name) name,
  EXPR_TOKENS(EXPR_TOKEN_ENUM)
#undef EXPR_TOKEN_ENUM
};

/// The token kind's name, as spelled in the enum ("IDENT", "END", ...).
const char* token_name(Token token);

class Lexer {
 public:
  /// Starts over on a zero-terminated text, in the normal state. The text is
  /// not copied and must stay unchanged while the lexer reads it.
  void reset(const char* text);

  /// The next token; END at the end of the text, and again on every later call.
  /// Characters that start no token are written to stderr on the way.
  Token next_token();

  /// The nocasestring of the last IDENT or OPSYM token; null after other tokens.
  nocasestring value() const { return value_; }

  /// The characters matched by the last token (empty for END).
  std::string_view text() const;

  /// Where reading stands, for error messages: line from 1, column from 1
  /// (a tab moves to the next multiple of 8), just after the last token.
  int line() const;
  int column() const;

  /// True while inside a comment.
  bool in_comment() const { return in_comment_; }

 private:
  struct Match {
    int rule;
    size_t length;
  };
  Match longest_match(const unsigned char* p) const;
  nocasestring make_value(const unsigned char* p, size_t length);

  const unsigned char* text_ = nullptr;   // start of the text, for positions
  const unsigned char* next_ = nullptr;   // next unread character
  const unsigned char* token_ = nullptr;  // start of the last token
  bool in_comment_ = false;
  nocasestring value_ = nullptr;
  std::string buffer_;  // the last value's text, zero-terminated; grows as needed
};

}  // namespace expr
