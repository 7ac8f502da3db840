/*
 * Checks escaping and the UTF-8 functions against literal bytes. A table of texts runs through
 * both escaped and printable, and a separate test covers the cut at 60 bytes. The Utf8 tests take
 * validity, decoding and encoding in turn, with cases on both sides of the limits for overlong
 * forms, surrogates and U+10FFFF.
 */
#include "base/printable.h"

#include <gtest/gtest.h>

namespace {

// One input with the result expected from each function. The input is a std::string because it may
// hold a NUL, which would end a C string early.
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

// The text with a NUL gives its length, 8, explicitly; built from the literal alone it would stop
// after the 'c'.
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
  // The two-byte character starts at byte 59, inside the limit, so it is kept whole and 61 bytes
  // are shown before the dots.
  EXPECT_EQ(printable(text), "'" + std::string(59, 'x') + "\xC3\xA9...'");
  // Exactly 60 bytes lose nothing and so get no dots; one byte more does.
  EXPECT_EQ(printable(std::string(60, 'x')), "'" + std::string(60, 'x') + "'");
  EXPECT_EQ(printable(std::string(61, 'x')), "'" + std::string(60, 'x') + "...'");
}

TEST(Utf8, TellsWellFormedCharactersFromOtherBytes) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {std::string("nul\0inside", 10), true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", true},  // three and four bytes
      {"\xF4\x8F\xBF\xBF", true},               // U+10FFFF
      {"caf\xE9", false},                       // Latin-1
      {"cut\xC3", false},                       // a sequence cut short
      {"\xC0\xAF", false},                      // an overlong '/'
      {"\xE0\x80\xAF", false},                  // overlong in three bytes
      {"\xF0\x8F\xBF\xBF", false},              // overlong in four bytes
      {"\xED\xA0\x80", false},                  // an encoded surrogate
      {"\xF4\x90\x80\x80", false},              // above U+10FFFF
      {"\x80", false},                          // a lone continuation byte
      {"\xE2\x28\xA1", false},                  // a third byte that continues nothing
      {"\xFF", false},
  };
  // The text is printed with the failure, since the cases have no names to tell them apart.
  for (const auto& c : cases) EXPECT_EQ(is_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

// Text after the first character, as in "A rest", must not count towards the length.
TEST(Utf8, DecodesTheFirstCharacter) {
  const struct {
    std::string text;
    std::size_t length;
    char32_t code_point;
  } cases[] = {
      {"A rest", 1, U'A'},
      {"\xC3\xA9", 2, U'\u00E9'},
      {"\xE2\x82\xAC!", 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that a code point left from the case before cannot satisfy the
    // check.
    char32_t code_point = 0;
    EXPECT_EQ(utf8_length(c.text, &code_point), c.length) << testing::PrintToString(c.text);
    EXPECT_EQ(code_point, c.code_point) << testing::PrintToString(c.text);
  }
  // These calls also leave out the code point pointer, which is optional.
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(utf8_length("\xE2\x82"), 0u);
}

TEST(Utf8, EncodesEveryLengthAtItsBounds) {
  // The first and last code point of each length read back as themselves.
  for (char32_t code :
       {U'\x01', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    // The bounds come in pairs around each change of length: U+007F takes one byte and U+0080 two,
    // U+07FF two and U+0800 three.
    const std::string text = utf8_encode(code);
    char32_t read = 0;
    // The length read must cover the whole encoded text, so surplus bytes would fail too. The cast
    // makes the message show the code point as a number.
    EXPECT_EQ(utf8_length(text, &read), text.size()) << static_cast<uint32_t>(code);
    EXPECT_EQ(read, code);
  }
  // Reading back cannot reveal a mistake that encoder and decoder share; fixed bytes can.
  EXPECT_EQ(utf8_encode(U'\u00E9'), "\xC3\xA9");
}

}  // namespace
