#include "report/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace report {
namespace {

struct TextCase {
  std::string text;
  std::string expected;
};

TEST(Escape, MarkupControlCharactersAndBadBytes) {
  const std::vector<TextCase> cases = {
      {"SHIL", "SHIL"},
      {"G ! (a < b & c > d)", "G ! (a &lt; b &amp; c &gt; d)"},
      {"say \"hi\" 'there'", "say &quot;hi&quot; &#39;there&#39;"},
      {"&amp;", "&amp;amp;"},
      {"<script>", "&lt;script&gt;"},
      // Control characters cannot stand in XML 1.0: they are shown, not dropped.
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x01\x1F\x7F", "\\x01\\x1F\x7F"},
      // Valid UTF-8 stays as it is.
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // Not UTF-8: a lone continuation byte, an overlong form, a surrogate, a
      // code point above U+10FFFF, a sequence cut short, a byte never used.
      {"a\x80z", "a\xEF\xBF\xBDz"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xFF", "\xEF\xBF\xBD"},
      // Noncharacters that XML refuses.
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\\uFFFE\\uFFFF"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(escape(c.text), c.expected) << c.text;
}

TEST(Escape, MultiLineTextKeepsItsLineEnds) {
  EXPECT_EQ(escape_text("a < b\n\"c\"\n"), "a &lt; b\n&quot;c&quot;\n");
  EXPECT_EQ(escape_text(""), "");
}

TEST(Shorten, CutsWholeCharactersWithAnEllipsis) {
  struct ShortenCase {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const std::vector<ShortenCase> cases = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcde…"},
      {"", 3, ""},
      {"abc", 0, "…"},
      {"abc", 1, "…"},
      // Two-, three- and four-byte characters count as one and are never split.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9…"},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 3, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80x", 2, "\xF0\x9F\x98\x80…"},
  };
  for (const ShortenCase& c : cases) EXPECT_EQ(shorten(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
}  // namespace report
