// The program speaks the desktop's language: with LANGUAGE=de the batch report's title, its
// reasons and the end notification are German, while the drop window keeps its own words. The real
// program under Xvfb, with a stand-in for the desktop's notification service on the session bus.

#include "ProgramFixture.h"

namespace e2e {
namespace {

class Language : public ProgramTest {
protected:
    // The stand-in notification service, once it listens on the session's bus.
    void startNotifications(const QString& log) {
        notifications_ =
            std::make_unique<ChildProcess>(QStringLiteral(QUADDLE_NOTIFICATION_SERVICE),
                                           QStringList{log}, x_.clientEnvironment(home()));
        ASSERT_TRUE(waitUntil(
            [&] { return notifications_->standardOutput().contains(QStringLiteral("ready")); },
            60s))
            << notifications_->standardError().toStdString();
    }

    std::unique_ptr<ChildProcess> notifications_;
};

TEST_F(Language, UnderLanguageDeTheReportAndTheNotificationAreGerman) {
    const QString notified = home() + QStringLiteral("/notifications.log");
    startNotifications(notified);
    setProgramVariable(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    useLoggingEncoder(Gate::Open);
    // A file that is no recording is not converted: the report opens and a notification comes.
    const QString text = workFile(QStringLiteral("notes.wav"));
    ASSERT_TRUE(writeFile(text, "not a recording\n"));
    const QStringList drop{makeWav(QStringLiteral("a.wav"), 1), text};
    // The drop window's title is one of its fixed texts: startProgram finds it as "Quaddle".
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(drop, *window));

    EXPECT_TRUE(x_.waitForWindow(
        nameIs(QStringLiteral("Quaddle - Stapelbericht: 1 umgewandelt, 1 übersprungen"))))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    // Why it was not converted, as the report lists it.
    EXPECT_TRUE(traceLines().join(u'\n').contains(QStringLiteral(
        "das ist keine WAV-Datei (die Datei beginnt nicht mit einem RIFF/WAVE-Kopf).")))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !readFile(notified).isEmpty(); }, 120s));
    EXPECT_EQ(readFile(notified),
              QStringLiteral("1\tQuaddle\tQuaddle\t1 umgewandelt, 1 nicht umgewandelt\\n"
                             "Neben den Quelldateien: a.mp3\tdefault=Dateien zeigen|"
                             "show-files=Dateien zeigen|show-details=Details zeigen\n"));
}

}  // namespace
}  // namespace e2e
