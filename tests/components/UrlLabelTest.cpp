/*
 * Checks that TUrlLabel starts as a blue, underlined link with a pointing-hand cursor, turns its
 * caption into an address of the chosen kind when clicked, and recolours itself as the pointer
 * enters and leaves. The fixture's catcher collects every address the label opens in its opened
 * list. The dialog hooks record refusal messages and supply queued answers. Clicks, enters and
 * leaves are sent as events straight to the widget, so no window has to be shown.
 */
#include "UrlLabel.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QUrl>

#include "Dialogs.h"
#include "UrlCatcher.h"

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

// Sends a press and then a release at local point (2,2), each with its global position; the press
// reports the button as held and the release reports no buttons held, as a real click does.
void Click(QWidget* widget, Qt::MouseButton button) {
    const QPointF inside(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, inside, widget->mapToGlobal(inside), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, widget->mapToGlobal(inside), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Local, scene and global positions are all (1,1), which lies inside any label of at least 2×2
// pixels.
void Enter(QWidget* widget) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &enter);
}

void Leave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

class UrlLabelTest : public ::testing::Test {
protected:
    // Hooks are reset before and after each test, so dialogs::Shown() counts and queued answers
    // never carry over from another test.
    void SetUp() override { dialogs::ResetHooks(); }
    void TearDown() override { dialogs::ResetHooks(); }
    UrlCatcher catcher;
};

TEST_F(UrlLabelTest, ConstructedBlueUnderlinedWithAPointingHand) {
    TUrlLabel label;
    EXPECT_EQ(label.FontColor(), QColor(Qt::blue));
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(label.DetectMouse());
    EXPECT_EQ(label.UrlType(), TUrlType::Http);
    EXPECT_EQ(label.ActiveColor(), QColor(Qt::red));
    EXPECT_TRUE(label.MailSubject().isEmpty());
}

// A mail address gets ?Subject= even when the subject is empty, and a custom prefix is put in
// front of the caption as it stands, with no separator added.
TEST_F(UrlLabelTest, ClickOpensTheCaptionAsAnAddressOfItsKind) {
    const struct {
        TUrlType type;
        const char16_t* prefix;
        const char16_t* caption;
        const char16_t* subject;
        const char16_t* expected;
    } cases[] = {
        {TUrlType::Http, u"", u"lame.sourceforge.io", u"", u"http://lame.sourceforge.io"},
        {TUrlType::Mail, u"", u"someone@example.org", u"", u"mailto:someone@example.org?Subject="},
        {TUrlType::Mail, u"", u"someone@example.org", u"Hello",
         u"mailto:someone@example.org?Subject=Hello"},
        {TUrlType::Ftp, u"", u"ftp.example.org/pub", u"", u"ftp://ftp.example.org/pub"},
        {TUrlType::Custom, u"quaddletest://", u"host/page", u"", u"quaddletest://host/page"},
        // An empty prefix opens the caption unchanged.
        {TUrlType::Custom, u"", u"quaddletest:plain", u"", u"quaddletest:plain"},
    };
    for (const auto& c : cases) {
        // A fresh label for each case keeps a type, prefix or subject from one case out of the
        // next.
        TUrlLabel label;
        label.SetUrlType(c.type);
        label.SetCustomUrlType(QString::fromUtf16(c.prefix));
        // Only mail cases set a subject, because any other kind refuses it and shows a dialog.
        if (c.type == TUrlType::Mail) {
            label.SetMailSubject(QString::fromUtf16(c.subject));
        }
        label.setText(QString::fromUtf16(c.caption));
        // Cleared before each click, so the comparison sees exactly the one address this case
        // opened.
        catcher.opened.clear();

        label.Click();

        EXPECT_EQ(catcher.opened, QStringList{QString::fromUtf16(c.expected)});
    }
}

