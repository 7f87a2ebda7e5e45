#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace quaddle {

// Opens the About box's web and mail links with the desktop's opener (xdg-open) and tells the
// user when no program could open one: the desktop services alone only learn whether the opener
// started, not whether it found a program. One instance serves the whole program.
class TLinkOpener : public QObject {
    Q_OBJECT

public:
    // `opener` is the program to run with the address (xdg-open by default).
    explicit TLinkOpener(QString opener = QStringLiteral("xdg-open"));
    ~TLinkOpener() override;

    TLinkOpener(const TLinkOpener&) = delete;
    TLinkOpener& operator=(const TLinkOpener&) = delete;

    static QStringList Schemes();

public Q_SLOTS:
    // Called by the desktop services for an address of one of the schemes.
    void Open(const QUrl& url);

private:
    void Tell(const QUrl& url);

    QString m_opener;
};

}  // namespace quaddle
