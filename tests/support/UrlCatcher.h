#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace quaddle {

// Takes the place of the desktop's handlers (browser, mail program) for the schemes the tests
// open, and keeps every address it is given.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    UrlCatcher() {
        for (const QString& scheme : Schemes()) {
            QDesktopServices::setUrlHandler(scheme, this, "Open");
        }
    }
    ~UrlCatcher() override {
        for (const QString& scheme : Schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    static QStringList Schemes() {
        return {QStringLiteral("http"), QStringLiteral("mailto"), QStringLiteral("ftp"),
                QStringLiteral("quaddletest")};
    }

    QStringList opened;

public Q_SLOTS:
    void Open(const QUrl& url) { opened.append(url.toString()); }
};

}  // namespace quaddle
