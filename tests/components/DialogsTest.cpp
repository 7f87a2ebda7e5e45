#include "Dialogs.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace quaddle::dialogs {
namespace {

using namespace Qt::StringLiterals;

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetHooks(); }
    void TearDown() override { ResetHooks(); }
};

// Runs `act` on the next modal dialog that opens, polling for it for at most ten seconds.
void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, act] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
            timer->deleteLater();
            act(modal);
        } else if (++*tries > 200) {
            timer->deleteLater();
        }
    });
    timer->start(50);
}

void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST(ErrorReportTextTest, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    const struct {
        const char16_t* message;
        const char16_t* expected;
    } cases[] = {
        {u"Unable to write to /tmp/Quaddle.ini", u"Unable to write to /tmp/Quaddle.ini."},
        {u"Already stopped.", u"Already stopped."},
        {u"Failed!", u"Failed!"},  // '!' sorts before '.'
        {u"range 1-", u"range 1-"},
        {u"a path/", u"a path/."},  // '/' sorts right after '.'
        {u"", u""},
        {u"Fertig ü", u"Fertig ü."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorReportText(QString::fromUtf16(c.message)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.message).toStdString();
    }
}

TEST_F(DialogsTest, QueuedAnswersAreReturnedInOrderAndRecorded) {
    SetNextAnswer(Button::No);
    SetNextAnswer(Button::Cancel);
    const QList<Button> yesNoCancel{Button::Yes, Button::No, Button::Cancel};

    EXPECT_EQ(ShowMessageBox(nullptr, u"first"_s, u"Caption"_s, Icon::Question, yesNoCancel),
              Button::No);
    EXPECT_EQ(ShowMessageBox(nullptr, u"second"_s, u"Other"_s, Icon::Information, {}),
              Button::Cancel);

    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown()[0].kind, Kind::MessageBox);
    EXPECT_EQ(Shown()[0].text, u"first"_s);
    EXPECT_EQ(Shown()[0].caption, u"Caption"_s);
    EXPECT_EQ(Shown()[0].icon, Icon::Question);
    EXPECT_EQ(Shown()[0].buttons, yesNoCancel);
    // No buttons given means one OK button.
    EXPECT_EQ(Shown()[1].buttons, QList<Button>{Button::Ok});

    ClearShown();
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(DialogsTest, PlainMessageAndErrorReportUseTheApplicationNameAsCaption) {
    const QString oldName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(u"Quaddle"_s);
    SetNextAnswer(Button::Ok);
    SetNextAnswer(Button::Ok);

    ShowMessage(u"Must be only on MAIL type"_s);
    ShowErrorReport(u"Unable to write to /x/Quaddle.ini"_s);
    QGuiApplication::setApplicationDisplayName(oldName);

    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown()[0].text, u"Must be only on MAIL type"_s);
    EXPECT_EQ(Shown()[0].caption, u"Quaddle"_s);
    EXPECT_EQ(Shown()[0].icon, Icon::None);
    EXPECT_EQ(Shown()[0].buttons, QList<Button>{Button::Ok});
    EXPECT_EQ(Shown()[1].text, u"Unable to write to /x/Quaddle.ini."_s);
    EXPECT_EQ(Shown()[1].caption, u"Quaddle"_s);
    EXPECT_EQ(Shown()[1].icon, Icon::Critical);
}

TEST_F(DialogsTest, ChooserHooksReturnTheQueuedValueOrNothing) {
    SetNextText(u"--abr 160"_s);
    SetNextText(std::nullopt);
    SetNextFileName(u"/usr/bin/lame"_s);
    SetNextDirectory(std::nullopt);
    SetNextFileNames(QStringList{u"/music/a.wav"_s, u"/music/b.wav"_s});

    EXPECT_EQ(InputQuery(nullptr, u"Enter Custom Switches"_s, u"Switches:"_s, u"-b 128"_s, 255),
              u"--abr 160"_s);
    EXPECT_EQ(InputQuery(nullptr, u"c"_s, u"p"_s, QString(), 10), std::nullopt);
    EXPECT_EQ(OpenFileName(nullptr, u"lame"_s, {u"Lame (lame)"_s}, 0), u"/usr/bin/lame"_s);
    EXPECT_EQ(ExistingDirectory(nullptr, u"Please specify a directory"_s), std::nullopt);
    EXPECT_EQ(OpenFileNames(nullptr, u"Convert Files"_s, u"/music"_s, {u"WAV (*.wav)"_s}),
              (QStringList{u"/music/a.wav"_s, u"/music/b.wav"_s}));

    ASSERT_EQ(Shown().size(), 5);
    EXPECT_EQ(Shown()[0].kind, Kind::InputQuery);
    EXPECT_EQ(Shown()[0].caption, u"Enter Custom Switches"_s);
    EXPECT_EQ(Shown()[0].text, u"Switches:"_s);
    EXPECT_EQ(Shown()[0].initial, u"-b 128"_s);
    EXPECT_EQ(Shown()[0].maxLength, 255);
    EXPECT_EQ(Shown()[2].kind, Kind::OpenFileName);
    EXPECT_EQ(Shown()[2].initial, u"lame"_s);
    EXPECT_EQ(Shown()[2].filters, QStringList{u"Lame (lame)"_s});
    EXPECT_EQ(Shown()[3].kind, Kind::ExistingDirectory);
    EXPECT_EQ(Shown()[3].title, u"Please specify a directory"_s);
    EXPECT_EQ(Shown()[4].kind, Kind::OpenFileNames);
    EXPECT_EQ(Shown()[4].title, u"Convert Files"_s);
    EXPECT_EQ(Shown()[4].initial, u"/music"_s);
    EXPECT_EQ(Shown()[4].filters, QStringList{u"WAV (*.wav)"_s});
}

