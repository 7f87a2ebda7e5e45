#include "FrmAboutBox.h"

#include <qdrawutil.h>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <functional>

#include "BuiltInPicture.h"

namespace quaddle {

using namespace Qt::StringLiterals;

namespace {

// Web addresses are host and path only: the link label puts "http://" before them.
const QString kLameHomePage = u"lame.sourceforge.io"_s;
const QString kLameDownloadPage = u"sourceforge.net/projects/lame/files/lame/"_s;
const QString kAuthorName = u"Nils Okafor"_s;
const QString kAuthorMail = u"nils.okafor@example.org"_s;
const QString kGroupName = u"Riverside Audio Circle"_s;
const QString kGroupPage = u"www.example.org/riverside-audio-circle/"_s;
const QString kMakerName = u"Lindenhof Software"_s;
const QString kMakerPage = u"www.example.com/lindenhof/"_s;
// What a screen reader reads for the icon.
const QString kIconName = u"Quaddle icon"_s;

// The font size, in pixels, that the box's layout is drawn for.
constexpr int kLayoutFontPixels = 11;

// A panel with a lowered outer bevel and a raised inner one, each one pixel wide.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        qDrawShadePanel(&painter, rect(), palette(), true, 1);
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

// A credit that is a link: in the palette's link colour, underlined while the pointer is over it
// or it has the focus, reached with Tab, and opened by a click, Enter or Space.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& caption, QWidget* parent, std::function<void()> open)
        : QLabel(parent), m_open(std::move(open)) {
        // Set here, not by QLabel's constructor: the text tells screen readers of the label, and
        // what they learn of it before it is a LinkLabel is kept for its whole life.
        setText(caption);
        setForegroundRole(QPalette::Link);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Room for the focus frame around the text, which stays where it was.
        setContentsMargins(2, 0, 2, 0);
    }

    void Open() { m_open(); }

protected:
    void enterEvent(QEnterEvent* event) override {
        m_pointerOver = true;
        ShowUnderline();
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        m_pointerOver = false;
        ShowUnderline();
        QLabel::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        ShowUnderline();
        QLabel::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        ShowUnderline();
        QLabel::focusOutEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    // A click is a left-button release over the label that the press started on.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            Open();
            return;
        }
        event->ignore();
    }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                Open();
                return;
            default:
                QLabel::keyPressEvent(event);
        }
    }
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
        }
    }

private:
    void ShowUnderline() {
        QFont shown = font();
        shown.setUnderline(m_pointerOver || hasFocus());
        setFont(shown);
    }

    std::function<void()> m_open;
    bool m_pointerOver = false;
};

// What a screen reader knows of a LinkLabel: a link that it can open.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            static_cast<LinkLabel*>(widget())->Open();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface* LinkAccessibleFactory(const QString&, QObject* object) {
    if (auto* link = dynamic_cast<LinkLabel*>(object)) {
        return new LinkAccessible(link);
    }
    return nullptr;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, QPoint at) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(at);
    label->adjustSize();
    return label;
}

}  // namespace

