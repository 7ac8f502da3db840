/*
 * Turns DOT text into a DotGraph of numbered nodes and labelled edges, and writes strings back in
 * DOT syntax. read_dot first checks the bytes, then runs a Parser, which pulls tokens from a Lexer
 * and looks one token ahead. A fault at any depth is thrown as a Failure and becomes the returned
 * DotError in read_dot, so the parsing functions return no error codes. Spans are byte offsets
 * into the caller's text, which is why the steps before parsing must not shift it.
 */
#include "models/dot_reader.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include "base/printable.h"

namespace {

// Bounds the recursion from statement_list through statement to subgraph and back, so that a file
// of many opening braces gives an error instead of exhausting the stack.
constexpr int kMaxNesting = 64;

// Bytes from 0x80 up count as letters, so a multi-byte UTF-8 character stays whole inside a name.
// The parameter is unsigned because a signed char would make those bytes negative and fail the
// comparison; callers cast first.
bool is_letter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Folds the case of ASCII letters only, which is enough for the DOT keywords and the br tag and
// does not depend on the locale.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Counts from the start of the text at each call, which is fine for check_text as it asks once, on
// a fault. The Lexer keeps its own running count instead.
std::size_t line_of(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// Runs over the whole text before any parsing, so the first bad byte is reported even if a syntax
// error comes earlier, and the later code can copy names and labels without checking their
// encoding.
std::optional<DotError> check_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\0') {
      return DotError{line_of(text, i), "NUL byte in the line: this is not a text file"};
    }
    std::size_t length = utf8_length(text.substr(i));
    if (length == 0) {
      char hex[8];
      // Without the cast a negative char would be widened and print as eight hex digits; with it
      // the byte E9 gives 0xE9, which fits the buffer with its ending zero.
      std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(text[i]));
      return DotError{line_of(text, i),
                      std::string("byte ") + hex + " is not UTF-8: a DOT file is UTF-8 text"};
    }
    i += length;
  }
  return std::nullopt;
}

enum class Kind {
  end,
  id,    // a bare name, a numeral or a quoted string
  html,  // <...>
  open_brace,
  close_brace,
  open_bracket,
  close_bracket,
  semicolon,
  comma,
  equals,
  colon,
  arrow,       // ->
  undirected,  // --
};

// The text is the value after escapes and joins, so its size can differ from the span, which
// covers the source including quotes: a string written "a\"b" has a text of 3 bytes and a span of
// 6. A default token stands for the end of the file.
struct Token {
  Kind kind = Kind::end;
  std::string text;   // the ID's value; the content of an HTML string
  bool bare = false;  // a bare name or numeral (keywords are bare)
  std::size_t line = 1;
  DotSpan span;
};

std::string describe(const Token& token) {
  switch (token.kind) {
    case Kind::end:
      return "the end of the file";
    case Kind::id:
      // Quoted IDs are marked as strings so that a message tells the string "node" from the
      // keyword node.
      return token.bare ? printable(token.text) : "the string " + printable(token.text);
    case Kind::html:
      return "the HTML string " + printable(token.text);
    case Kind::open_brace:
      return "'{'";
    case Kind::close_brace:
      return "'}'";
    case Kind::open_bracket:
      return "'['";
    case Kind::close_bracket:
      return "']'";
    case Kind::semicolon:
      return "';'";
    case Kind::comma:
      return "','";
    case Kind::equals:
      return "'='";
    case Kind::colon:
      return "':'";
    case Kind::arrow:
      return "'->'";
    case Kind::undirected:
      return "'--'";
  }
  return "?";
}

struct Failure {
  DotError error;
};

// Splits the text into tokens, one at a time; a fault throws a Failure.
class Lexer {
 public:
  // Keeps a view, not a copy: the text must outlive the lexer.
  explicit Lexer(std::string_view text) : text_(text) {}

