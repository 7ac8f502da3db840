// UTF-8, and quoting of file text and file names inside diagnostics.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The length (1 to 4) of the well-formed UTF-8 character that starts the
/// text, or 0 when none does: empty text, a byte that starts no character, a
/// cut sequence, an overlong form, a surrogate or a code point above U+10FFFF.
/// The character's code point goes to *code_point when one is given.
std::size_t utf8_length(std::string_view text, char32_t* code_point = nullptr);

/// True when the whole text is well-formed UTF-8.
bool is_utf8(std::string_view text);

/// The UTF-8 form of a code point up to U+10FFFF (surrogates are the
/// caller's to refuse).
std::string utf8_encode(char32_t code_point);

/// The text with control bytes, and bytes that are not part of well-formed
/// UTF-8, written as \xNN, so that a message stays one line of valid text
/// whatever a file name or a file holds.
std::string escaped(std::string_view text);

/// The text escaped as above, in single quotes, and anything past 60 bytes
/// replaced by "..." (never cutting a character in two).
std::string printable(std::string_view text);
