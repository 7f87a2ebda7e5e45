#include "FrmAboutBox.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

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
const QColor kLinkFace(0xf0, 0xf0, 0xf0);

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

QFont PixelFont(int pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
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
    setObjectName(u"frmAboutBox"_s);
    setWindowTitle(u"About Quaddle"_s);
    setFont(PixelFont(11));
    setFixedSize(212, 247);

    pnlMain = new BevelPanel(this);
    pnlMain->setObjectName(u"pnlMain"_s);
    pnlMain->setGeometry(8, 8, 193, 193);

    bvl1 = new QFrame(pnlMain);
    bvl1->setObjectName(u"bvl1"_s);
    bvl1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bvl1->setGeometry(13, 91, 167, 3);

    imgProgramIcon = new QLabel(pnlMain);
    imgProgramIcon->setObjectName(u"imgProgramIcon"_s);
    imgProgramIcon->setGeometry(9, 9, 48, 48);
    imgProgramIcon->setAlignment(Qt::AlignCenter);
    imgProgramIcon->setPixmap(BuiltInPicture());

    lblProductName = MakeLabel(pnlMain, u"lblProductName"_s, u"Quaddle"_s, {72, 13});
    lblProductName->setFont(PixelFont(13));
    lblProductName->adjustSize();
    lblVersion =
        MakeLabel(pnlMain, u"lblVersion"_s, QStringLiteral("Version " QUADDLE_VERSION), {72, 37});
    lblCopyright = MakeLabel(pnlMain, u"lblCopyright"_s, u"Copyright ©"_s, {19, 65});

    url1 = new TUrlLabel(pnlMain);
    url1->setObjectName(u"url1"_s);
    url1->setText(u"url1"_s);
    url1->setGeometry(168, 40, 17, 13);
    url1->SetUrlType(TUrlType::Mail);
    url1->hide();

    lblLame = MakeLabel(pnlMain, u"lblLame"_s, u"L.A.M.E. HomePage"_s, {47, 103});
    lblMail = MakeLabel(pnlMain, u"lblMail"_s, kAuthorName, {107, 65});
    lblGroupLink = MakeLabel(pnlMain, u"lblGroupLink"_s, kGroupName, {47, 163});
    lblDownload = MakeLabel(pnlMain, u"lblDownload"_s, u"Download L.A.M.E."_s, {47, 123});
    lblMakerLink = MakeLabel(pnlMain, u"lblMakerLink"_s, kMakerName, {47, 143});
    // The links are plain black labels that keep their colour under the pointer. Black is fixed,
    // so their background is fixed too: the light face they were drawn on, which under a light
    // palette does not show and under a dark one keeps them readable.
    for (QLabel* link : {lblLame, lblMail, lblGroupLink, lblDownload, lblMakerLink}) {
        QPalette fixed = link->palette();
        fixed.setColor(QPalette::WindowText, Qt::black);
        fixed.setColor(QPalette::Window, kLinkFace);
        link->setPalette(fixed);
        link->setAutoFillBackground(true);
        // A little room around the text, which stays where it was.
        link->setContentsMargins(2, 0, 2, 0);
        link->adjustSize();
        link->move(link->pos() - QPoint(2, 0));
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    btnOK = new QPushButton(u"OK"_s, this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setGeometry(69, 209, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAboutBox::btnOKClick);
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

bool TfrmAboutBox::eventFilter(QObject* watched, QEvent* event) {
    auto* link = qobject_cast<QLabel*>(watched);
    if (link == nullptr || (event->type() != QEvent::MouseButtonPress &&
                            event->type() != QEvent::MouseButtonRelease)) {
        return QDialog::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return QDialog::eventFilter(watched, event);
    }
    // A click is a left-button release over the label that the press started on.
    if (event->type() == QEvent::MouseButtonRelease &&
        link->rect().contains(mouse->position().toPoint())) {
        if (link == lblLame) {
            lblLameClick();
        } else if (link == lblMail) {
            lblMailClick();
        } else if (link == lblDownload) {
            lblDownloadClick();
        } else if (link == lblGroupLink) {
            lblGroupLinkClick();
        } else if (link == lblMakerLink) {
            lblMakerLinkClick();
        }
    }
    return true;
}

void TfrmAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen at each showing, not when the window system shows it again.
    if (!event->spontaneous()) {
        if (const QScreen* shown = screen(); shown != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(shown->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

}  // namespace quaddle
