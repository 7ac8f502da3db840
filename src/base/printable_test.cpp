#include "base/printable.h"

#include <gtest/gtest.h>

namespace {

struct Shown {
  std::string text;
  const char* escaped;
  const char* printable;
};

class Printable : public testing::TestWithParam<Shown> {};

TEST_P(Printable, EscapesWhatIsNoText) {
  EXPECT_EQ(escaped(GetParam().text), GetParam().escaped);
  EXPECT_EQ(printable(GetParam().text), GetParam().printable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Printable,
    testing::Values(Shown{"G !a", "G !a", "'G !a'"},
                    Shown{std::string("a\tb\nc\0d\x7F", 8), "a\\x09b\\x0Ac\\x00d\\x7F",
                          "'a\\x09b\\x0Ac\\x00d\\x7F'"},
                    // Well-formed UTF-8 stays; stray, overlong, surrogate and cut sequences do not.
                    Shown{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                          "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                          "'caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80'"},
                    Shown{"\xE9t\xE9", "\\xE9t\\xE9", "'\\xE9t\\xE9'"},
                    Shown{"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80",
                          "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80",
                          "'\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80'"},
                    Shown{"a\xE2\x82", "a\\xE2\\x82", "'a\\xE2\\x82'"}),
    [](const testing::TestParamInfo<Shown>& info) { return "Case" + std::to_string(info.index); });

TEST(Printable, CutsLongTextsBetweenCharacters) {
  const std::string text = std::string(59, 'x') + "\xC3\xA9yz";
  EXPECT_EQ(escaped(text), text);
  EXPECT_EQ(printable(text), "'" + std::string(59, 'x') + "\xC3\xA9...'");
  EXPECT_EQ(printable(std::string(60, 'x')), "'" + std::string(60, 'x') + "'");
  EXPECT_EQ(printable(std::string(61, 'x')), "'" + std::string(60, 'x') + "...'");
}

}  // namespace
