#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quaddle {

// Rules on the bytes of text and paths: ASCII letter case, and where UTF-8 characters begin and
// end. Pure functions, without Qt.

// A to Z become a to z; every other byte stays, so UTF-8 text passes through unchanged.
char AsciiLower(char c);
std::string AsciiLowerCase(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Where the character that holds byte `pos` of UTF-8 `text` begins: at `pos` itself unless that
// byte continues a character, then up to three bytes before. A byte that continues nothing counts
// as a character of its own.
std::size_t Utf8CharacterStart(std::string_view text, std::size_t pos);

// The length of `text` without a character that is cut short at its end (its remaining bytes are
// still to come).
std::size_t Utf8CompleteLength(std::string_view text);

}  // namespace quaddle
