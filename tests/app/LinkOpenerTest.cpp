/*
 * Tests that TLinkOpener, when a link is opened through QDesktopServices::openUrl, runs the opener
 * program it was given and shows a warning box only when that program fails or is missing. Small
 * shell scripts that exit with a chosen status stand in for the opener. Each case resets the
 * dialog hooks, queues an answer, builds the opener and opens a link. It then runs the event loop
 * until the opener's QProcess children are gone, and checks the boxes that dialogs::Shown
 * recorded.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Dialogs.h"
#include "LinkOpener.h"

namespace quaddle {
namespace {

// An opener that ends with the given status, standing in for xdg-open.
QString FakeOpener(const QTemporaryDir& dir, int status) {
    // The status is part of the name, so each case gets its own script in the shared directory.
    const QString path = dir.filePath(QStringLiteral("opener-%1").arg(status));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit " + QByteArray::number(status) + "\n");
    script.close();
    // Without owner execute permission the script could not be started.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Runs the event loop until the opener has ended and been answered.
void WaitForOpeners(const TLinkOpener& links) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return links.findChildren<QProcess*>().isEmpty(); }, 30000));
    // Deletions posted with deleteLater are carried out now, before the case's checks run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(LinkOpenerTest, TellsTheUserOnlyWhenNoProgramCouldOpenTheLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        QString opener;
        bool told;
    };
    const Case cases[] = {
        {"opened", FakeOpener(dir, 0), false},
        {"no program for it", FakeOpener(dir, 3), true},
        {"no opener at all", dir.filePath(QStringLiteral("missing")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting first means Shown holds only the boxes of this case.
        dialogs::ResetHooks();
        dialogs::SetNextAnswer(dialogs::Button::Ok);
        TLinkOpener links(c.opener);

        // openUrl reports success even when the opener then fails; the failure only shows up as
        // the warning box.
        EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("http://example.org/x"))));
        WaitForOpeners(links);

        if (c.told) {
            ASSERT_EQ(dialogs::Shown().size(), 1);
            EXPECT_EQ(dialogs::Shown()[0].text,
                      QStringLiteral("No program could open this link:\nhttp://example.org/x"));
            EXPECT_EQ(dialogs::Shown()[0].icon, dialogs::Icon::Warning);
        } else {
            EXPECT_TRUE(dialogs::Shown().isEmpty());
        }
    }
    dialogs::ResetHooks();
}

}  // namespace
}  // namespace quaddle
