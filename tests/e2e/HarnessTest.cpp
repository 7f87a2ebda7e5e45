// The drag and drop technique on its own, between two helper programs: when a test of the program
// fails, this one tells whether the harness or the program is at fault.

#include <gtest/gtest.h>

#include "XSession.h"

namespace e2e {
namespace {

TEST(Harness, RealDragBetweenTwoProgramsDeliversTheFilesInOrder) {
    XSession x;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment env = x.clientEnvironment(home.path());
    ChildProcess target(QStringLiteral(QUADDLE_DROP_TARGET),
                        {QStringLiteral("400"), QStringLiteral("300")}, env);
    ChildProcess source(
        QStringLiteral(QUADDLE_DRAG_SOURCE),
        {QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("/tmp/first file.wav"),
         QStringLiteral("/tmp/second.WAV"), QStringLiteral("/tmp/third.mp3")},
        env);
    const auto targetWindow = x.waitForWindow(nameIs(QStringLiteral("drop target")));
    const auto sourceWindow = x.waitForWindow(nameIs(QStringLiteral("drag source")));
    ASSERT_TRUE(targetWindow && sourceWindow);
    EXPECT_EQ(targetWindow->geometry, QRect(400, 300, 119, 119));

    x.drag(sourceWindow->geometry.center(), targetWindow->geometry.center());

    EXPECT_TRUE(target.waitForExit(60s));
    EXPECT_TRUE(source.waitForExit(60s));
    EXPECT_EQ(target.standardOutput(),
              QStringLiteral("/tmp/first file.wav\n/tmp/second.WAV\n/tmp/third.mp3\nend\n"));
    EXPECT_EQ(source.standardOutput(), QStringLiteral("copy\ndelivered\n"));
}

}  // namespace
}  // namespace e2e
