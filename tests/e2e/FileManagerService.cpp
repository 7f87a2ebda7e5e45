// Stands in for the desktop's file manager on the end-to-end tests' private session bus:
// `file_manager_service FILE` takes the name org.freedesktop.FileManager1, appends one line
// "METHOD<TAB>URI<TAB>URI..." to FILE for each call of its interface, and prints "ready" once it
// listens.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManager(QString log) : m_log(std::move(log)) {}

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) {
        Log(QStringLiteral("ShowItems"), uris);
    }
    void ShowFolders(const QStringList& uris, const QString& /*startupId*/) {
        Log(QStringLiteral("ShowFolders"), uris);
    }
    void ShowItemProperties(const QStringList& uris, const QString& /*startupId*/) {
        Log(QStringLiteral("ShowItemProperties"), uris);
    }

private:
    void Log(const QString& method, const QStringList& uris) {
        QFile file(m_log);
        if (file.open(QIODevice::Append)) {
            file.write((QStringList{method} + uris).join(QLatin1Char('\t')).toUtf8() + '\n');
        }
    }

    QString m_log;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_manager_service FILE\n");
        return 2;
    }
    FileManager service(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "cannot take the file manager's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "FileManagerService.moc"