  // The line and offset are taken after blanks and comments, so they point at the token's first
  // character, also for a string that spans several lines. At the end of the text each further
  // call returns an end token again.
  Token next() {
    skip_blanks_and_comments();
    Token token;
    token.line = line_;
    token.span.offset = pos_;
    if (pos_ >= text_.size()) return token;
    const unsigned char c = static_cast<unsigned char>(text_[pos_]);
    switch (c) {
      case '{':
        return single(token, Kind::open_brace);
      case '}':
        return single(token, Kind::close_brace);
      case '[':
        return single(token, Kind::open_bracket);
      case ']':
        return single(token, Kind::close_bracket);
      case ';':
        return single(token, Kind::semicolon);
      case ',':
        return single(token, Kind::comma);
      case '=':
        return single(token, Kind::equals);
      case ':':
        return single(token, Kind::colon);
      case '"':
        read_quoted(token);
        return token;
      case '<':
        read_html(token);
        return token;
      default:
        break;
    }
    // Tested before numerals, since both may start with a minus: -> and -- are edge operators,
    // while -5 falls through to the numeral branch.
    if (c == '-' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '>' || text_[pos_ + 1] == '-')) {
      token.kind = text_[pos_ + 1] == '>' ? Kind::arrow : Kind::undirected;
      pos_ += 2;
      token.span.length = 2;
      return token;
    }
    // A name ends at the first byte that is neither letter nor digit, so a-b is not one name and
    // has to be quoted.
    if (is_letter(c)) {
      std::size_t end = pos_ + 1;
      while (end < text_.size() && (is_letter(static_cast<unsigned char>(text_[end])) ||
                                    is_digit(static_cast<unsigned char>(text_[end])))) {
        ++end;
      }
      return bare(token, end);
    }
    if (c == '-' || c == '.' || is_digit(c)) {
      std::size_t end = pos_ + (c == '-' ? 1 : 0);
      // Counts digits on both sides of the point, so that .5, 5. and -.5 are numerals but a lone
      // minus or point is not and ends in the error below.
      std::size_t digits = 0;
      while (end < text_.size() && is_digit(static_cast<unsigned char>(text_[end])))
        ++end, ++digits;
      if (end < text_.size() && text_[end] == '.') {
        ++end;
        while (end < text_.size() && is_digit(static_cast<unsigned char>(text_[end]))) {
          ++end, ++digits;
        }
      }
      if (digits > 0) return bare(token, end);
    }
    fail(line_, "unexpected character " + printable(text_.substr(pos_, utf8_length())));
  }

  // Public and const so that the parser and the HTML decoding, which hold a const reference, can
  // report faults the same way. It never returns, so callers need no code for the failed case.
  [[noreturn]] void fail(std::size_t line, std::string message) const {
    throw Failure{DotError{line, std::move(message)}};
  }

 private:
  Token& single(Token& token, Kind kind) {
    token.kind = kind;
    token.span.length = 1;
    ++pos_;
    return token;
  }

  // Must be called while pos_ is still at the token's first byte; end is one past its last. It
  // moves pos_ directly because names and numerals contain no line end to count.
  Token& bare(Token& token, std::size_t end) {
    token.kind = Kind::id;
    token.bare = true;
    token.text = std::string(text_.substr(pos_, end - pos_));
    token.span.length = end - pos_;
    pos_ = end;
    return token;
  }

  // Falls back to 1 so that an error message shows at least one byte. The :: is needed to reach
  // the free function, which this member hides.
  std::size_t utf8_length() const {
    std::size_t length = ::utf8_length(text_.substr(pos_));
    return length == 0 ? 1 : length;
  }

  // Keeps line_ in step with pos_. Any skip that may cross a line end has to go through here, or
  // later tokens and errors would carry a line that is too small.
  void advance(std::size_t count) {
    for (std::size_t i = 0; i < count && pos_ < text_.size(); ++i) line_ += text_[pos_++] == '\n';
  }

  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_space(c)) {
        // The two loops below stop at the line end without taking it; the next round treats it as
        // a blank, and advance counts it.
        advance(1);
      } else if (c == '#' && at_line_start()) {
        // A line of C preprocessor output.
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        // The line of the opening is kept because that is where an unclosed comment is reported.
        const std::size_t line = line_;
        std::size_t close = text_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) fail(line, "comment '/*' is never closed");
        advance(close + 2 - pos_);
      } else {
        return;
      }
    }
  }

  // A # starts a skipped line only if nothing but blanks and tabs stand before it on that line;
  // after other text, it is an unexpected character.
  bool at_line_start() const {
    for (std::size_t i = pos_; i > 0; --i) {
      if (text_[i - 1] == '\n') return true;
      if (text_[i - 1] != ' ' && text_[i - 1] != '\t') return false;
    }
    return true;
  }

  // "..." with \" for a quote and backslash-newline to continue a line; any
  // other backslash stays as written. "a" + "b" is one string.
  void read_quoted(Token& token) {
    token.kind = Kind::id;
    for (;;) {
      // Taken anew for each joined piece, so an unclosed string is reported where that piece
      // opens, not where the first one did.
      const std::size_t line = line_;
      advance(1);  // the opening quote
      for (;;) {
        if (pos_ >= text_.size()) fail(line, "string is never closed: '\"' missing");
        const char c = text_[pos_];
        if (c == '"') {
          advance(1);
          break;
        }
        if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          token.text += '"';
          advance(2);
        } else if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
          advance(2);
        } else if (c == '\\' && pos_ + 2 < text_.size() && text_[pos_ + 1] == '\r' &&
                   text_[pos_ + 2] == '\n') {
          advance(3);
        } else {
          token.text += c;
          advance(1);
        }
      }
      // Set again after each piece, so the span of "a" + "b" runs from the first opening quote to
      // the last closing one, without trailing blanks.
      token.span.length = pos_ - token.span.offset;
      // Concatenation: the string, blanks, '+', blanks, another string.
      const std::size_t after = pos_;
      const std::size_t after_line = line_;
      skip_blanks_and_comments();
      if (pos_ < text_.size() && text_[pos_] == '+') {
        advance(1);
        skip_blanks_and_comments();
        if (pos_ < text_.size() && text_[pos_] == '"') continue;
        fail(line_, "'+' joins two quoted strings: expected a string after it");
      }
      // No + followed, so the look ahead is undone and both position and line return to just after
      // the closing quote; next() skips the same blanks again.
      pos_ = after;
      line_ = after_line;
      return;
    }
  }

  // <...> with balanced angle brackets inside.
  void read_html(Token& token) {
    token.kind = Kind::html;
    const std::size_t line = line_;
    // The opening bracket raises the depth to 1 in the first round, so the loop ends at its own
    // partner: in <a<b>c> the depth goes 1, 2, 1, 0 and the text is a<b>c.
    int depth = 0;
    std::size_t start = pos_ + 1;
    for (;;) {
      if (pos_ >= text_.size()) fail(line, "HTML string is never closed: '>' missing");
      const char c = text_[pos_];
      if (c == '<') ++depth;
      if (c == '>' && --depth == 0) break;
      advance(1);
    }
    token.text = std::string(text_.substr(start, pos_ - start));
    advance(1);
    token.span.length = pos_ - token.span.offset;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

// The character that a numeric reference names ("#65" or "#x41", the text
// between '&' and ';'); none for a code point of no character.
std::optional<char32_t> numeric_reference(std::string_view name) {
  // The caller guarantees that name starts with #. A bare # or #x leaves no digits and names
  // nothing.
  const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  unsigned long code = 0;
  for (char d : digits) {
    const int value = d >= '0' && d <= '9'          ? d - '0'
                      : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                      : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                    : -1;
    if (value < 0) return std::nullopt;
    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
    // Checked after every digit, so the code stays small enough that the next multiplication
    // cannot overflow, however many digits are given. #x41 gives 4, then 4 * 16 + 1 = 65, the
    // letter A.
    if (code > 0x10FFFF) return std::nullopt;
  }
  // Zero would put a NUL byte into the label, and D800 to DFFF are surrogates, which UTF-8 cannot
  // encode.
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(code);
}

// The text of an HTML label (or of one of its lines): tags dropped, character
// entities replaced, runs of white space made one blank.
std::string decode_html_text(std::string_view html, std::size_t line, const Lexer& lexer) {
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
  };
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (c == '<') {
      std::size_t close = html.find('>', i);
      // An unclosed tag drops the rest of the text: i moves to the end and the loop stops.
      i = close == std::string_view::npos ? html.size() : close;
      continue;
    }
    if (c == '&') {
      std::size_t semicolon = html.find(';', i);
      std::string_view name = semicolon == std::string_view::npos
                                  ? std::string_view()
                                  : html.substr(i + 1, semicolon - i - 1);
      // An ampersand that starts no plausible name is kept as written, so AT&T or "a & b; c"
      // passes unchanged. Something that looks like a name but is unknown is an error further
      // down.
      bool is_name = !name.empty() && name.size() <= 10;
      for (char n : name)
        is_name = is_name && (is_letter(static_cast<unsigned char>(n)) ||
                              is_digit(static_cast<unsigned char>(n)) || n == '#');
      if (is_name) {
        std::optional<std::string> replacement;
        for (const auto& [entity, text] : kEntities) {
          if (name == entity) replacement = std::string(text);
        }
        if (!replacement && name[0] == '#') {
          const std::optional<char32_t> code = numeric_reference(name);
          if (!code) {
            lexer.fail(line, "character reference " + printable(html.substr(i, name.size() + 2)) +
                                 " names no character");
          }
          replacement = utf8_encode(*code);
        }
        if (!replacement) {
          lexer.fail(line, "unknown character entity " +
                               printable(html.substr(i, name.size() + 2)) + " in an HTML label");
        }
        out += *replacement;
        // Continues after the semicolon, so a replacement is not decoded a second time: &amp;lt;
        // becomes the text &lt; and not a bracket.
        i = semicolon;
        continue;
      }
    }
    out += is_space(c) ? ' ' : c;
  }
  // Blanks as HTML shows them: runs are one blank, none at the ends.
  std::string collapsed;
  for (char c : out) {
    // Dropping a blank when nothing is kept yet trims the front, and dropping one after another
    // shortens runs. At most one blank can be left at the end, so a single pop_back is enough.
    if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += c;
  }
  if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