TEST_F(UrlLabelTest, OnlyALeftClickOnTheLabelOpensIt) {
    TUrlLabel label;
    label.setText(u"example.org/page"_s);
    // The helper clicks at (2,2), which must fall inside the label's rectangle.
    label.resize(100, 20);

    Click(&label, Qt::RightButton);
    EXPECT_TRUE(catcher.opened.isEmpty());
    Click(&label, Qt::LeftButton);
    EXPECT_EQ(catcher.opened, QStringList{u"http://example.org/page"_s});
}

TEST_F(UrlLabelTest, MailSubjectIsKeptOnlyForMailAddresses) {
    TUrlLabel label;
    // An answer is queued for the message dialog the refused call shows; the default Http label
    // keeps an empty subject.
    dialogs::SetNextAnswer(dialogs::Button::Ok);
    label.SetMailSubject(u"ignored"_s);
    EXPECT_TRUE(label.MailSubject().isEmpty());
    ASSERT_EQ(dialogs::Shown().size(), 1);
    EXPECT_EQ(dialogs::Shown()[0].text, u"Must be only on MAIL type"_s);
    EXPECT_EQ(dialogs::Shown()[0].icon, dialogs::Icon::None);

    label.SetUrlType(TUrlType::Mail);
    label.SetMailSubject(u"Hello"_s);
    EXPECT_EQ(label.MailSubject(), u"Hello"_s);

    // Another kind keeps the subject and refuses a new one; back on mail it applies again.
    label.SetUrlType(TUrlType::Ftp);
    dialogs::SetNextAnswer(dialogs::Button::Ok);
    label.SetMailSubject(u"Other"_s);
    // The refusal under Ftp shows a second dialog; the subject set earlier under Mail stays and is
    // used once the type is Mail again.
    EXPECT_EQ(dialogs::Shown().size(), 2);
    label.SetUrlType(TUrlType::Mail);
    label.setText(u"a@example.org"_s);
    label.Click();
    EXPECT_EQ(catcher.opened, QStringList{u"mailto:a@example.org?Subject=Hello"_s});
}

TEST_F(UrlLabelTest, ColourFollowsThePointerOnlyWithDetectMouse) {
    // Runs once with and once without DetectMouse; both enter and leave signals fire in either run
    // and carry the label itself, and only the colour change depends on the flag.
    for (const bool detect : {true, false}) {
        TUrlLabel label;
        label.SetDetectMouse(detect);
        label.SetActiveColor(Qt::magenta);
        QList<QString> events;
        QObject::connect(&label, &TUrlLabel::OnMouseEnter, &label, [&](TUrlLabel* sender) {
            EXPECT_EQ(sender, &label);
            events.append(u"enter"_s);
        });
        QObject::connect(&label, &TUrlLabel::OnMouseLeave, &label, [&](TUrlLabel* sender) {
            EXPECT_EQ(sender, &label);
            events.append(u"leave"_s);
        });

        Enter(&label);
        // With detection the font takes the active colour on entry; after leaving it is blue in
        // both runs.
        EXPECT_EQ(label.FontColor(), detect ? QColor(Qt::magenta) : QColor(Qt::blue));
        Leave(&label);
        EXPECT_EQ(label.FontColor(), QColor(Qt::blue));
        EXPECT_EQ(events, (QList<QString>{u"enter"_s, u"leave"_s})) << detect;
    }
}

// On leave the label does not bring back the colour set before entry: a green label turns red, the
// default active colour, and then blue.
TEST_F(UrlLabelTest, AGreenLabelIsBlueAfterThePointerLeaves) {
    TUrlLabel label;
    label.SetFontColor(Qt::green);

    Enter(&label);
    EXPECT_EQ(label.FontColor(), QColor(Qt::red));
    Leave(&label);
    EXPECT_EQ(label.FontColor(), QColor(Qt::blue));

    // Without DetectMouse the label keeps the colour it was given.
    label.SetDetectMouse(false);
    // The colour is set again because the first part left the label blue.
    label.SetFontColor(Qt::green);
    Enter(&label);
    Leave(&label);
    EXPECT_EQ(label.FontColor(), QColor(Qt::green));
}

}  // namespace
}  // namespace quaddle
