#include "FrmAboutBox.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <functional>

#include "BuiltInPicture.h"
#include "Contrast.h"
#include "DarkPalette.h"
#include "UrlCatcher.h"

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

void LeftClick(QWidget* widget) {
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The colour a widget's text is drawn on: its own background where it fills it, otherwise what
// shows through from below.
QColor Background(const QWidget* widget, QPalette::ColorGroup group) {
    while (!widget->autoFillBackground() && !widget->isWindow()) {
        widget = widget->parentWidget();
    }
    return widget->palette().color(group, widget->backgroundRole());
}

// Puts a palette on the whole application for as long as it lives.
class AppPalette {
public:
    explicit AppPalette(const QPalette& palette) : m_old(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~AppPalette() { QApplication::setPalette(m_old); }
    AppPalette(const AppPalette&) = delete;
    AppPalette& operator=(const AppPalette&) = delete;

private:
    QPalette m_old;
};

QLabel* Label(const TfrmAboutBox& box, const QString& name) {
    auto* label = box.findChild<QLabel*>(name);
    EXPECT_NE(label, nullptr) << name.toStdString();
    return label;
}

// Puts a font on the whole application for as long as it lives: the desktop's system font.
class AppFont {
public:
    explicit AppFont(int pixels) : m_old(QApplication::font()) {
        QFont font = m_old;
        font.setPixelSize(pixels);
        QApplication::setFont(font);
    }
    ~AppFont() { QApplication::setFont(m_old); }
    AppFont(const AppFont&) = delete;
    AppFont& operator=(const AppFont&) = delete;

private:
    QFont m_old;
};

void PressKey(QWidget* widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

const struct {
    const char16_t* label;
    const char16_t* caption;  // empty: the box's own choice of name
    const char16_t* address;
} kLinks[] = {
    {u"lblLame", u"L.A.M.E. HomePage", u"http://lame.sourceforge.io"},
    {u"lblMail", u"", u"mailto:nils.okafor@example.org?Subject="},
    {u"lblDownload", u"Download L.A.M.E.", u"http://sourceforge.net/projects/lame/files/lame/"},
    {u"lblGroupLink", u"", u"http://www.example.org/riverside-audio-circle/"},
    {u"lblMakerLink", u"", u"http://www.example.com/lindenhof/"},
};

TEST(AboutBoxTest, EachLinkOpensItsAddressByClickEnterSpaceOrAScreenReader) {
    TfrmAboutBox box;
    UrlCatcher catcher;
    const struct {
        const char* how;
        std::function<void(QLabel*)> open;
    } ways[] = {
        {"click", [](QLabel* link) { LeftClick(link); }},
        {"Enter", [](QLabel* link) { PressKey(link, Qt::Key_Return); }},
        {"Space", [](QLabel* link) { PressKey(link, Qt::Key_Space); }},
        {"screen reader",
         [](QLabel* link) {
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
             ASSERT_NE(accessible, nullptr);
             ASSERT_NE(accessible->actionInterface(), nullptr);
             accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    for (const auto& c : kLinks) {
        QLabel* link = Label(box, QString::fromUtf16(c.label));
        ASSERT_NE(link, nullptr);
        if (c.caption[0] != u'\0') {
            EXPECT_EQ(link->text(), QString::fromUtf16(c.caption));
        }
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(link->focusPolicy(), Qt::StrongFocus);
        for (const auto& way : ways) {
            catcher.opened.clear();

            way.open(link);

            EXPECT_EQ(catcher.opened, QStringList{QString::fromUtf16(c.address)})
                << QString::fromUtf16(c.label).toStdString() << " by " << way.how;
        }
    }
}

TEST(AboutBoxTest, ScreenReadersKnowTheLinksAsLinksWithTheirAddresses) {
    TfrmAboutBox box;
    for (const auto& c : kLinks) {
        QLabel* link = Label(box, QString::fromUtf16(c.label));
        ASSERT_NE(link, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), link->text());
        // The address as it is opened, without the empty mail subject.
        EXPECT_TRUE(
            QString::fromUtf16(c.address).startsWith(accessible->text(QAccessible::Description)))
            << accessible->text(QAccessible::Description).toStdString();
        EXPECT_TRUE(accessible->state().focusable);
    }
}

TEST(AboutBoxTest, OkHasTheFocusAndTabGoesThroughTheLinksInReadingOrder) {
    TfrmAboutBox box;
    box.open();
    auto* ok = box.findChild<QPushButton*>(u"btnOK"_s);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(box.focusWidget(), ok);

    QStringList order;
    for (QWidget* w = ok->nextInFocusChain(); w != ok; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            order.append(w->objectName());
        }
    }
    EXPECT_EQ(order, (QStringList{u"lblMail"_s, u"lblLame"_s, u"lblDownload"_s, u"lblMakerLink"_s,
                                  u"lblGroupLink"_s}));
    box.reject();
}

TEST(AboutBoxTest, LinksAreUnderlinedOnlyUnderThePointer) {
    TfrmAboutBox box;
    QLabel* link = Label(box, u"lblLame"_s);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->foregroundRole(), QPalette::Link);
    EXPECT_FALSE(link->font().underline());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(link, &enter);
    EXPECT_TRUE(link->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_FALSE(link->font().underline());
}

TEST(AboutBoxTest, ClickingTheHomePageTwiceOpensItTwice) {
    TfrmAboutBox box;
    UrlCatcher catcher;

    box.lblMailClick();
    box.lblLameClick();
    box.lblLameClick();

    EXPECT_EQ(catcher.opened,
              (QStringList{u"mailto:nils.okafor@example.org?Subject="_s,
                           u"http://lame.sourceforge.io"_s, u"http://lame.sourceforge.io"_s}));
    // The link label doing the work stays hidden.
    auto* url1 = box.findChild<TUrlLabel*>(u"url1"_s);
    ASSERT_NE(url1, nullptr);
    EXPECT_TRUE(url1->isHidden());
}

TEST(AboutBoxTest, OkOrEnterClosesTheCentredBox) {
    // The box's own size at the font it was laid out for.
    const AppFont font(11);
    for (const bool useEnter : {false, true}) {
        TfrmAboutBox box;
        box.open();
        ASSERT_TRUE(box.isVisible());
        EXPECT_EQ(box.windowTitle(), u"About Quaddle"_s);
        EXPECT_EQ(box.size(), QSize(212, 247));
        const QPoint screenCentre = box.screen()->availableGeometry().center();
        // The window frame is not known before the box is first shown: a few pixels of play.
        EXPECT_LE((box.frameGeometry().center() - screenCentre).manhattanLength(), 8);

        if (useEnter) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&box, &enter);
        } else {
            LeftClick(box.findChild<QPushButton*>(u"btnOK"_s));
        }

        EXPECT_FALSE(box.isVisible()) << useEnter;
        EXPECT_EQ(box.result(), QDialog::Accepted) << useEnter;
    }
}

TEST(AboutBoxTest, ShowsTheProgramIconAndFitsItsTextsInThePanelAtAnyFontSize) {
    // The desktop's font at the layout's own size, a usual one, and a large one.
    for (const int pixels : {11, 13, 24}) {
        const AppFont font(pixels);
        TfrmAboutBox box;
        ASSERT_FALSE(box.ProgramIcon().isNull());
        EXPECT_EQ(box.ProgramIcon().toImage(), BuiltInPicture().toImage());
        // The box grows with the font, never past the screen.
        const double scale = pixels / 11.0;
        EXPECT_NEAR(box.width(), 212 * scale, 1) << pixels;
        EXPECT_NEAR(box.height(), 247 * scale, 1) << pixels;
        EXPECT_TRUE(box.screen()->availableGeometry().contains(QRect(QPoint(), box.size())));

        // The texts are drawn in that font, fit whole and do not overlap.
        const QWidget* panel = box.findChild<QWidget*>(u"pnlMain"_s);
        ASSERT_NE(panel, nullptr);
        const QLabel* version = Label(box, u"lblVersion"_s);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(QFontInfo(version->font()).pixelSize(), pixels);
        for (const char16_t* name :
             {u"lblProductName", u"lblVersion", u"lblCopyright", u"lblLame", u"lblMail",
              u"lblGroupLink", u"lblDownload", u"lblMakerLink"}) {
            const QLabel* label = Label(box, QString::fromUtf16(name));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(panel->rect().adjusted(2, 2, -2, -2).contains(label->geometry()))
                << QString::fromUtf16(name).toStdString() << " at " << pixels;
            EXPECT_GE(label->width(), label->sizeHint().width())
                << QString::fromUtf16(name).toStdString() << " at " << pixels;
        }
        EXPECT_LT(Label(box, u"lblCopyright"_s)->geometry().right(),
                  Label(box, u"lblMail"_s)->geometry().left());
        const QWidget* ok = box.findChild<QPushButton*>(u"btnOK"_s);
        ASSERT_NE(ok, nullptr);
        EXPECT_GE(ok->height(), ok->sizeHint().height() - 2) << pixels;
    }
}

TEST(AboutBoxTest, EveryTextContrastsWithWhatItIsDrawnOnUnderLightAndDarkPalettes) {
    const struct {
        QPalette palette;
        const char* what;
    } cases[] = {
        {QApplication::style()->standardPalette(), "the style's light palette"},
        {DarkPalette(), "a dark palette"},
    };
    for (const auto& c : cases) {
        const AppPalette palette(c.palette);
        TfrmAboutBox box;
        int checked = 0;
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text().isEmpty()) {
                continue;  // the picture
            }
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                const QColor text = label->palette().color(group, label->foregroundRole());
                const QColor background = Background(label, group);
                EXPECT_GE(ContrastRatio(text.rgb() & 0xffffffu, background.rgb() & 0xffffffu),
                          kReadableContrast)
                    << c.what << ": " << label->objectName().toStdString() << " "
                    << text.name().toStdString() << " on " << background.name().toStdString();
            }
            ++checked;
        }
        EXPECT_EQ(checked, 9) << "the eight texts and the hidden link label";
    }
}

}  // namespace
}  // namespace quaddle
