// The harness on its own, without the program under test: the drag and drop technique between two
// helper programs, and the session that ends everything started in it. When a test of the program
// fails, these tell whether the harness or the program is at fault.

#include <gtest/gtest.h>
#include <QFile>

#include "XSession.h"

namespace e2e {
namespace {

struct DragCase {
    const char* name;
    QStringList files;    // as drag_source takes them: paths, or encoded file:// URLs
    QByteArray received;  // what the drop target prints: each path's bytes, then "end"
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class Harness : public ::testing::TestWithParam<DragCase> {};

TEST_P(Harness, RealDragBetweenTwoProgramsDeliversTheFilesInOrder) {
    XSession x;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment env = x.clientEnvironment(home.path());
    // Both start together, as a drop target and a file manager may.
    ChildProcess target(QStringLiteral(QUADDLE_DROP_TARGET),
                        {QStringLiteral("400"), QStringLiteral("300")}, env);
    ChildProcess source(
        QStringLiteral(QUADDLE_DRAG_SOURCE),
        QStringList{QStringLiteral("100"), QStringLiteral("100")} + GetParam().files, env);
    const auto targetWindow = x.waitForWindow(nameIs(QStringLiteral("drop target")));
    const auto sourceWindow = x.waitForWindow(nameIs(kDragSourceTitle));
    ASSERT_TRUE(targetWindow && sourceWindow);
    EXPECT_EQ(targetWindow->geometry, QRect(400, 300, 119, 119));

    x.drag(sourceWindow->geometry.center(), targetWindow->geometry.center());

    EXPECT_TRUE(target.waitForExit(60s));
    EXPECT_TRUE(source.waitForExit(60s));
    EXPECT_EQ(target.standardOutputBytes(), GetParam().received);
    EXPECT_EQ(source.standardOutput(), QStringLiteral("copy\ndelivered\n"));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Harness,
    ::testing::Values(
        DragCase{"Paths",
                 {QStringLiteral("/tmp/first file.wav"), QStringLiteral("/tmp/second.WAV"),
                  QStringLiteral("/tmp/third.mp3")},
                 "/tmp/first file.wav\n/tmp/second.WAV\n/tmp/third.mp3\nend\n"},
        // A name that is no UTF-8, given as the URL a file manager sends, beside its look-alike.
        DragCase{"EncodedUrlOfANameThatIsNoUtf8",
                 {QStringLiteral("file:///tmp/x/a%FF.wav"), QStringLiteral("/tmp/x/a\u00FF.wav")},
                 "/tmp/x/a\xFF.wav\n/tmp/x/a\xC3\xBF.wav\nend\n"}),
    [](const ::testing::TestParamInfo<DragCase>& p) { return p.param.name; });

TEST(Session, EndsEveryProcessStartedInItAndItsBus) {
    {
        XSession x;
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QProcessEnvironment env = x.clientEnvironment(home.path());

        // The session's own bus answers its clients.
        const ToolResult id = runTool(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.GetId")},
            env);
        EXPECT_TRUE(id.ok()) << id.describe().toStdString();

        // A Qt client, which connects to the bus when it shows its window, and a daemon that left
        // its parent's process group and session, out of reach of a group kill.
        ChildProcess client(QStringLiteral(QUADDLE_DROP_TARGET),
                            {QStringLiteral("400"), QStringLiteral("300")}, env);
        ASSERT_TRUE(x.waitForWindow(nameIs(QStringLiteral("drop target"))));
        ChildProcess starter(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("setsid sleep 600 </dev/null >/dev/null 2>&1 &")},
            env);
        ASSERT_TRUE(starter.waitForExit(30s));
        // setsid runs sleep only once it has a session of its own.
        ASSERT_TRUE(waitUntil(
            [] {
                for (const pid_t pid : childProcesses()) {
                    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep") {
                        return true;
                    }
                }
                return false;
            },
            30s));
    }
    EXPECT_EQ(childProcesses(), std::vector<pid_t>{});
}

}  // namespace
}  // namespace e2e
