#include <gtest/gtest.h>

#include <QString>

#include "Translation.h"

namespace quaddle {
namespace {

TEST(Filled, PutsTheArgumentsInPlaceByteForByte) {
    const struct {
        const char* text;
        std::initializer_list<std::string_view> args;
        std::string filled;
    } cases[] = {
        {"%1 - %2 of %3 - Quaddle", {"a.wav", "2", "20"}, "a.wav - 2 of 20 - Quaddle"},
        // A translation may put the places in another order.
        {"%2 von %3: %1", {"a.wav", "2", "20"}, "2 von 20: a.wav"},
        // A file name need not be UTF-8, and its own "%2" is no place.
        {"%1 (%2)", {"\xff%2.wav", "x"}, "\xff%2.wav (x)"},
        // A place without an argument, and a lone "%", stay as they are.
        {"100% of %1, %2", {"a"}, "100% of a, %2"},
        {"ü %1", {"é"}, "ü é"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Filled(QString::fromUtf8(c.text), c.args), c.filled) << c.text;
    }
}

}  // namespace
}  // namespace quaddle
