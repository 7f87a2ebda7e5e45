#include "IniFile.h"

#include "Bytes.h"
#include "ProfileNumber.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

namespace quaddle {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The first kMaxValueLength bytes, backing off so that no UTF-8 character is cut in two.
std::string_view CutValue(std::string_view value) {
    if (value.size() <= TIniFile::kMaxValueLength) {
        return value;
    }
    return value.substr(0, Utf8CharacterStart(value, TIniFile::kMaxValueLength));
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The system's words for an error number.
std::string Describe(int error) {
    return std::generic_category().message(error);
}

// Why something that is no regular file cannot stand for the settings file.
std::string NotRegular(mode_t mode) {
    return S_ISDIR(mode) ? Describe(EISDIR) : "Not a regular file";
}

// Write permission as the kernel grants it, and at least one write bit in the mode: a file or
// directory that nobody may write counts as read-only for root too, who passes every kernel check.
// On refusal, `problem` says why.
bool IsWritable(const std::string& path, const struct stat& status, std::string& problem) {
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        problem = Describe(EACCES);
        return false;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        problem = Describe(errno);
        return false;
    }
    return true;
}

// Where the new content goes: the file a symbolic link points to, followed link by link, so that
// the link stays (dotfile managers keep settings files as links). A link whose target does not
// exist yet leads there: the file is made where the link points.
std::string ResolveTarget(const std::string& path) {
    std::string target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return target;
        }
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
            return target;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.front() == '/') {
            target = link;
        } else {
            const std::size_t slash = target.rfind('/');
            target =
                (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return target;  // a loop of links: the rename below fails and says so
}

// "." followed by the file's name and ".tmp-<pid>-": what UpdateFile() writes before the rename.
std::string TempPrefixFor(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
}

std::string TempPathFor(const std::string& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return dir + TempPrefixFor(target) + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
}

// A save that was killed between writing its temporary file and the rename leaves that file. It
// is removed at the next save, unless the process that wrote it still runs (another copy of the
// program saving at this moment).
void RemoveStaleTemporaries(const std::string& dir, const std::string& target) {
    const std::string prefix = TempPrefixFor(target);
    DIR* entries = ::opendir(dir.c_str());
    if (entries == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        const std::string_view rest = name.substr(prefix.size());
        const auto pid = static_cast<pid_t>(std::strtol(std::string(rest).c_str(), nullptr, 10));
        const bool writerRuns = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
        if (!writerRuns || pid == ::getpid()) {
            ::unlinkat(::dirfd(entries), entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

std::string DirectoryOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : target.substr(0, slash);
}

}  // namespace

TIniFile::TIniFile(std::string path) : m_path(std::move(path)) {}

TIniFile::Line TIniFile::ParseLine(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string_view view(line.text);
    std::size_t first = 0;
    while (first < view.size() && IsBlank(view[first])) {
        ++first;
    }
    if (first < view.size() && view[first] == ';') {
        return line;  // comment
    }
    if (first < view.size() && view[first] == '[') {
        const std::size_t close = view.find(']', first + 1);
        if (close != std::string_view::npos) {
            const std::string_view inner = view.substr(first + 1, close - first - 1);
            const std::string_view name = Trim(inner);
            line.kind = LineKind::Section;
            line.namePos = static_cast<std::size_t>(name.data() - view.data());
            line.nameLen = name.size();
            return line;
        }
    }
    const std::size_t equals = view.find('=');
    if (equals != std::string_view::npos) {
        const std::string_view name = Trim(view.substr(0, equals));
        line.kind = LineKind::Key;
        line.namePos = name.empty() ? 0 : static_cast<std::size_t>(name.data() - view.data());
        line.nameLen = name.size();
    }
    return line;
}

std::string_view TIniFile::Name(const Line& line) {
    return std::string_view(line.text).substr(line.namePos, line.nameLen);
}

std::string_view TIniFile::Value(const Line& line) {
    const std::string_view view(line.text);
    std::string_view value = Trim(view.substr(view.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

void TIniFile::SetText(std::string_view content) {
    ParseContent(content);
    m_dirty = false;
}

void TIniFile::ParseContent(std::string_view content) const {
    m_loaded = true;
    m_unreadable = false;
    m_readProblem.clear();
    m_lines.clear();
    m_bom = content.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (m_bom) {
        content.remove_prefix(kUtf8Bom.size());
    }
    const std::size_t firstBreak = content.find('\n');
    m_crlf =
        firstBreak != std::string_view::npos && firstBreak > 0 && content[firstBreak - 1] == '\r';
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view text = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        while (!text.empty() && text.back() == '\r') {  // a stray CR could not be written back
            text.remove_suffix(1);
        }
        m_lines.push_back(ParseLine(std::string(text)));
    }
}

std::string TIniFile::Text() const {
    Load();
    const std::string_view eol = m_crlf ? "\r\n" : "\n";
    std::size_t size = m_bom ? kUtf8Bom.size() : 0;
    for (const Line& line : m_lines) {
        size += line.text.size() + eol.size();
    }
    std::string text;
    text.reserve(size);
    if (m_bom) {
        text += kUtf8Bom;
    }
    for (const Line& line : m_lines) {
        text += line.text;
        text += eol;
    }
    return text;
}

void TIniFile::Load() const {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    // Non-blocking, and regular files only: a FIFO or a device in the file's place must not hang.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        m_unreadable = errno != ENOENT && errno != ENOTDIR;  // an absent file reads as empty
        m_readProblem = Describe(errno);
        return;
    }
    try {
        struct stat status {};
        std::string content;
        bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
        m_readProblem = ok ? std::string() : NotRegular(status.st_mode);
        if (ok) {
            content.reserve(static_cast<std::size_t>(status.st_size));
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    ok = got == 0;
                    if (!ok) {
                        m_readProblem = Describe(errno);
                    }
                    break;
                }
                content.append(buffer, static_cast<std::size_t>(got));
            }
        }
        ::close(fd);
        if (!ok) {
            m_unreadable = true;
            return;
        }
        ParseContent(content);
    } catch (const std::exception&) {  // out of memory on a huge file: treat as unreadable
        m_lines.clear();
        m_unreadable = true;
        m_readProblem = Describe(ENOMEM);
    }
}

std::size_t TIniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == LineKind::Section &&
            EqualsIgnoringAsciiCase(Name(m_lines[i]), section)) {
            return i;
        }
    }
    return std::string::npos;
}

