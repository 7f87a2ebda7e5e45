// The number reading against a second, plainly written reading of the same rules, and every
// written number reads back.
#include "ProfileNumber.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool AllOf(std::string_view text, bool (*test)(char)) {
    for (char c : text) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

bool IsDecimal(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One digit is always kept, so "000" stays "0", and the length limits count only significant
// digits: "00000000012" passes the 10-digit check.
std::string_view WithoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

// Hex reads as 32 bits and is then taken as signed, so "$FFFFFFFF" gives -1; decimal allows one
// sign and must fall within int32.
std::optional<int32_t> Reference(std::string text) {
    // The prefix is tested before blanks are skipped, so "0x10" reads 16 but " 0x10" fails on the
    // 'x'; a lone "0x" stays as it is and fails.
    if (text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) {
        text = "$" + text.substr(2);
    }
    std::string_view rest(text);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (!rest.empty() && rest.front() == '$') {
        const std::string_view digits = WithoutLeadingZeros(rest.substr(1));
        if (digits.empty() || !AllOf(digits, IsHex) || digits.size() > 8) {
            return std::nullopt;
        }
        uint32_t value = 0;
        // Cannot overflow here: at most 8 hex digits fit in uint32.
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        return static_cast<int32_t>(value);
    }
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const std::string_view digits = WithoutLeadingZeros(rest);
    if (digits.empty() || !AllOf(digits, IsDecimal) || digits.size() > 10) {
        return std::nullopt;
    }
    // int64 holds any 10 digits, so "-2147483648" reads while "2147483648" fails the range check.
    int64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Compares optionals, so both readings must also reject the same texts.
    if (quaddle::ParseProfileInteger(text) != Reference(text)) {
        std::abort();
    }
    // The first four bytes, in host order, make a value whose decimal text must read back exactly,
    // INT32_MIN included.
    if (size >= sizeof(int32_t)) {
        int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        if (quaddle::ParseProfileInteger(std::to_string(value)) != value) {
            std::abort();
        }
    }
    return 0;
}