TEST_F(DialogsTest, EscapeGivesCancelWhenThereIsOneElseTheFirstButton) {
    const struct {
        QList<Button> buttons;
        Button expected;
    } cases[] = {
        {{Button::Yes, Button::No, Button::Cancel}, Button::Cancel},
        {{Button::Ok}, Button::Ok},
        {{Button::Yes, Button::No}, Button::Yes},
    };
    for (const auto& c : cases) {
        bool onTop = false;
        Qt::WindowModality modality = Qt::NonModal;
        OnNextModal([&](QWidget* box) {
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            modality = box->windowModality();
            PressKey(box, Qt::Key_Escape);
        });
        EXPECT_EQ(ShowMessageBox(nullptr, u"text"_s, u"caption"_s, Icon::Warning, c.buttons),
                  c.expected);
        EXPECT_TRUE(onTop);
        EXPECT_EQ(modality, Qt::ApplicationModal);
    }
}

TEST_F(DialogsTest, ShownMessageBoxReturnsTheButtonClicked) {
    OnNextModal([](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ShowMessageBox(nullptr, u"Delete?"_s, u"Warning"_s, Icon::Question,
                             {Button::Yes, Button::No, Button::Cancel}),
              Button::No);
}

TEST_F(DialogsTest, InputQueryLimitsTheEntryAndReturnsItsText) {
    int maxLength = 0;
    OnNextModal([&](QWidget* widget) {
        auto* edit = widget->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        maxLength = edit->maxLength();
        edit->setText(edit->text() + u" --nores"_s);
        qobject_cast<QDialog*>(widget)->accept();
    });
    EXPECT_EQ(InputQuery(nullptr, u"Enter Custom Switches"_s, u"Switches:"_s, u"-V 2"_s, 255),
              u"-V 2 --nores"_s);
    EXPECT_EQ(maxLength, 255);

    OnNextModal([](QWidget* widget) { PressKey(widget, Qt::Key_Escape); });
    EXPECT_EQ(InputQuery(nullptr, u"c"_s, u"p"_s, u"kept"_s, 255), std::nullopt);
}

TEST_F(DialogsTest, FileChoosersAskForTheRightKindAndCancelGivesNothing) {
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString filter;
    OnNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        mode = dialog->fileMode();
        filter = dialog->selectedNameFilter();
        dialog->reject();
    });
    EXPECT_EQ(OpenFileName(nullptr, u"/tmp/lame"_s, {u"One (*.a)"_s, u"Two (*.b)"_s}, 1),
              std::nullopt);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(filter, u"Two (*.b)"_s);

    bool dirsOnly = false;
    QString title;
    OnNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        mode = dialog->fileMode();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        title = dialog->windowTitle();
        dialog->reject();
    });
    EXPECT_EQ(ExistingDirectory(nullptr, u"Please specify a directory"_s), std::nullopt);
    EXPECT_EQ(mode, QFileDialog::Directory);
    EXPECT_TRUE(dirsOnly);
    EXPECT_EQ(title, u"Please specify a directory"_s);

    QString directory;
    OnNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        mode = dialog->fileMode();
        title = dialog->windowTitle();
        directory = dialog->directory().path();
        dialog->reject();
    });
    EXPECT_EQ(OpenFileNames(nullptr, u"Convert Files"_s, QDir::tempPath(), {u"WAV (*.wav)"_s}),
              std::nullopt);
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(title, u"Convert Files"_s);
    EXPECT_EQ(directory, QDir::tempPath());
}

}  // namespace
}  // namespace quaddle::dialogs
