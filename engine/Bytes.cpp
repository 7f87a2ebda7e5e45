#include "Bytes.h"

namespace quaddle {

namespace {

bool ContinuesACharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the character that a lead byte starts.
std::size_t CharacterLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
}

}  // namespace

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = AsciiLower(c);
    }
    return lower;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::size_t Utf8CharacterStart(std::string_view text, std::size_t pos) {
    std::size_t start = pos;
    while (start > 0 && pos - start < 3 && ContinuesACharacter(text[start])) {
        --start;
    }
    return ContinuesACharacter(text[start]) ? pos : start;
}

std::size_t Utf8CompleteLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const std::size_t last = Utf8CharacterStart(text, text.size() - 1);
    return text.size() - last < CharacterLength(text[last]) ? last : text.size();
}

}  // namespace quaddle
