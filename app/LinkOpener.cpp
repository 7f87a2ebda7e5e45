#include "LinkOpener.h"

#include <QDesktopServices>
#include <QProcess>

#include "Dialogs.h"

namespace quaddle {

TLinkOpener::TLinkOpener(QString opener) : m_opener(std::move(opener)) {
    for (const QString& scheme : Schemes()) {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
}

TLinkOpener::~TLinkOpener() {
    for (const QString& scheme : Schemes()) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    // An opener that still runs (some wait for the browser they started) is left to finish.
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect(this);
        process->setParent(nullptr);
    }
}

QStringList TLinkOpener::Schemes() {
    return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
            QStringLiteral("ftp")};
}

void TLinkOpener::Open(const QUrl& url) {
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::errorOccurred, this,
            [this, process, url](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart) {
                    Tell(url);
                    process->deleteLater();
                }
            });
    connect(process, &QProcess::finished, this,
            [this, process, url](int exitCode, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || exitCode != 0) {
                    Tell(url);
                }
                process->deleteLater();
            });
    process->start(m_opener, {url.toString(QUrl::FullyEncoded)});
}

void TLinkOpener::Tell(const QUrl& url) {
    dialogs::ShowCannotOpen(url.toDisplayString());
}

}  // namespace quaddle