// True for a line-break tag: <br>, <br/>, <br />, <BR ALIGN="LEFT"/>.
bool is_line_break_tag(std::string_view tag) {
  if (tag.size() < 3 || tag[0] != '<' || !same_word(tag.substr(1, 2), "br")) return false;
  // The character after br must end the name; otherwise a longer tag name that merely starts with
  // br would count as a line break.
  const char after = tag.size() > 3 ? tag[3] : '>';
  return after == '>' || after == '/' || is_space(after);
}

struct HtmlLabel {
  std::string text;                // the lines joined with '\n'
  std::vector<std::string> lines;  // when the label has line breaks
};

// An HTML label's text; with line breaks, also each line on its own.
HtmlLabel decode_html(std::string_view html, std::size_t line, const Lexer& lexer) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    const std::size_t close = html.find('>', i);
    if (close == std::string_view::npos) break;
    if (is_line_break_tag(html.substr(i, close + 1 - i))) {
      parts.push_back(html.substr(start, i - start));
      start = close + 1;
    }
    i = close;
  }
  if (parts.empty()) return HtmlLabel{decode_html_text(html, line, lexer), {}};
  parts.push_back(html.substr(start));
  HtmlLabel label;
  for (std::string_view part : parts) {
    // Asks for earlier lines, not earlier text, so an empty first line still gets its separator
    // and the text has one line end fewer than there are lines.
    if (!label.lines.empty()) label.text += '\n';
    label.lines.push_back(decode_html_text(part, line, lexer));
    label.text += label.lines.back();
  }
  return label;
}

