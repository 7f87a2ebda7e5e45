#include "Text.h"

#include <QFile>

namespace quaddle {

QString ToDisplay(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FromUserText(const QString& text) {
    return text.toStdString();
}

std::string FromDialogPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString ToQtPath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace quaddle
