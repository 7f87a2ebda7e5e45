#pragma once

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

namespace quaddle {

// A text of the program's own, as QCoreApplication::translate gave it (in English when no
// translation is loaded), made UTF-8 with %1, %2... replaced by the arguments in order. The
// arguments are put in byte for byte: a file name need not be UTF-8.
std::string Filled(const QString& translated, std::initializer_list<std::string_view> args = {});

}  // namespace quaddle
