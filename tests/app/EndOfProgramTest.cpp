// How the program ends: through Exit, with the user there to answer a box; or for a signal or the
// session manager, when nobody may be there, so that a failure goes to standard error instead and
// the exit status tells it.

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "Dialogs.h"
#include "FileDrop.h"
#include "FrmMain.h"

namespace quaddle {
namespace {

// What the program writes to standard error while this lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() : m_file(std::tmpfile()) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(::fileno(m_file), 2);
    }
    ~StandardErrorCapture() {
        Restore();
        std::fclose(m_file);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    std::string Text() {
        Restore();
        std::rewind(m_file);
        std::string text;
        for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) {
            text += static_cast<char>(c);
        }
        return text;
    }

private:
    void Restore() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
        }
    }

    std::FILE* m_file;
    int m_saved = -1;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class EndOfProgramTest : public testing::Test {
protected:
    void SetUp() override { dialogs::ResetHooks(); }
    void TearDown() override { dialogs::ResetHooks(); }

    std::string IniPath() const {
        return QString(Dir.path() + QStringLiteral("/Quaddle.ini")).toStdString();
    }

    QTemporaryDir Dir;
};

struct EndCase {
    const char* what;
    std::function<void(TfrmMain&)> end;
    bool userIsThere;
};

const EndCase kEnds[] = {
    {"Exit", [](TfrmMain& window) { window.Menu().pmExit->trigger(); }, true},
    {"signal", [](TfrmMain& window) { window.EndUnattended(); }, false},
    // The session manager asks for a save before the logout; when it ends the session, Qt closes
    // every window of the program's itself.
    {"session",
     [](TfrmMain& window) {
         window.SaveOptionsNow();
         window.close();
     },
     false},
};

TEST_F(EndOfProgramTest, AFailedSaveIsShownToTheUserOrElseSaidOnStandardError) {
    // A folder where the settings file should be: it cannot be written.
    ASSERT_EQ(::mkdir(IniPath().c_str(), 0755), 0);
    const std::string line = "quaddle: Unable to write to " + IniPath() + ": Is a directory\n";
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.what);
        dialogs::ResetHooks();
        dialogs::SetNextAnswer(dialogs::Button::Ok);  // should a box be shown, it is answered
        TfrmMain window(IniPath());
        window.show();
        int endings = 0;
        QObject::connect(&window, &TfrmMain::Ending, [&] { ++endings; });

        StandardErrorCapture standardError;
        c.end(window);
        const std::string said = standardError.Text();

        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(endings, 1);
        if (c.userIsThere) {
            ASSERT_EQ(dialogs::Shown().size(), 1);
            EXPECT_EQ(dialogs::Shown()[0].text,
                      QString::fromStdString("Unable to write to " + IniPath() + "."));
            EXPECT_EQ(dialogs::Shown()[0].icon, dialogs::Icon::Critical);
            EXPECT_EQ(Count(said, "Unable to write"), 0) << said;
            EXPECT_EQ(window.ExitStatus(), 0);
        } else {
            EXPECT_TRUE(dialogs::Shown().isEmpty());
            EXPECT_EQ(Count(said, line), 1) << said;  // the session's save and its end alike: once
            EXPECT_EQ(Count(said, "Unable to write"), 1) << said;
            EXPECT_EQ(window.ExitStatus(), 1);
        }
    }
}

TEST_F(EndOfProgramTest, ASaveThatWorksEndsQuietlyWithStatusZero) {
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.what);
        ::unlink(IniPath().c_str());
        dialogs::ResetHooks();
        TfrmMain window(IniPath());
        window.show();
        window.move(300, 40);

        StandardErrorCapture standardError;
        c.end(window);

        EXPECT_EQ(Count(standardError.Text(), "quaddle:"), 0);
        EXPECT_TRUE(dialogs::Shown().isEmpty());
        EXPECT_EQ(window.ExitStatus(), 0);
        struct stat status {};
        EXPECT_EQ(::stat(IniPath().c_str(), &status), 0) << "not saved";
    }
}

TEST_F(EndOfProgramTest, NoDropStartsABatchOnceTheEndHasBegun) {
    TfrmMain window(IniPath());
    // Every drop begins with a question while sources are to be deleted: a batch is seen to start.
    window.Options().DeleteSource = true;
    const auto drop = [&window] {
        dialogs::SetNextAnswer(dialogs::Button::Cancel);
        window.FileDrop()->DropFiles({"/m/a.wav"});
        // Handled in order: once this has run, so has the drop.
        bool handled = false;
        QMetaObject::invokeMethod(
            &window, [&handled] { handled = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&handled] { return handled; }, 10000);
    };
    ASSERT_TRUE(drop());
    ASSERT_EQ(dialogs::Shown().size(), 1) << "a drop before the end starts a batch";

    window.EndUnattended();
    ASSERT_TRUE(drop());
    EXPECT_EQ(dialogs::Shown().size(), 1);
}

}  // namespace
}  // namespace quaddle
