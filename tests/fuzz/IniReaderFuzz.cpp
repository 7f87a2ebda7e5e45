// Any settings file content: reading never crashes or hangs and never returns a text longer than
// 1023 bytes; written values read back and leave a content that parses to itself.
#include "IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kKeys[] = {"Left",      "Top",       "Encoder",  "Switches",    "Image",
                                      "OutputDir", "StayOnTop", "Minimize", "DeleteSource"};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsBlankOrQuote(char c) {
    return c == ' ' || c == '\t' || c == '"' || c == '\'';
}

// A value taken from the input that must read back as written: one line, at most 1023 bytes, no
// blanks or quotes at its ends.
std::string ValueFrom(std::string_view data) {
    std::string value;
    for (char c : data.substr(0, 200)) {
        if (c != '\r' && c != '\n' && c != '\0') {
            value += c;
        }
    }
    while (!value.empty() && IsBlankOrQuote(value.back())) {
        value.pop_back();
    }
    std::size_t start = 0;
    while (start < value.size() && IsBlankOrQuote(value[start])) {
        ++start;
    }
    return value.substr(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    // A path that is never created: this target only works in memory.
    quaddle::TIniFile ini("/nonexistent-quaddle-fuzz/Quaddle.ini");
    ini.SetText(content);
    for (std::string_view key : kKeys) {
        Check(ini.ReadString("Options", key, "").size() <= quaddle::TIniFile::kMaxValueLength);
        ini.ReadInteger("Options", key, 0);
        ini.ReadBool("Options", key, true);
    }

    const std::string value = ValueFrom(content);
    for (std::string_view key : kKeys) {
        ini.WriteString("Options", key, value);
    }
    ini.WriteInteger("Other", "Number", static_cast<int32_t>(size) - 1000);
    const std::string text = ini.Text();

    quaddle::TIniFile reread("/nonexistent-quaddle-fuzz/Quaddle.ini");
    reread.SetText(text);
    for (std::string_view key : kKeys) {
        Check(reread.ReadString("Options", key, "<absent>") == value);
    }
    Check(reread.ReadInteger("Other", "Number", 0) == static_cast<int32_t>(size) - 1000);
    Check(reread.Text() == text);
    return 0;
}
