#include <gtest/gtest.h>

#include "WindowActivation.h"

namespace quaddle {
namespace {

TEST(WindowActivationTest, TheTimeOfAStartIsTheEndOfItsStartupId) {
    const std::pair<QByteArray, quint32> cases[] = {
        {"launcher-12-host-quaddle-0_TIME4711", 4711},
        {"a_TIME1_TIME4294967295", 4294967295U},  // the last one
        {"a_TIME4294967296", 0},                  // more than X's times
        {"a_TIME", 0},
        {"a_TIME12x", 0},
        {"token-without-a-time", 0},
        {"", 0},
    };
    for (const auto& [id, time] : cases) {
        EXPECT_EQ(TimeOfStartupId(id), time) << id.constData();
    }
}

TEST(WindowActivationTest, TheEndOfALaunchNamesItsStartupIdQuotedWhereItMustBe) {
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"launcher-1_TIME42", "remove: ID=launcher-1_TIME42"},
        {"a\"b\\c", "remove: ID=\"a\\\"b\\\\c\""},
    };
    for (const auto& [id, message] : cases) {
        EXPECT_EQ(StartupRemoveMessage(id), message);
    }
}

}  // namespace
}  // namespace quaddle
