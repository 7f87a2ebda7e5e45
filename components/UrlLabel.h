#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace quaddle {

enum class TUrlType : quint8 { Http, Mail, Ftp, Custom };

// A label whose caption is an address of a chosen kind, opened with the desktop's handler when
// the label is clicked. Blue and underlined on white; with DetectMouse its colour follows the
// pointer.
class TUrlLabel : public QLabel {
    Q_OBJECT

public:
    explicit TUrlLabel(QWidget* parent = nullptr);

    bool DetectMouse() const { return m_detectMouse; }
    void SetDetectMouse(bool detect) { m_detectMouse = detect; }

    TUrlType UrlType() const { return m_urlType; }
    void SetUrlType(TUrlType type) { m_urlType = type; }

    // The prefix put before the caption for TUrlType::Custom.
    QString CustomUrlType() const { return m_customUrlType; }
    void SetCustomUrlType(const QString& prefix) { m_customUrlType = prefix; }

    // The colour of the text while the pointer is over the label.
    QColor ActiveColor() const { return m_activeColor; }
    void SetActiveColor(const QColor& color) { m_activeColor = color; }

    // Only a mail address has a subject: written for another kind, it tells the user so and
    // keeps the old value.
    QString MailSubject() const { return m_mailSubject; }
    void SetMailSubject(const QString& subject);

    // The text colour (the palette's window text).
    QColor FontColor() const;
    void SetFontColor(const QColor& color);

    // The address that Click() opens, made by plain concatenation with the caption.
    QString Address() const;
    // Opens the address; called on a left-button click, and may be called in code.
    void Click();

Q_SIGNALS:
    void OnMouseEnter(quaddle::TUrlLabel* sender);
    void OnMouseLeave(quaddle::TUrlLabel* sender);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_detectMouse = true;
    TUrlType m_urlType = TUrlType::Http;
    QString m_customUrlType;
    QColor m_activeColor = Qt::red;
    QString m_mailSubject;
};

}  // namespace quaddle
