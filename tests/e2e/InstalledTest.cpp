// An installed copy, as a Debian user meets it: installed by root into a prefix the user cannot
// write, started by an ordinary user, ended with a double-click.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ProgramFixture.h"

namespace e2e {
namespace {

// The unprivileged user the copy runs as ("nobody" on Debian).
constexpr uid_t kUser = 65534;

using Installed = ProgramTest;

TEST_F(Installed, AnOrdinaryUserKeepsTheSettingsInTheConfigurationFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "installing as root and running as another user needs root";
    }
    // Root's install, readable by everybody, writable by root alone.
    QTemporaryDir installRoot;
    ASSERT_TRUE(installRoot.isValid());
    ::chmod(QFile::encodeName(installRoot.path()).constData(), 0755);
    const QString prefix = installRoot.filePath(QStringLiteral("usr"));
    const ToolResult install =
        runTool(QStringLiteral(QUADDLE_CMAKE),
                {QStringLiteral("--install"), QStringLiteral(QUADDLE_BUILD_DIR),
                 QStringLiteral("--prefix"), prefix},
                x_.clientEnvironment(home()), 300s);
    ASSERT_TRUE(install.ok()) << install.describe().toStdString();
    const QString program = prefix + QStringLiteral("/bin/quaddle");
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    // The user's own home and runtime folder.
    QTemporaryDir userRoot;
    ASSERT_TRUE(userRoot.isValid());
    ::chmod(QFile::encodeName(userRoot.path()).constData(), 0755);
    const QString userHome = userRoot.filePath(QStringLiteral("home"));
    const QString runtime = userRoot.filePath(QStringLiteral("runtime"));
    for (const QString& dir : {userHome, runtime}) {
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), kUser, kUser), 0);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    QProcessEnvironment env = x_.clientEnvironment(home());
    env.insert(QStringLiteral("HOME"), userHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));

    ChildProcess copy(
        QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=%1").arg(kUser), QStringLiteral("--regid=%1").arg(kUser),
         QStringLiteral("--clear-groups"), QStringLiteral("--"), program},
        env, ChildProcess::Options{userHome, -1});
    const auto window = x_.waitForWindow(nameIs(QStringLiteral("Quaddle")));
    ASSERT_TRUE(window) << copy.standardError().toStdString();

    x_.doubleClick(window->geometry.center());

    // An error at exit would hold the program in its message box.
    ASSERT_TRUE(copy.waitForExit(60s)) << "still running: an error box at exit?";
    EXPECT_EQ(copy.exitStatus(), 0) << copy.standardError().toStdString();
    const QString ini = userHome + QStringLiteral("/.config/Quaddle/Quaddle.ini");
    QFile saved(ini);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "nothing saved at " << ini.toStdString();
    EXPECT_TRUE(
        saved.readAll().contains(QByteArray("\nLeft=" + QByteArray::number(kDefaultGeometry.x()))));
    struct stat owner {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &owner), 0);
    EXPECT_EQ(owner.st_uid, kUser);
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/bin/Quaddle.ini")));
}

}  // namespace
}  // namespace e2e