TfrmAboutBox::TfrmAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    static const bool linksKnown = (QAccessible::installFactory(LinkAccessibleFactory), true);
    Q_UNUSED(linksKnown)

    setObjectName(u"frmAboutBox"_s);
    setWindowTitle(u"About Quaddle"_s);
    // The desktop's font; the layout was made for an 11-pixel one, and grows with a larger one.
    const QFont desktopFont = QApplication::font();
    m_scale = std::max(1.0, QFontInfo(desktopFont).pixelSize() / double{kLayoutFontPixels});
    setFont(desktopFont);
    setFixedSize(Scaled(212), Scaled(247));

    pnlMain = new BevelPanel(this);
    pnlMain->setObjectName(u"pnlMain"_s);
    pnlMain->setGeometry(Scaled({8, 8, 193, 193}));

    bvl1 = new QFrame(pnlMain);
    bvl1->setObjectName(u"bvl1"_s);
    bvl1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bvl1->setGeometry(Scaled(13), Scaled(91), Scaled(167), 3);

    imgProgramIcon = new QLabel(pnlMain);
    imgProgramIcon->setObjectName(u"imgProgramIcon"_s);
    imgProgramIcon->setGeometry(Scaled({9, 9, 48, 48}));
    imgProgramIcon->setAlignment(Qt::AlignCenter);
    imgProgramIcon->setPixmap(BuiltInPicture());
    imgProgramIcon->setAccessibleName(kIconName);

    lblProductName = new QLabel(u"Quaddle"_s, pnlMain);
    lblProductName->setObjectName(u"lblProductName"_s);
    QFont larger = desktopFont;
    larger.setPixelSize(qRound(QFontInfo(desktopFont).pixelSize() * 13.0 / kLayoutFontPixels));
    lblProductName->setFont(larger);
    lblProductName->move(Scaled(72), Scaled(13));
    lblProductName->adjustSize();
    lblVersion = MakeLabel(pnlMain, u"lblVersion"_s, QStringLiteral("Version " QUADDLE_VERSION),
                           {Scaled(72), Scaled(37)});
    lblCopyright =
        MakeLabel(pnlMain, u"lblCopyright"_s, u"Copyright ©"_s, {Scaled(19), Scaled(65)});

    url1 = new TUrlLabel(pnlMain);
    url1->setObjectName(u"url1"_s);
    url1->setText(u"url1"_s);
    url1->setGeometry(Scaled({168, 40, 17, 13}));
    url1->SetUrlType(TUrlType::Mail);
    // Never shown. As a window of its own it stays out of the box's controls that screen
    // readers list; the links stand for it.
    url1->setWindowFlag(Qt::Window);
    url1->hide();

    // In reading order, which is also the order of Tab.
    lblMail = MakeLink(u"lblMail"_s, kAuthorName, {107, 65}, u"mailto:"_s + kAuthorMail,
                       &TfrmAboutBox::lblMailClick);
    lblLame = MakeLink(u"lblLame"_s, u"L.A.M.E. HomePage"_s, {47, 103},
                       u"http://"_s + kLameHomePage, &TfrmAboutBox::lblLameClick);
    lblDownload = MakeLink(u"lblDownload"_s, u"Download L.A.M.E."_s, {47, 123},
                           u"http://"_s + kLameDownloadPage, &TfrmAboutBox::lblDownloadClick);
    lblMakerLink = MakeLink(u"lblMakerLink"_s, kMakerName, {47, 143}, u"http://"_s + kMakerPage,
                            &TfrmAboutBox::lblMakerLinkClick);
    lblGroupLink = MakeLink(u"lblGroupLink"_s, kGroupName, {47, 163}, u"http://"_s + kGroupPage,
                            &TfrmAboutBox::lblGroupLinkClick);

    btnOK = new QPushButton(u"OK"_s, this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setGeometry(Scaled({69, 209, 75, 25}));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAboutBox::btnOKClick);
}

int TfrmAboutBox::Scaled(int length) const {
    return qRound(length * m_scale);
}

QRect TfrmAboutBox::Scaled(const QRect& place) const {
    return {Scaled(place.x()), Scaled(place.y()), Scaled(place.width()), Scaled(place.height())};
}

QLabel* TfrmAboutBox::MakeLink(const QString& name, const QString& caption, QPoint at,
                               const QString& address, void (TfrmAboutBox::*handler)()) {
    auto* link = new LinkLabel(caption, pnlMain, [this, handler] { (this->*handler)(); });
    link->setObjectName(name);
    link->setAccessibleDescription(address);
    link->adjustSize();
    // The text begins where the layout puts it; the margin for the focus frame lies before it.
    link->move(Scaled(at.x()) - link->contentsMargins().left(), Scaled(at.y()));
    return link;
}

QPixmap TfrmAboutBox::ProgramIcon() const {
    return imgProgramIcon->pixmap();
}

void TfrmAboutBox::btnOKClick() {
    accept();
}

void TfrmAboutBox::lblLameClick() {
    OpenWithUrlLabel(TUrlType::Http, kLameHomePage);
}

void TfrmAboutBox::lblMailClick() {
    OpenWithUrlLabel(TUrlType::Mail, kAuthorMail);
}

void TfrmAboutBox::lblDownloadClick() {
    OpenWithUrlLabel(TUrlType::Http, kLameDownloadPage);
}

void TfrmAboutBox::lblGroupLinkClick() {
    OpenWithUrlLabel(TUrlType::Http, kGroupPage);
}

void TfrmAboutBox::lblMakerLinkClick() {
    OpenWithUrlLabel(TUrlType::Http, kMakerPage);
}

void TfrmAboutBox::OpenWithUrlLabel(TUrlType type, const QString& address) {
    url1->SetUrlType(type);
    url1->setText(address);
    url1->Click();
}

void TfrmAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen at each showing, not when the window system shows it again.
    if (!event->spontaneous()) {
        if (const QScreen* shown = screen(); shown != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(shown->availableGeometry().center());
            move(frame.topLeft());
        }
        // OK has the focus, so that Enter closes the box; Tab goes on to the links.
        btnOK->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

}  // namespace quaddle