// The label that edge [label=...] gives to later edges without their own. Each subgraph works on a
// copy.
struct EdgeDefaults {
  bool has_label = false;
  std::string label;
  std::vector<std::string> label_lines;
};

// Recursive descent over the DOT grammar, one function per rule.
class Parser {
 public:
  // Reads the first token, so token_ is valid in every rule. This can already throw a Failure, so
  // the parser must be constructed inside the try block.
  explicit Parser(std::string_view text) : text_(text), lexer_(text) { advance(); }

  // To be called once: the result is moved out of the parser at the end. A file holds exactly one
  // graph, and text after its closing brace is an error.
  DotGraph graph() {
    if (is_keyword("strict")) advance();
    if (is_keyword("graph")) {
      fail("an undirected graph ('graph') is no state machine: write 'digraph'");
    }
    if (!is_keyword("digraph"))
      fail("expected 'digraph' at the start of the graph, found " + found());
    advance();
    if (token_.kind == Kind::id || token_.kind == Kind::html) advance();  // the graph's name
    // Kept before the brace is consumed, so that a missing closing brace can be reported with the
    // line of its opening.
    const std::size_t open_line = token_.line;
    expect(Kind::open_brace, "after 'digraph' and its name");
    EdgeDefaults defaults;
    statement_list(open_line, defaults, 0);  // the graph's own braces nest no subgraph
    graph_.last_line = token_.line;
    advance();  // the closing brace
    if (token_.kind != Kind::end) fail("text after the end of the graph: " + found());
    return std::move(graph_);
  }

