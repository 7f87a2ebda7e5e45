#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quaddle {

// Reads a settings-file number. A text longer than two characters that begins with "0x" or "0X"
// is read as if those two characters were "$". Leading spaces are skipped (tabs are not). Then
// either "$" and one or more hexadecimal digits up to FFFFFFFF, taken as a 32-bit two's-complement
// value ("$FFFFFFFF" is -1), or an optional "+" or "-" and one or more decimal digits within the
// 32-bit range. Nothing may follow the digits. Any other text gives nullopt.
std::optional<int32_t> ParseProfileInteger(std::string_view text);

}  // namespace quaddle
