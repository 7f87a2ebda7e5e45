#include "FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStringList>

namespace quaddle {

namespace {

using namespace Qt::StringLiterals;

QString Uri(const std::string& path) {
    return QString::fromLatin1(FileUri(path));
}

void OpenFolder(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : file.substr(0, slash);
    QProcess::startDetached(u"xdg-open"_s, {Uri(folder)});
}

}  // namespace

std::string FileUri(const std::string& path) {
    return "file://" +
           QByteArray::fromStdString(path).toPercentEncoding("/-._~!$&'()*+,;=:@").toStdString();
}

void ShowInFileManager(const std::vector<std::string>& files) {
    if (files.empty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolder(files.front());
        return;
    }
    QStringList uris;
    for (const std::string& file : files) {
        uris.append(Uri(file));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_s, u"/org/freedesktop/FileManager1"_s,
        u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // No start-up notification to hand on.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [first = files.front()](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         // No file manager owns the name, and none could be started for it.
                         if (QDBusPendingReply<> reply = *answered; reply.isError()) {
                             OpenFolder(first);
                         }
                     });
}

}  // namespace quaddle
