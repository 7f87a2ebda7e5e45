#include "TraceFile.h"

namespace quaddle {

std::unique_ptr<TTraceFile> TTraceFile::FromEnvironment() {
#ifdef QUADDLE_TEST_HOOKS
    if (const QByteArray path = qgetenv("QUADDLE_TEST_STATE_FILE"); !path.isEmpty()) {
        auto file = std::make_unique<QFile>(QFile::decodeName(path));
        if (file->open(QIODevice::Append | QIODevice::Text)) {
            return std::make_unique<TTraceFile>(std::move(file));
        }
    }
#endif
    return nullptr;
}

void TTraceFile::Write(std::string_view event, const std::string& details) {
    std::string line(event);
    line += details;
    for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at)) {
        line.replace(at, 1, "\\n");
    }
    line += '\n';
    m_file->write(line.c_str());
    m_file->flush();
}

}  // namespace quaddle