 private:
  [[noreturn]] void fail(std::string message) const {
    lexer_.fail(token_.line, std::move(message));
  }

  std::string found() const { return describe(token_); }

  // Saves the end of the token being dropped before reading the next. A statement can thus learn
  // where it ended although the parser already looks at the token after it.
  void advance() {
    last_end_ = token_.span.offset + token_.span.length;
    token_ = lexer_.next();
  }

  // Requires a bare token, so a quoted "node" is an ordinary ID. Case does not matter: Digraph is
  // a keyword too.
  bool is_keyword(std::string_view word) const {
    return token_.kind == Kind::id && token_.bare && same_word(token_.text, word);
  }

  bool is_any_keyword() const {
    for (std::string_view word : {"node", "edge", "graph", "digraph", "subgraph", "strict"}) {
      if (is_keyword(word)) return true;
    }
    return false;
  }

  void expect(Kind kind, std::string_view where) {
    if (token_.kind != kind) {
      Token wanted;
      wanted.kind = kind;
      fail("expected " + describe(wanted) + " " + std::string(where) + ", found " + found());
    }
    advance();
  }

  // Statements up to the closing brace, which is left as the current token.
  void statement_list(std::size_t open_line, EdgeDefaults& defaults, int depth) {
    for (;;) {
      if (token_.kind == Kind::close_brace) return;
      if (token_.kind == Kind::end) {
        lexer_.fail(token_.line,
                    "'{' on line " + std::to_string(open_line) + " is never closed: '}' missing");
      }
      statement(defaults, depth);
      // The semicolon is optional, but at most one is taken; a second in a row is reported as a
      // missing statement.
      if (token_.kind == Kind::semicolon) advance();
    }
  }

