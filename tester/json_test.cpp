/*
 * Pins down JSON writing and reading through literal texts and parsed values. Written output is
 * compared with exact strings, parsed input is checked through the accessors, and one round trip
 * joins the two. The reader gives an empty optional for text it refuses, so the tests that look
 * into a result assert it first.
 */
#include "tester/json.h"

#include <gtest/gtest.h>

#include <string>

namespace tester {
namespace {

TEST(JsonValue, WritesCompactObjectsInMemberOrder) {
  Json record = Json::object();
  record.set("step", 3).set("kind", "output").set("ok", true).set("none", nullptr);
  record.set("words", Json::strings({"a", "b c"}));
  EXPECT_EQ(write_json(record),
            R"({"step":3,"kind":"output","ok":true,"none":null,"words":["a","b c"]})");
}

TEST(JsonValue, EscapesStringsSoThatTheyStayOnOneLine) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"quote \" and \\", R"("quote \" and \\")"},
      {"tab\tnew\nline\rret", R"("tab\tnew\nline\rret")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1f", R"("\u001F")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},           // valid UTF-8 stays as it is
      {"bad\xFF", R"("bad\u00FF")"},                // an invalid byte becomes an escape
      {"cut\xC3", R"("cut\u00C3")"},                // so does a truncated sequence
      {"\xED\xA0\x80", R"("\u00ED\u00A0\u0080")"},  // an encoded surrogate is invalid
  };
  for (const auto& c : cases) EXPECT_EQ(write_json(Json(c.text)), c.json) << c.json;
}

TEST(JsonValue, ReadsBackWhatItWrites) {
  Json record = Json::object();
  record.set("event", "a ! f( x, y )\t\"q\"\n");
  // This is -(2^53 + 1), which no double can hold, so it survives only if integers are kept apart
  // from floating-point numbers.
  record.set("big", std::int64_t{-9007199254740993});
  record.set("list", Json(std::vector<Json>{Json(1), Json(false), Json(), Json("x")}));
  record.set("nested", Json::object().set("k", Json::object()));
  std::string error;
  const std::optional<Json> read = parse_json(write_json(record), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, record);
}

TEST(JsonValue, ReadsStandardForms) {
  std::string error;
  const std::optional<Json> value =
      parse_json(R"( { "a" : [ 1 , -2.5e1 , "\u00e9\ud83d\ude00\/" ] , "b" : {} } )", &error);
  ASSERT_TRUE(value) << error;
  const Json* a = value->find("a");
  ASSERT_TRUE(a && a->is_array());
  ASSERT_EQ(a->items().size(), 3u);
  EXPECT_EQ(a->items()[0].as_integer(), 1);
  EXPECT_EQ(a->items()[1].kind(), Json::Kind::Number);
  EXPECT_DOUBLE_EQ(a->items()[1].as_number(), -25.0);
  EXPECT_EQ(a->items()[2].as_string(), "\xC3\xA9\xF0\x9F\x98\x80/");
  EXPECT_TRUE(value->find("b")->is_object());
  EXPECT_EQ(value->find("c"), nullptr);
}

// The number has 24 digits while the int64 maximum has 19, so it must neither wrap nor be refused.
TEST(JsonValue, IntegersTooLargeForInt64BecomeNumbers) {
  const std::optional<Json> value = parse_json("123456789012345678901234", nullptr);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->kind(), Json::Kind::Number);
}

TEST(JsonValue, RejectsMalformedTextWithAPosition) {
  const char* cases[] = {
      "",
      "{",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "[1 2]",
      "{a:1}",
      "\"unterminated",
      "\"bad \\x escape\"",
      "\"\\u12G4\"",
      "\"\\udc00\"",
      "\"\\ud800x\"",
      "\"raw\ttab\"",
      "01",
      "-",
      "1.",
      "1e",
      "tru",
      "{} extra",
      "nul",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(parse_json(text, &error)) << text;
    EXPECT_NE(error.find("at offset"), std::string::npos) << text << ": " << error;
  }
}

TEST(JsonValue, LimitsNesting) {
  EXPECT_TRUE(parse_json(std::string(60, '[') + std::string(60, ']'), nullptr));
  std::string error;
  // The brackets are never closed, so the message checked below proves that the depth limit stops
  // the reader before it reaches the end of the text.
  EXPECT_FALSE(parse_json(std::string(100000, '['), &error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

}  // namespace
}  // namespace tester
