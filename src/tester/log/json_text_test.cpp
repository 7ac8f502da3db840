/*
 * Pins down the two forms a text takes in the log: valid UTF-8 becomes a plain JSON string, and
 * other bytes become an object whose one member "hex" holds them in hexadecimal. The tests check
 * the written form, the round trip through serialised JSON, and the values that text_from_json
 * answers with no text.
 */
#include "tester/log/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tester {
namespace {

TEST(JsonText, WritesUtf8AsAStringAndOtherBytesInHexadecimal) {
  EXPECT_EQ(text_to_json("caf\xC3\xA9").dump(), "\"caf\xC3\xA9\"");
  EXPECT_EQ(text_to_json("tab\there").dump(), R"("tab\there")");
  EXPECT_EQ(text_to_json("CAF\xE9").dump(), R"({"hex":"434146e9"})");
}

TEST(JsonText, ReadsBackEveryByteString) {
  std::string every_byte;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (const std::string& text :
       {std::string(), every_byte, std::string("CAF\xE9"), std::string("\xFF\xFE"),
        std::string("caf\xC3\xA9 ok"), std::string("quote \" backslash \\ newline \n")}) {
    // Through the text of a log line, as a replay reads it.
    const Json read = Json::parse(text_to_json(text).dump());
    EXPECT_EQ(text_from_json(read), text) << testing::PrintToString(text);
  }
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(text_from_json(Json::parse(text_to_json(one).dump())), one) << byte;
  }
}

TEST(JsonText, RefusesValuesThatHoldNoText) {
  for (const char* value :
       {R"(5)", R"(null)", R"(["a"])", R"({})", R"({"hex":"4"})", R"({"hex":"4g"})", R"({"hex":5})",
        R"({"hex":"41","more":1})", R"({"bytes":"41"})"}) {
    EXPECT_FALSE(text_from_json(Json::parse(value))) << value;
  }
  // Digits of either case are read, although the writer gives lower case: 4A is J and 4b is K.
  EXPECT_EQ(text_from_json(Json::parse(R"({"hex":"4A4b"})")), "JK");
}

}  // namespace
}  // namespace tester