std::size_t TIniFile::SectionEnd(std::size_t sectionLine) const {
    std::size_t end = sectionLine + 1;
    while (end < m_lines.size() && m_lines[end].kind != LineKind::Section) {
        ++end;
    }
    return end;
}

std::size_t TIniFile::FindKey(std::size_t sectionLine, std::string_view key) const {
    const std::size_t end = SectionEnd(sectionLine);
    for (std::size_t i = sectionLine + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key && EqualsIgnoringAsciiCase(Name(m_lines[i]), key)) {
            return i;
        }
    }
    return std::string::npos;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    Load();
    const std::size_t sectionLine = FindSection(section);
    if (sectionLine == std::string::npos) {
        return std::string(defaultValue);
    }
    const std::size_t keyLine = FindKey(sectionLine, key);
    if (keyLine == std::string::npos) {
        return std::string(defaultValue);
    }
    return std::string(CutValue(Value(m_lines[keyLine])));
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    Load();
    const std::size_t sectionLine = FindSection(section);
    return sectionLine != std::string::npos && FindKey(sectionLine, key) != std::string::npos;
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
    return ParseProfileInteger(ReadString(section, key, "")).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Load();
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    m_dirty = true;
    const std::size_t sectionLine = FindSection(section);
    if (sectionLine == std::string::npos) {
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty()) {
            m_lines.push_back(ParseLine(""));
        }
        // Built by appending: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O3.
        std::string header = "[";
        header += section;
        header += ']';
        m_lines.push_back(ParseLine(std::move(header)));
        m_lines.push_back(ParseLine(std::string(key) + "=" + std::string(value)));
        return;
    }
    const std::size_t keyLine = FindKey(sectionLine, key);
    if (keyLine != std::string::npos) {
        // Keep the name as the file spells it.
        m_lines[keyLine] =
            ParseLine(std::string(Name(m_lines[keyLine])) + "=" + std::string(value));
        return;
    }
    // After the section's last non-blank line, so that blank lines before the next section stay.
    std::size_t insertAt = SectionEnd(sectionLine);
    while (insertAt > sectionLine + 1 && Trim(m_lines[insertAt - 1].text).empty()) {
        --insertAt;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   ParseLine(std::string(key) + "=" + std::string(value)));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::UpdateFile() {
    if (!m_dirty) {
        return true;
    }
    m_problem.clear();
    Load();
    if (m_unreadable) {
        m_problem = m_readProblem;
        return false;  // replacing it would lose what it holds
    }
    const std::string target = ResolveTarget(m_path);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        m_problem = Describe(errno);
        return false;
    }
    // The rename below needs no permission on the file itself, so a read-only file is refused here.
    if (exists && !S_ISREG(existing.st_mode)) {
        m_problem = NotRegular(existing.st_mode);
        return false;
    }
    if (exists && !IsWritable(target, existing, m_problem)) {
        return false;
    }
    const std::string dir = DirectoryOf(target);
    struct stat dirStatus {};
    if (::stat(dir.c_str(), &dirStatus) != 0) {
        m_problem = Describe(errno);
        return false;
    }
    if (!IsWritable(dir, dirStatus, m_problem)) {
        return false;
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempPathFor(target, attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) {
            m_problem = Describe(errno);
            return false;
        }
    }
    if (fd < 0) {
        m_problem = Describe(EEXIST);
        return false;
    }
    // The first step that fails says why.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0) {
            error = errno != 0 ? errno : EIO;
        }
        return done;
    };
    bool ok = step(WriteAll(fd, Text()));
    if (ok && exists) {
        // The new file takes the old one's owner and permissions; a failed chown (not root) is
        // harmless, since the file then already belongs to us.
        [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
        ok = step(::fchmod(fd, existing.st_mode & 07777) == 0);
    }
    ok = ok && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(::rename(temp.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temp.c_str());
        m_problem = Describe(error);
        return false;
    }
    RemoveStaleTemporaries(dir, target);
    m_dirty = false;
    return true;
}

}  // namespace quaddle
