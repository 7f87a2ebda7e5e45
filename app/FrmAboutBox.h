#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

#include "UrlLabel.h"

class QFrame;
class QLabel;
class QPushButton;

namespace quaddle {

// The About box: the program's icon, name and version, a copyright line, five links and OK.
// The links open through one hidden link label whose kind and caption each link sets. The links
// are reached with Tab and opened with Enter as with a click, and screen readers know them as
// links. Drawn in the palette's colours and the desktop's font; a larger font scales the whole
// box. Every widget carries its name as objectName.
class TfrmAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAboutBox(QWidget* parent = nullptr);

    // The picture that imgProgramIcon shows: the program's built-in icon.
    QPixmap ProgramIcon() const;

    // Handlers, public so that tests can call them as a click would.
    void btnOKClick();
    void lblLameClick();
    void lblMailClick();
    void lblDownloadClick();
    void lblGroupLinkClick();
    void lblMakerLinkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenWithUrlLabel(TUrlType type, const QString& address);
    // A length of the box's layout at its font.
    int Scaled(int length) const;
    QRect Scaled(const QRect& place) const;
    QLabel* MakeLink(const QString& name, const QString& caption, QPoint at, const QString& address,
                     void (TfrmAboutBox::*handler)());

    double m_scale = 1;

    QFrame* pnlMain = nullptr;
    QFrame* bvl1 = nullptr;
    QLabel* imgProgramIcon = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    TUrlLabel* url1 = nullptr;
    QLabel* lblLame = nullptr;
    QLabel* lblMail = nullptr;
    QLabel* lblGroupLink = nullptr;
    QLabel* lblDownload = nullptr;
    QLabel* lblMakerLink = nullptr;
    QPushButton* btnOK = nullptr;
};

}  // namespace quaddle
