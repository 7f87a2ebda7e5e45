#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace quaddle {

// Text and paths are bytes in the engine: UTF-8 for text, the file system's own bytes for paths,
// which need not be UTF-8. This is the one place where they meet Qt's strings, and where the
// rules on UTF-8 and ASCII bytes live.

// Bytes shown to the user: text, or a path as well as it can be shown (a byte that is no UTF-8
// shows as U+FFFD; the path itself is never made from what is shown).
QString ToDisplay(std::string_view bytes);

// What the user typed, as UTF-8 bytes.
std::string FromUserText(const QString& text);

// A path that a Qt dialog gives, as the file system's bytes, and a path for Qt's file APIs.
std::string FromDialogPath(const QString& path);
QString ToQtPath(std::string_view path);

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
