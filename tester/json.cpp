/*
 * Converts Json values to compact text and back. Writing walks the value recursively and appends
 * to one string, escaping whatever may not stand bare in a JSON string. Reading is done by a
 * Reader that moves a single position through the text; each parse function starts at the first
 * character of its construct and leaves the position just behind it. A failure is noted once
 * through fail and then passed up as an empty result, so a caller gets either the whole value or
 * none.
 */
#include "tester/json.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tester {

Json Json::object() {
  Json value;
  value.kind_ = Kind::Object;
  return value;
}

Json Json::strings(const std::vector<std::string>& texts) {
  std::vector<Json> items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.emplace_back(text);
  return Json(std::move(items));
}

// Appends without looking for an equal key, so duplicates are kept in order and still written out.
// The kind is left as it is: start from object(), or the members will not be written.
Json& Json::set(std::string key, Json value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

const Json* Json::find(std::string_view key) const {
  for (const auto& [name, value] : members_) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Kinds are compared first, so Integer 1 and Number 1.0 are unequal. Members are compared in
// order: {"a":1,"b":2} differs from {"b":2,"a":1}.
bool operator==(const Json& a, const Json& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Json::Kind::Null:
      return true;
    case Json::Kind::Bool:
      return a.bool_ == b.bool_;
    case Json::Kind::Integer:
      return a.integer_ == b.integer_;
    case Json::Kind::Number:
      return a.number_ == b.number_;
    case Json::Kind::String:
      return a.string_ == b.string_;
    case Json::Kind::Array:
      return a.items_ == b.items_;
    case Json::Kind::Object:
      return a.members_ == b.members_;
  }
  return false;
}

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes
// there are no valid sequence (overlong forms, surrogates and values above
// U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  unsigned int code;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // These checks need the full code: E0 80 80 has a proper lead and proper continuation bytes, yet
  // decodes to 0, which is below 0x800 and so overlong.
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  return length;
}

// The codes passed here are single bytes, at most 0xFF, so the text takes six characters and fits
// the buffer with its terminator.
void append_hex_escape(std::string& out, unsigned int code) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
  out += buffer;
}

// Goes through the text byte by byte, but copies a valid multi-byte sequence whole. A byte that
// starts no valid sequence is escaped alone, and the scan resumes at the very next byte, so one
// bad byte does not swallow good text after it.
void write_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          append_hex_escape(out, c);
        } else if (c >= 0x80) {
          const std::size_t length = utf8_sequence_length(text, i);
          if (length == 0) {
            append_hex_escape(out, c);
          } else {
            out.append(text.substr(i, length));
            i += length;
            // i already stands behind the sequence, so the ++i at the end of the loop must be
            // skipped.
            continue;
          }
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

void write_value(std::string& out, const Json& value) {
  switch (value.kind()) {
    case Json::Kind::Null:
      out += "null";
      break;
    case Json::Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      break;
    case Json::Kind::Integer:
      out += std::to_string(value.as_integer());
      break;
    case Json::Kind::Number: {
      // JSON has no text for infinities and NaN.
      if (!std::isfinite(value.as_number())) {
        out += "null";
        break;
      }
      char buffer[32];
      // 17 significant digits are enough to get the same double back on reading; 0.1 comes out as
      // 0.10000000000000001. The longest results have 24 characters, so the buffer suffices.
      std::snprintf(buffer, sizeof buffer, "%.17g", value.as_number());
      out += buffer;
      break;
    }
    case Json::Kind::String:
      write_string(out, value.as_string());
      break;
    case Json::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Json& item : value.items()) {
        if (!first) out += ',';
        first = false;
        write_value(out, item);
      }
      out += ']';
      break;
    }
    case Json::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.members()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write_value(out, member);
      }
      out += '}';
      break;
    }
  }
}

