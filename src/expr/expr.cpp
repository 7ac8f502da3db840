// Event grammar: recursive descent with one token of lookahead, one function per
// production, no error recovery (the first token without an action ends the
// parse as failed, and nothing after it is read).
//
//   event_expr  : (empty) | name experiments
//   experiments : experiments experiment | experiment | (empty)
//   experiment  : BANG term | QUESTION term
//   term        : term funcname primary | primary
//   primary     : funcname LPAREN arguments RPAREN | name | opname | LPAREN term RPAREN
//   arguments   : arguments COMMA term | term | (empty)
//   funcname    : opname | name
//   name        : IDENT
//   opname      : OPSYM
//
// An identifier or operator symbol followed by "(" always starts an application.
#include "expr/expr.h"

#include <cstddef>
#include <string>
#include <vector>

#include "expr/lexer.h"

namespace {

using expr::Token;

// How deep a text may nest. The notation's reference parser is a table-driven
// LALR(1) parser whose state stack starts at 200 entries, doubles when full and
// gives up ("parser stack overflow") when the stack would have to grow past
// 10,000 entries, that is as soon as it holds 10,000. We keep the height that
// stack would have, so that exactly the same texts are too deep:
//   - one entry for the initial state, then one per grammar symbol held;
//   - a shift pushes the token's symbol; a reduction replaces the symbols of
//     its right-hand side by one (an empty right-hand side pushes one);
//   - held while an inner part is parsed: the gate's name and "!" (the first
//     offer) or "experiments !" (later offers); "term funcname" after an infix
//     operator; "funcname (" in an application, "funcname ( arguments ," from
//     its second argument on; "(" around a parenthesised term;
//   - the closing ")" is pushed on top of its contents before the reduction,
//     so the innermost ")" is the deepest point of a nested text.
// Long offer lists, argument lists and infix chains are reduced as they go and
// do not grow the stack. Since every recursion of the parser below holds at
// least one entry, the limit also bounds the recursion depth.
constexpr int kMaxStackHeight = 10000;

class Parser {
 public:
  explicit Parser(const char* text) { lexer_.reset(text); }

  ut_event_option parse_event_expr();
  const std::string& error() const { return error_; }

 private:
  ut_experiments parse_experiments();
  ut_experiment parse_experiment();
  ut_term parse_term();
  ut_term parse_primary();
  ut_terms parse_arguments();

  // The stack model: the only place that counts and checks the height.
  bool push() {
    if (++height_ >= kMaxStackHeight) return fail("parser stack overflow");
    return true;
  }
  void reduce(int rhs_length) { height_ -= rhs_length - 1; }

  // Pushes the lookahead token and reads the next one.
  bool shift() {
    if (!push()) return false;
    look_ = lexer_.next_token();
    return true;
  }
  bool expect(Token token) { return look_ == token ? shift() : fail("parse error"); }
  bool starts_term() const {
    return look_ == Token::IDENT || look_ == Token::OPSYM || look_ == Token::LPAREN;
  }

  std::nullptr_t syntax_error() {
    fail("parse error");
    return nullptr;
  }
  bool fail(const char* reason) {
    if (error_.empty()) {
      error_ = std::string(reason) + " at line " + std::to_string(lexer_.line()) +
               ", near position " + std::to_string(lexer_.column());
    }
    return false;
  }

