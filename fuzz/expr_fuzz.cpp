// Fuzz target: the event lexer and the event grammar.
//
// Each input is one event text (it ends at its first NUL byte, as texts from a
// driver line do). The lexer must reach the end of the text within one token
// per character and then keep answering END. A text that parses must give the
// same shared event when parsed again, and the event's answer text must parse
// back into that very event, since a driver sends back the events it is given.
#include <cstdint>
#include <cstring>
#include <string>

#include "events/unparse.h"
#include "expr/expr.h"
#include "expr/lexer.h"
#include "fuzz/fuzz_support.h"

namespace {

void fail(const std::string& why, const std::string& text) {
  fuzz::property_failed("expr_fuzz", why + " for the text \"" + text.substr(0, 300) + "\"");
}

void lex_to_end(const std::string& text) {
  expr::Lexer lexer;
  lexer.reset(text.c_str());
  std::size_t tokens = 0;
  for (;;) {
    expr::Token token = lexer.next_token();
    if (token == expr::Token::END) break;
    if (++tokens > text.size()) fail("more tokens than characters", text);
    bool valued = token == expr::Token::IDENT || token == expr::Token::OPSYM;
    if (valued != (lexer.value() != nullptr)) fail("a token value is missing or stray", text);
    if (valued && kc_ci_strcmp(lexer.value()->name, std::string(lexer.text()).c_str()) != 0)
      fail("a token value differs from its text", text);
    if (lexer.text().empty()) fail("an empty token", text);
  }
  if (lexer.next_token() != expr::Token::END) fail("a token after the end", text);
}

std::string rendered;
void render(const char* piece, uview /*view*/) {
  rendered += piece;
}

void parse_and_render(const std::string& text) {
  ut_event_option option = parse_event_option(text.c_str());
  ut_event event = parse_event(text.c_str());
  if (option == nullptr) {
    if (event != nullptr) fail("parse_event accepts what parse_event_option refuses", text);
    if (*event_parse_error() == '\0') fail("a failed parse without a reason", text);
    return;
  }
  if (option->prod_sel == sel_UT_NoEvent) {
    if (event != nullptr) fail("an event from a text without one", text);
  } else if (option->prod_sel != sel_UT_YesEvent || option->ut_event_1 != event) {
    fail("a second parse gives another event", text);
  }
  kc_free_fresh_node(option);
  if (event == nullptr) return;

  rendered.clear();
  unparse_ut_event(event, render, base_view);
  ut_event again = parse_event(rendered.c_str());
  // Infix chains are read without nesting but written as nested applications,
  // so a long chain can be written deeper than the parser's nesting limit.
  // That limit is part of the notation; only such texts may fail to come back.
  if (again == nullptr && std::strncmp(event_parse_error(), "parser stack overflow", 21) == 0)
    return;
  if (again != event)
    fail("the answer text \"" + rendered.substr(0, 300) + "\" does not parse back to the event",
         text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = bytes.substr(0, bytes.find('\0'));
  lex_to_end(text);
  parse_and_render(text);
  return 0;
}
