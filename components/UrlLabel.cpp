#include "UrlLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "Dialogs.h"

namespace quaddle {

using namespace Qt::StringLiterals;

TUrlLabel::TUrlLabel(QWidget* parent) : QLabel(parent) {
    // The text's colours are fixed (blue, the active colour), so the background is fixed too:
    // under a dark palette they would be lost on the window.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    SetFontColor(Qt::blue);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
}

void TUrlLabel::SetMailSubject(const QString& subject) {
    if (m_urlType != TUrlType::Mail) {
        dialogs::ShowMessage(u"Must be only on MAIL type"_s);
        return;
    }
    m_mailSubject = subject;
}

QColor TUrlLabel::FontColor() const {
    return palette().color(QPalette::WindowText);
}

void TUrlLabel::SetFontColor(const QColor& color) {
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    setPalette(changed);
}

QString TUrlLabel::Address() const {
    switch (m_urlType) {
        case TUrlType::Http:
            return u"http://"_s + text();
        case TUrlType::Mail:
            return u"mailto:"_s + text() + u"?Subject="_s + m_mailSubject;
        case TUrlType::Ftp:
            return u"ftp://"_s + text();
        case TUrlType::Custom:
            break;
    }
    return m_customUrlType + text();
}

void TUrlLabel::Click() {
    // The address is taken as written; the desktop's handler decides what it means.
    if (!QDesktopServices::openUrl(QUrl(Address(), QUrl::TolerantMode))) {
        dialogs::ShowCannotOpen(Address());
    }
}

void TUrlLabel::enterEvent(QEnterEvent* event) {
    if (m_detectMouse) {
        SetFontColor(m_activeColor);
    }
    QLabel::enterEvent(event);
    Q_EMIT OnMouseEnter(this);
}

void TUrlLabel::leaveEvent(QEvent* event) {
    // Back to blue, whatever the colour was before the pointer came.
    if (m_detectMouse) {
        SetFontColor(Qt::blue);
    }
    QLabel::leaveEvent(event);
    Q_EMIT OnMouseLeave(this);
}

void TUrlLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Click();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace quaddle