// Recursive-descent reader; one function per kind of value.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Accepts one value with nothing but blanks around it. For "1 2" the value 1 is read first, then
  // dropped, and the error names offset 2. The error string is left untouched on success, and
  // offsets count bytes from 0.
  std::optional<Json> parse_text(std::string* error) {
    std::optional<Json> value = parse_value(0);
    if (value) {
      skip_blanks();
      if (pos_ != text_.size()) {
        value.reset();
        fail("unexpected text after the value");
      }
    }
    if (!value && error) *error = error_ + " at offset " + std::to_string(error_pos_);
    return value;
  }

 private:
  static constexpr int kMaxDepth = 64;

  // Keeps the first message and its position, so a later call cannot hide the original cause. It
  // returns false so that the bool functions can fail in one statement. pos_ must stand at the
  // offending place when this is called.
  bool fail(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message);
      error_pos_ = pos_;
    }
    return false;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool at_end() const { return pos_ >= text_.size(); }

  // Moves on only after a full match. It does not look at what follows the word: "truex" yields
  // true here, and the caller then trips over the "x".
  bool consume_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // The outermost value has depth 0 and each array or object passes depth + 1 to its contents. The
  // limit keeps deeply nested input from exhausting the call stack.
  std::optional<Json> parse_value(int depth) {
    if (depth > kMaxDepth) {
      fail("values nested too deeply");
      return std::nullopt;
    }
    skip_blanks();
    if (at_end()) {
      fail("a value is missing");
      return std::nullopt;
    }
    switch (text_[pos_]) {
      case '{':
        return parse_object(depth);
      case '[':
        return parse_array(depth);
      case '"': {
        std::string text;
        if (!parse_string(text)) return std::nullopt;
        return Json(std::move(text));
      }
      case 't':
        if (consume_word("true")) return Json(true);
        break;
      case 'f':
        if (consume_word("false")) return Json(false);
        break;
      case 'n':
        if (consume_word("null")) return Json();
        break;
      default:
        if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) return parse_number();
    }
    // Also reached by the break of a misspelt word such as "nul"; pos_ is then still at its first
    // letter.
    fail("unexpected character");
    return std::nullopt;
  }

  std::optional<Json> parse_object(int depth) {
    Json object = Json::object();
    ++pos_;  // '{'
    skip_blanks();
    if (!at_end() && text_[pos_] == '}') {
      ++pos_;
      return object;
    }
    for (;;) {
      // After a comma the loop comes back here and insists on a name, so {"a":1,} is rejected. The
      // empty object has to be handled before the loop for the same reason.
      skip_blanks();
      std::string key;
      if (at_end() || text_[pos_] != '"') {
        fail("a member name is missing");
        return std::nullopt;
      }
      if (!parse_string(key)) return std::nullopt;
      skip_blanks();
      if (at_end() || text_[pos_] != ':') {
        fail("':' is missing");
        return std::nullopt;
      }
      ++pos_;
      std::optional<Json> member = parse_value(depth + 1);
      if (!member) return std::nullopt;
      object.set(std::move(key), std::move(*member));
      skip_blanks();
      if (!at_end() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (!at_end() && text_[pos_] == '}') {
        ++pos_;
        return object;
      }
      fail("',' or '}' is missing");
      return std::nullopt;
    }
  }

  std::optional<Json> parse_array(int depth) {
    std::vector<Json> items;
    ++pos_;  // '['
    skip_blanks();
    if (!at_end() && text_[pos_] == ']') {
      ++pos_;
      return Json(std::move(items));
    }
    for (;;) {
      // A "]" right after a comma arrives here as the start of a value and fails, so [1,] is an
      // error at offset 3.
      std::optional<Json> item = parse_value(depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      skip_blanks();
      if (!at_end() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (!at_end() && text_[pos_] == ']') {
        ++pos_;
        return Json(std::move(items));
      }
      fail("',' or ']' is missing");
      return std::nullopt;
    }
  }

  // Reads exactly four digits, four bits each: "20AC" gives 0x20AC. The length is checked up
  // front, so the loop can index without testing for the end.
  bool parse_hex4(unsigned int& code) {
    if (pos_ + 4 > text_.size()) return fail("incomplete \\u escape");
    code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= unsigned(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= unsigned(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= unsigned(c - 'A' + 10);
      } else {
        // Steps back so that the reported offset is that of the bad digit itself.
        --pos_;
        return fail("bad hexadecimal digit in \\u escape");
      }
    }
    return true;
  }

  // Spreads the code over one to four bytes, the lead byte marking the length. 0x20AC becomes E2
  // 82 AC. Surrogates must not be passed in; parse_escape rejects or combines them first.
  static void append_utf8(std::string& out, unsigned int code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return fail("unterminated string");
    const char c = text_[pos_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        unsigned int code;
        if (!parse_hex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone low surrogate in \\u escape");
        if (code >= 0xD800 && code <= 0xDBFF) {
          unsigned int low;
          if (!consume_word("\\u")) return fail("high surrogate without its low half");
          if (!parse_hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail("high surrogate without its low half");
          // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
      }
      default:
        --pos_;
        return fail("unknown escape");
    }
  }

  // Appends the decoded text to out, so callers pass an empty string. Raw control characters must
  // be written as escapes; bytes from 0x80 up are copied without checking that they form valid
  // UTF-8.
  bool parse_string(std::string& out) {
    ++pos_;  // opening quote
    for (;;) {
      if (at_end()) return fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character in string");
      ++pos_;
      if (c == '\\') {
        if (!parse_escape(out)) return false;
      } else {
        out += static_cast<char>(c);
      }
    }
  }

  // Checks the JSON grammar by hand before converting, because strtod alone would accept more,
  // such as "1." or hexadecimal. A fraction or exponent makes the result a Number even when its
  // value is whole: 1e2 is Number 100, while 100 is an Integer.
  std::optional<Json> parse_number() {
    const std::size_t start = pos_;
    bool integral = true;
    if (text_[pos_] == '-') ++pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    const std::size_t int_start = pos_;
    const std::size_t int_digits = digits();
    if (int_digits == 0) {
      fail("digits are missing in a number");
      return std::nullopt;
    }
    // int_start lies behind the sign, so "-01" is refused like "01", while "0", "-0" and "0.5"
    // pass.
    if (int_digits > 1 && text_[int_start] == '0') {
      pos_ = int_start;
      fail("a number may not begin with 0");
      return std::nullopt;
    }
    if (!at_end() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (digits() == 0) {
        fail("digits are missing after '.'");
        return std::nullopt;
      }
    }
    if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) {
        fail("digits are missing in an exponent");
        return std::nullopt;
      }
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    if (integral) {
      std::int64_t value = 0;
      const auto [end, error] =
          std::from_chars(literal.data(), literal.data() + literal.size(), value);
      // 9223372036854775807 still fits; one more makes from_chars report a range error, and the
      // literal goes on to strtod, which may round it.
      if (error == std::errc() && end == literal.data() + literal.size()) return Json(value);
      // Too large for an integer: keep it as a number.
    }
    // strtod needs a terminating null, which a view into the middle of the text does not have.
    const std::string copy(literal);
    errno = 0;
    const double value = std::strtod(copy.c_str(), nullptr);
    return Json(value);
  }

  // A view, not a copy: the caller's text must outlive the Reader. In parse_json the Reader is a
  // temporary that is gone before the function returns.
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  std::size_t error_pos_ = 0;
};

}  // namespace

std::string write_json(const Json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::optional<Json> parse_json(std::string_view text, std::string* error) {
  return Reader(text).parse_text(error);
}

}  // namespace tester