  expr::Lexer lexer_;
  Token look_ = Token::END;
  int height_ = 0;
  std::string error_;
  // Arguments of the applications being parsed, innermost last; each
  // application owns the part from the size it found on entry.
  std::vector<ut_term> arguments_;
};

// event_expr : (empty) | name experiments
ut_event_option Parser::parse_event_expr() {
  height_ = 1;  // the initial state
  look_ = lexer_.next_token();
  if (look_ == Token::END) return UT_NoEvent();
  if (look_ != Token::IDENT) return syntax_error();
  nocasestring name = lexer_.value();
  if (!shift()) return nullptr;
  ut_experiments offers = parse_experiments();
  if (offers == nullptr) return nullptr;
  if (look_ != Token::END) return syntax_error();
  ut_gate gate = eq_nocasestring(name, mknocasestring("i")) ? UT_Internal() : UT_External(name);
  return UT_YesEvent(UT_Event(gate, offers));
}

// experiments : experiments experiment | experiment | (empty)
// Offers are collected and linked once at the end, which gives the same shared
// list as appending them one by one, in linear time.
ut_experiments Parser::parse_experiments() {
  std::vector<ut_experiment> offers;
  while (look_ == Token::BANG || look_ == Token::QUESTION) {
    ut_experiment offer = parse_experiment();
    if (offer == nullptr) return nullptr;
    if (!offers.empty()) reduce(2);  // experiments experiment
    offers.push_back(offer);
  }
  if (offers.empty() && !push()) return nullptr;  // the empty list
  ut_experiments list = Nilut_experiments();
  for (auto it = offers.rbegin(); it != offers.rend(); ++it) list = Consut_experiments(*it, list);
  return list;
}

// experiment : BANG term | QUESTION term
ut_experiment Parser::parse_experiment() {
  if (!shift()) return nullptr;
  ut_term value = parse_term();
  if (value == nullptr) return nullptr;
  reduce(2);
  return UT_Experiment(value);
}

// term : term funcname primary | primary
// Infix applications associate to the left and share one precedence.
ut_term Parser::parse_term() {
  ut_term left = parse_primary();
  while (left != nullptr && (look_ == Token::IDENT || look_ == Token::OPSYM)) {
    nocasestring op = lexer_.value();
    if (!shift()) return nullptr;
    ut_term right = parse_primary();
    if (right == nullptr) return nullptr;
    reduce(3);
    left = UT_FunctionTerm(op, Consut_terms(left, Consut_terms(right, Nilut_terms())));
  }
  return left;
}

// primary : funcname LPAREN arguments RPAREN | name | opname | LPAREN term RPAREN
ut_term Parser::parse_primary() {
  switch (look_) {
    case Token::LPAREN: {
      if (!shift()) return nullptr;
      ut_term inner = parse_term();
      if (inner == nullptr || !expect(Token::RPAREN)) return nullptr;
      reduce(3);
      return inner;
    }
    case Token::IDENT:
    case Token::OPSYM: {
      nocasestring name = lexer_.value();
      if (!shift()) return nullptr;
      if (look_ != Token::LPAREN) return UT_FunctionTerm(name, Nilut_terms());
      if (!shift()) return nullptr;
      ut_terms arguments = parse_arguments();
      if (arguments == nullptr || !expect(Token::RPAREN)) return nullptr;
      reduce(4);
      return UT_FunctionTerm(name, arguments);
    }
    default:
      return syntax_error();
  }
}

// arguments : arguments COMMA term | term | (empty)
// The empty alternative followed by "," is what lets "f(,a)" through; every
// other empty argument is an error.
ut_terms Parser::parse_arguments() {
  size_t first = arguments_.size();
  if (starts_term()) {
    ut_term argument = parse_term();
    if (argument == nullptr) return nullptr;
    arguments_.push_back(argument);
  } else if (look_ == Token::COMMA || look_ == Token::RPAREN) {
    if (!push()) return nullptr;
  } else {
    return syntax_error();
  }
  while (look_ == Token::COMMA) {
    if (!shift()) return nullptr;
    ut_term argument = parse_term();
    if (argument == nullptr) return nullptr;
    reduce(3);
    arguments_.push_back(argument);
  }
  ut_terms list = Nilut_terms();
  for (size_t i = arguments_.size(); i > first; --i) list = Consut_terms(arguments_[i - 1], list);
  arguments_.resize(first);
  return list;
}

std::string last_error;

// Rebuilds a shared list with one more element at its end, without recursion.
template <class List, class Element>
List append_behind(List list, Element element, enum_operators nil_op, enum_operators cons_op,
                   List (*nil)(), List (*cons)(Element, List), Element (*head)(List),
                   List (*tail)(List), const char* function) {
  std::vector<Element> heads;
  for (List cell = list;; cell = tail(cell)) {
    KC_ASSERT_NONNULL(cell);
    if (cell->prod_sel == nil_op) break;
    if (cell->prod_sel != cons_op) KC_NO_DEFAULT(function);
    heads.push_back(head(cell));
  }
  List result = cons(element, nil());
  for (auto it = heads.rbegin(); it != heads.rend(); ++it) result = cons(*it, result);
  return result;
}

}  // namespace

ut_event_option parse_event_option(const char* text) {
  Parser parser(text);
  ut_event_option result = parser.parse_event_expr();
  last_error = result == nullptr ? parser.error() : std::string();
  return result;
}

ut_event parse_event(const char* text) {
  ut_event_option option = parse_event_option(text);
  if (option == nullptr || option->prod_sel != sel_UT_YesEvent) return nullptr;
  ut_event event = option->ut_event_1;
  kc_free_fresh_node(option);
  return event;
}

const char* event_parse_error() {
  return last_error.c_str();
}

ut_terms add_ut_term_behind(ut_terms list, ut_term term) {
  return append_behind<ut_terms, ut_term>(
      list, term, sel_Nilut_terms, sel_Consut_terms, Nilut_terms, Consut_terms,
      [](ut_terms cell) { return cell->ut_term_1; }, [](ut_terms cell) { return cell->ut_terms_1; },
      "add_ut_term_behind");
}

ut_experiments add_ut_experiment_behind(ut_experiments list, ut_experiment experiment) {
  return append_behind<ut_experiments, ut_experiment>(
      list, experiment, sel_Nilut_experiments, sel_Consut_experiments, Nilut_experiments,
      Consut_experiments, [](ut_experiments cell) { return cell->ut_experiment_1; },
      [](ut_experiments cell) { return cell->ut_experiments_1; }, "add_ut_experiment_behind");
}