  // The order of the tests matters: keywords are IDs to the lexer, so subgraphs and default
  // attributes are recognised before the token is taken as a node. The token after the first ID
  // then tells a graph attribute from a node or an edge.
  void statement(EdgeDefaults& defaults, int depth) {
    if (token_.kind == Kind::open_brace || is_keyword("subgraph")) {
      subgraph(defaults, depth);
      if (token_.kind == Kind::arrow || token_.kind == Kind::undirected) {
        fail("an edge from a subgraph is not read: write each edge on its own");
      }
      return;
    }
    if (is_keyword("graph") || is_keyword("node") || is_keyword("edge")) {
      const bool edge = is_keyword("edge");
      advance();
      if (token_.kind != Kind::open_bracket)
        fail("expected '[' after the keyword, found " + found());
      std::optional<Attribute> label = attribute_lists();
      // Attributes of graph and node are parsed but not kept. An edge list without a label, such
      // as edge [color=red], leaves the earlier default label in force.
      if (edge && label) {
        defaults.has_label = true;
        defaults.label = label->value;
        defaults.label_lines = label->lines;
      }
      return;
    }
    if (token_.kind != Kind::id && token_.kind != Kind::html) {
      fail("expected a statement, found " + found());
    }
    if (is_any_keyword()) fail("expected a statement, found the keyword " + found());
    Token first = std::move(token_);
    advance();
    if (token_.kind == Kind::equals) {  // a graph attribute: name = value
      advance();
      if (token_.kind != Kind::id && token_.kind != Kind::html) {
        fail("expected a value after '=', found " + found());
      }
      advance();
      return;
    }
    std::vector<Token> ends;
    ends.push_back(std::move(first));
    port();
    while (token_.kind == Kind::arrow || token_.kind == Kind::undirected) {
      if (token_.kind == Kind::undirected)
        fail("'--' joins nodes of undirected graphs: write '->'");
      advance();
      if (token_.kind == Kind::open_brace || is_keyword("subgraph")) {
        fail("an edge to a subgraph is not read: write each edge on its own");
      }
      if ((token_.kind != Kind::id && token_.kind != Kind::html) || is_any_keyword()) {
        fail("expected a node after '->', found " + found());
      }
      ends.push_back(std::move(token_));
      advance();
      port();
    }
    std::optional<Attribute> label;
    if (token_.kind == Kind::open_bracket) label = attribute_lists();
    // Must be read before another token is consumed: it is the end of the closing bracket, or of
    // the last node or port if there are no attributes. In a -> b [label="x"]; it is 18, the
    // offset of the semicolon.
    const std::size_t statement_end = last_end_;
    std::vector<uint32_t> nodes;
    // Numbers are given in order of appearance once the statement has been parsed. For a -> b -> a
    // in a new graph they are 0, 1, 0, and the loop below makes the edges 0 to 1 and 1 to 0. A
    // single node adds no edge.
    for (const Token& end : ends) nodes.push_back(node(end));
    for (std::size_t i = 0; i + 1 < ends.size(); ++i) {
      DotEdge edge;
      edge.source = nodes[i];
      edge.target = nodes[i + 1];
      edge.line = ends[i].line;
      edge.target_span = ends[i + 1].span;
      // Edges of a chain share one attribute list and one statement_end, so a change to the label
      // text in the source would touch all of them.
      edge.chained = ends.size() > 2;
      if (label) {
        edge.has_label = true;
        edge.label = label->value;
        edge.label_lines = label->lines;
        edge.label_line = label->line;
        edge.label_span = label->span;
      } else if (defaults.has_label) {
        edge.has_label = true;
        edge.label = defaults.label;
        edge.label_lines = defaults.label_lines;
        // An inherited label is not written in this statement, so the edge's own line stands in
        // and label_span is left unset.
        edge.label_line = edge.line;
      }
      edge.statement_end = statement_end;
      graph_.edges.push_back(std::move(edge));
    }
  }

  void subgraph(const EdgeDefaults& outer, int depth) {
    // The graph body has depth 0, so 64 nested subgraphs are read and the 65th is refused.
    if (depth >= kMaxNesting) {
      fail("subgraphs nested more than " + std::to_string(kMaxNesting) + " deep");
    }
    if (is_keyword("subgraph")) {
      advance();
      if (token_.kind == Kind::id && !is_any_keyword()) advance();  // its name
    }
    const std::size_t open_line = token_.line;
    expect(Kind::open_brace, "to open the subgraph");
    // Nodes, unlike these defaults, are shared by the whole graph: a name used in two subgraphs is
    // one node.
    EdgeDefaults defaults = outer;  // defaults set inside stay inside
    statement_list(open_line, defaults, depth + 1);
    advance();
  }

  // ":port" or ":port:compass" after a node's ID: read and ignored.
  void port() {
    for (int parts = 0; parts < 2 && token_.kind == Kind::colon; ++parts) {
      advance();
      if (token_.kind != Kind::id) fail("expected a port name after ':', found " + found());
      advance();
    }
  }

  struct Attribute {
    std::string value;
    std::vector<std::string> lines;
    std::size_t line;
    DotSpan span;
  };

  // One or more "[name = value, ...]"; returns the last label, decoded.
  std::optional<Attribute> attribute_lists() {
    std::optional<Attribute> label;
    while (token_.kind == Kind::open_bracket) {
      const std::size_t open_line = token_.line;
      advance();
      while (token_.kind != Kind::close_bracket) {
        // The end token repeats forever, so without this test an unclosed list would not be
        // reported as such.
        if (token_.kind == Kind::end) {
          lexer_.fail(token_.line,
                      "'[' on line " + std::to_string(open_line) + " is never closed: ']' missing");
        }
        if (token_.kind != Kind::id) fail("expected an attribute name, found " + found());
        // Compared exactly, so Label is another attribute, while a quoted "label" counts.
        const bool is_label = token_.text == "label";
        advance();
        if (token_.kind != Kind::equals) {
          fail("expected '=' after the attribute name, found " + found());
        }
        advance();
        if (token_.kind != Kind::id && token_.kind != Kind::html) {
          fail("expected the attribute's value after '=', found " + found());
        }
        if (is_label) {
          // Only HTML values are decoded and split into lines. A quoted one keeps sequences such
          // as backslash-n as written.
          HtmlLabel value = token_.kind == Kind::html
                                ? decode_html(token_.text, token_.line, lexer_)
                                : HtmlLabel{token_.text, {}};
          // Measured in bytes after decoding, so tags in an HTML label do not count; a label of
          // exactly the limit is accepted.
          if (value.text.size() > kDotMaxTextBytes) {
            fail("label of " + std::to_string(value.text.size()) + " bytes is too long (at most " +
                 std::to_string(kDotMaxTextBytes) + ")");
          }
          label =
              Attribute{std::move(value.text), std::move(value.lines), token_.line, token_.span};
        }
        advance();
        if (token_.kind == Kind::comma || token_.kind == Kind::semicolon) advance();
      }
      advance();
    }
    return label;
  }

