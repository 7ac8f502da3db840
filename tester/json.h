// A small JSON value with a one-line writer and a strict reader, enough for the
// tester's run log (one JSON object per line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tester {

class Json {
 public:
  enum class Kind { Null, Bool, Integer, Number, String, Array, Object };
  using Members = std::vector<std::pair<std::string, Json>>;

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool value) : kind_(Kind::Bool), bool_(value) {}
  Json(int value) : kind_(Kind::Integer), integer_(value) {}
  Json(std::int64_t value) : kind_(Kind::Integer), integer_(value) {}
  Json(double value) : kind_(Kind::Number), number_(value) {}
  Json(std::string value) : kind_(Kind::String), string_(std::move(value)) {}
  Json(const char* value) : kind_(Kind::String), string_(value) {}
  Json(std::vector<Json> items) : kind_(Kind::Array), items_(std::move(items)) {}

  /// An empty object; add members with set().
  static Json object();
  /// An array of strings, e.g. a command line.
  static Json strings(const std::vector<std::string>& texts);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_integer() const { return kind_ == Kind::Integer; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  bool as_bool() const { return bool_; }
  std::int64_t as_integer() const { return integer_; }
  /// The value of a number of either kind.
  double as_number() const { return kind_ == Kind::Integer ? double(integer_) : number_; }
  const std::string& as_string() const { return string_; }
  const std::vector<Json>& items() const { return items_; }
  const Members& members() const { return members_; }

  /// Adds a member to an object (a later member of the same key replaces nothing:
  /// find() returns the first one).
  Json& set(std::string key, Json value);
  /// The first member of an object with this key, or null when there is none.
  const Json* find(std::string_view key) const;

  friend bool operator==(const Json& a, const Json& b);

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::int64_t integer_ = 0;
  double number_ = 0;
  std::string string_;
  std::vector<Json> items_;
  Members members_;
};

/// Writes the value as compact JSON on one line (no line end). Bytes of a string
/// that are not valid UTF-8 are written as \u00XX escapes, so the result is
/// always valid UTF-8.
std::string write_json(const Json& value);

/// Reads one complete JSON text. On failure returns nothing and stores a message
/// naming the offending position in `error`.
std::optional<Json> parse_json(std::string_view text, std::string* error);

}  // namespace tester
