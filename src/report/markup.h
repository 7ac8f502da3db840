// Text made safe for the page and the XML file. Event texts and messages come
// from the implementation under test and may hold anything: markup characters,
// bytes that are not UTF-8, control characters that XML 1.0 cannot carry. Every
// text written by this library passes through escape().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace report {

/// The text as valid UTF-8 that shows what was there: bytes that are not
/// UTF-8 become U+FFFD, control characters (tab and line ends included) and
/// the noncharacters U+FFFE/U+FFFF become visible escapes such as "\x01", "\t"
/// or "\n". No markup is escaped.
std::string printable(std::string_view text);

/// printable() text with &, <, >, " and ' as character references: fit for
/// HTML and XML, in element content and in attribute values alike.
std::string escape(std::string_view text);

/// escape() for multi-line text: each line escaped, the line ends ("\n") kept.
std::string escape_text(std::string_view text);

/// The text cut to at most `limit` characters (UTF-8 code points), ending in
/// "…" when it was cut. Never splits a character.
std::string shorten(std::string_view text, std::size_t limit);

}  // namespace report
