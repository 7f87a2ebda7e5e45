#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "Bytes.h"

namespace quaddle {

// Text and paths are bytes in the engine: UTF-8 for text, the file system's own bytes for paths,
// which need not be UTF-8. This is the one place where they meet Qt's strings; the rules on the
// bytes themselves are in Bytes.h.

// Bytes shown to the user: text, or a path as well as it can be shown (a byte that is no UTF-8
// shows as U+FFFD; the path itself is never made from what is shown).
QString ToDisplay(std::string_view bytes);

// What the user typed, as UTF-8 bytes.
std::string FromUserText(const QString& text);

// A path that a Qt dialog gives, as the file system's bytes, and a path for Qt's file APIs.
std::string FromDialogPath(const QString& path);
QString ToQtPath(std::string_view path);

}  // namespace quaddle