  // Returns the node's number, which is its index in graph_.nodes: the size is read before the
  // node is appended. A repeated name keeps its first number and line. The key is the token's
  // value, so a and "a" are the same node.
  uint32_t node(const Token& token) {
    if (token.text.size() > kDotMaxTextBytes) {
      lexer_.fail(token.line, "node name of " + std::to_string(token.text.size()) +
                                  " bytes is too long (at most " +
                                  std::to_string(kDotMaxTextBytes) + ")");
    }
    auto [entry, added] =
        node_numbers_.try_emplace(token.text, static_cast<uint32_t>(graph_.nodes.size()));
    if (added) graph_.nodes.push_back(DotNode{token.text, token.line});
    return entry->second;
  }

  std::string_view text_;
  Lexer lexer_;
  Token token_;
  std::size_t last_end_ = 0;  // where the last token read ends
  DotGraph graph_;
  std::unordered_map<std::string, uint32_t> node_numbers_;
};

}  // namespace

// The checks run from bytes to blank text to grammar, so an empty file gets its own message
// instead of a missing digraph.
std::variant<DotGraph, DotError> read_dot(std::string_view text) {
  if (std::optional<DotError> error = check_text(text)) return *error;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::size_t skipped = 0;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) skipped = kByteOrderMark.size();
  bool blank = true;
  for (char c : text.substr(skipped)) blank = blank && is_space(c);
  if (blank) return DotError{1, "empty file: expected a graph 'digraph { ... }'"};
  try {
    if (skipped == 0) return Parser(text).graph();
    // The byte order mark is read as blanks, so that spans stay offsets into
    // the text as given.
    std::string copy(text);
    // Three blanks replace the three bytes of the mark, so the length is unchanged. Cutting them
    // off would make every span 3 too small. The copy must live until graph() returns, as the
    // parser only views it.
    copy.replace(0, skipped, skipped, ' ');
    return Parser(copy).graph();
  } catch (const Failure& failure) {
    return failure.error;
  }
}

// True if the text can be written without quotes and still be read as the same ID. Numerals such
// as 42 give false, and so does Node, because keywords match in any case.
bool is_bare_dot_id(std::string_view text) {
  if (text.empty() || !is_letter(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text) {
    if (!is_letter(static_cast<unsigned char>(c)) && !is_digit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  for (std::string_view word : {"node", "edge", "graph", "digraph", "subgraph", "strict"}) {
    if (same_word(text, word)) return false;
  }
  return true;
}

// The inverse of Lexer::read_quoted: reading the result gives back the same bytes. Other
// backslashes are not doubled, because the reader keeps them as written and would return two.
std::string quoted_dot_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      out += "\\\"";
      continue;
    }
    out += text[i];
    // A backslash before a quote, a line end or the closing quote would be
    // read as an escape: an empty continuation line after it keeps it literal.
    const bool last = i + 1 == text.size();
    if (text[i] == '\\' &&
        (last || text[i + 1] == '"' || text[i + 1] == '\n' || text[i + 1] == '\r')) {
      // For a text that ends in a backslash, the output is that backslash, then a backslash and a
      // line end, then the closing quote. The reader keeps the first, since another backslash
      // follows it, and drops the pair.
      out += "\\\n";
    }
  }
  return out + "\"";
}
