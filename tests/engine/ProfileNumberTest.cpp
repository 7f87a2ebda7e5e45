#include "ProfileNumber.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quaddle {
namespace {

struct NumberCase {
    std::string text;
    std::optional<int32_t> expected;  // nullopt: the key's default applies
};

TEST(ProfileNumberTest, ReadsNumbersAndRejectsEverythingElse) {
    const NumberCase cases[] = {
        {"-20", -20},
        {"0x20", 32},
        {"0X1f", 31},
        {"$20", 32},
        {"$ffffffff", -1},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$000000010", 16},  // leading zeros do not count against the 32 bits
        {"$100000000", std::nullopt},
        {"12px", std::nullopt},
        {"", std::nullopt},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {" 7", 7},
        {"   $20", 32},
        {"\t7", std::nullopt},  // only spaces are skipped
        {"7 ", std::nullopt},   // nothing after the digits
        {"+5", 5},
        {"007", 7},
        {"-$5", std::nullopt},  // no sign before "$"
        {"+$5", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"0x", std::nullopt},  // too short to stand for "$": "0" followed by "x"
        {"0x0", 0},
        {"0x-1", std::nullopt},
        {" 0x20", std::nullopt},  // "0x" counts only at the very start
        {"$ 20", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(ParseProfileInteger(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

}  // namespace
}  // namespace quaddle
