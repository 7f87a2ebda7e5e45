#include "FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "Error.h"

namespace quaddle {

namespace {

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsExecutableFile(const std::string& path) {
    return FileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

// Qt reports success even when it could not set up the trash and put the file into "files" under
// the current directory. Only a trash directory of the freedesktop.org layout counts: the user's
// own under the data directory, or a file system's ".Trash/<uid>" or ".Trash-<uid>".
bool IsRealTrashDirectory(const QString& trashDir, const QString& dataDir) {
    const QFileInfo trash(trashDir);
    if (trash.canonicalFilePath() ==
        QFileInfo(dataDir + QStringLiteral("/Trash")).canonicalFilePath()) {
        return true;
    }
    const QString name = trash.fileName();
    const QString uid = QString::number(::getuid());
    return name == QStringLiteral(".Trash-") + uid ||
           (name == uid && QFileInfo(trash.absolutePath()).fileName() == QStringLiteral(".Trash"));
}

}  // namespace

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateDirectoryPath(const std::string& path) {
    if (path.empty()) {
        throw Error("Unable to create directory");
    }
    std::string dir = path;
    if (dir.back() == '/') {
        dir.pop_back();
    }
    // The root plays the part of a drive: it always exists. Any other name, however short, is
    // looked at, so a bare relative name reaches the empty parent and its error.
    if (dir.empty() || IsDirectory(dir)) {
        return;
    }
    const auto slash = dir.rfind('/');
    const std::string parent =
        slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    // A path that still ends in "/" (it was given with two) names nothing to create.
    if (parent == dir) {
        return;
    }
    CreateDirectoryPath(parent);
    // A directory that cannot be made is passed over: the encoder then reports the missing path.
    ::mkdir(dir.c_str(), 0777);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ResolveProgram(const std::string& program) {
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return FileExists(program) ? program : std::string();
    }
    // The same search as execvp: PATH's entries in order, an empty entry meaning the current
    // directory, and the C library's default list when PATH is not set.
    const char* pathVariable = std::getenv("PATH");
    const std::string_view searchPath = pathVariable != nullptr ? pathVariable : "/bin:/usr/bin";
    std::size_t start = 0;
    for (;;) {
        const auto colon = searchPath.find(':', start);
        const std::string_view entry = searchPath.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        const std::string candidate =
            entry.empty() ? "./" + program : std::string(entry) + "/" + program;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        start = colon + 1;
    }
}

bool RecycleFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    // Without the data directory Qt cannot set up the user's trash (see IsRealTrashDirectory).
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataDir.isEmpty() || !QDir().mkpath(dataDir)) {
        return false;
    }
    const QString source = ToQString(path);
    QString inTrash;
    if (!QFile::moveToTrash(source, &inTrash)) {
        return false;
    }
    const QFileInfo trashed(inTrash);
    const QString filesDir = trashed.absolutePath();
    const QString trashDir = QFileInfo(filesDir).absolutePath();
    if (QFileInfo(filesDir).fileName() == QStringLiteral("files") &&
        IsRealTrashDirectory(trashDir, dataDir)) {
        return true;
    }
    // Put the file back and take away what the failed attempt left behind.
    QFile::rename(inTrash, source);
    QFile::remove(trashDir + QStringLiteral("/info/") + trashed.fileName() +
                  QStringLiteral(".trashinfo"));
    QDir(trashDir).rmdir(QStringLiteral("info"));
    QDir(trashDir).rmdir(QStringLiteral("files"));
    return false;
}

}  // namespace quaddle
