#include "Translation.h"

#include <cstddef>

namespace quaddle {

std::string Filled(const QString& translated, std::initializer_list<std::string_view> args) {
    const QByteArray pattern = translated.toUtf8();
    std::string text;
    text.reserve(static_cast<std::size_t>(pattern.size()));
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        if (c == '%' && at + 1 < pattern.size() && pattern[at + 1] >= '1' &&
            pattern[at + 1] <= '9') {
            const auto number = static_cast<std::size_t>(pattern[at + 1] - '1');
            if (number < args.size()) {
                text += *(args.begin() + number);
                ++at;
                continue;
            }
        }
        text += c;
    }
    return text;
}

}  // namespace quaddle
