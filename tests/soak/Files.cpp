#include "Files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "Process.h"

namespace soak {

namespace {

namespace fs = std::filesystem;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), Lower);
    return ext;
}

// The soak's own reading of a dropped folder; see ExpectedEntries.
class Walk {
public:
    explicit Walk(std::vector<DropEntry>& out) : out_(out) {}

    std::size_t dropped = 0;  // the dropped path being read

    bool firstVisit(const std::string& folder) {
        struct stat info {};
        return ::stat(folder.c_str(), &info) == 0 &&
               opened_.insert({info.st_dev, info.st_ino}).second;
    }

    // Adds the audio files below `folder`; whether it found any.
    bool add(const std::string& folder) {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.') {
                    names.emplace_back(entry->d_name);
                }
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end(), NaturalLess);
        bool found = false;
        for (const std::string& name : names) {
            const std::string path = folder + '/' + name;
            if (IsDirectory(path)) {
                if (firstVisit(path)) {
                    found = add(path) || found;
                }
            } else if (IsAudioName(name)) {
                out_.push_back({path, false, dropped});
                found = true;
            }
        }
        return found;
    }

private:
    std::vector<DropEntry>& out_;
    std::set<std::pair<dev_t, ino_t>> opened_;
};

}  // namespace

std::string Shown(const std::string& path) {
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '\\') {
            text += "\\x";
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

std::string FileUrl(const std::string& path) {
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

std::string PercentDecoded(const std::string& text) {
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(text)).toStdString();
}

std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (!IsRegularFile(path)) {
        return bytes;
    }
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
            bytes.append(buffer, n);
        }
        std::fclose(f);
    }
    return bytes;
}

void ReadLines(const std::string& path, std::size_t& offset, std::vector<std::string>& lines) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return;
    }
    std::string text;
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
            text.append(buffer, n);
        }
    }
    std::fclose(f);
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        lines.push_back(text.substr(from, end - from));
    }
    offset += from;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

void RemoveTree(const std::string& path) {
    std::error_code ignored;
    fs::remove_all(fs::path(path), ignored);
}

void RemoveContents(const std::string& dir) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(fs::path(dir), error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        fs::remove_all(entry, error);
    }
}

void MakeDirectories(const std::string& path) {
    std::error_code ignored;
    fs::create_directories(fs::path(path), ignored);
}

std::string Fingerprint(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        return "link to " + fs::read_symlink(fs::path(path), error).string();
    }
    if (S_ISFIFO(info.st_mode)) {
        return "pipe";
    }
    if (S_ISDIR(info.st_mode)) {
        return "folder";
    }
    return "content " + std::to_string(info.st_size) + " " +
           QCryptographicHash::hash(QByteArray::fromStdString(ReadBytes(path)),
                                    QCryptographicHash::Sha1)
               .toHex()
               .toStdString();
}

std::map<std::string, std::string> Inventory(const std::string& dir,
                                             const std::vector<std::string>& skip) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(fs::path(dir), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status();
        if (fs::is_regular_file(status) || fs::is_symlink(status) || fs::is_fifo(status)) {
            files[it->path().string()] = Fingerprint(it->path().string());
        }
    }
    return files;
}

std::vector<TrashEntry> TrashEntries(const std::string& trashDir, const std::string& topDir) {
    std::vector<TrashEntry> entries;
    const std::string info = trashDir + "/info";
    DIR* dir = ::opendir(info.c_str());
    if (dir == nullptr) {
        return entries;
    }
    const std::string suffix = ".trashinfo";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string text = ReadBytes(info + '/' + name);
        const std::size_t at = text.find("\nPath=");
        if (at == std::string::npos) {
            entries.push_back({"(no Path= in " + name + ")", {}});
            continue;
        }
        const std::size_t end = text.find('\n', at + 1);
        std::string original = PercentDecoded(text.substr(at + 6, end - at - 6));
        if (!original.empty() && original.front() != '/') {
            original = topDir + '/' + original;
        }
        entries.push_back(
            {original, trashDir + "/files/" + name.substr(0, name.size() - suffix.size())});
    }
    ::closedir(dir);
    return entries;
}

void EmptyTrash(const std::string& trashDir) {
    for (const char* part : {"/files", "/info", "/expunged"}) {
        RemoveTree(trashDir + part);
    }
    ::unlink((trashDir + "/directorysizes").c_str());
}

bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Numbers by value: leading zeros dropped, then the longer is the larger.
            while (i + 1 < a.size() && a[i] == '0' && IsDigit(a[i + 1])) {
                ++i;
            }
            while (j + 1 < b.size() && b[j] == '0' && IsDigit(b[j + 1])) {
                ++j;
            }
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && IsDigit(a[ie])) {
                ++ie;
            }
            while (je < b.size() && IsDigit(b[je])) {
                ++je;
            }
            if (ie - i != je - j) {
                return ie - i < je - j;
            }
            if (const int order = a.compare(i, ie - i, b, j, je - j); order != 0) {
                return order < 0;
            }
            i = ie;
            j = je;
            continue;
        }
        const auto x = static_cast<unsigned char>(Lower(a[i]));
        const auto y = static_cast<unsigned char>(Lower(b[j]));
        if (x != y) {
            return x < y;
        }
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size())) {
        return j < b.size();
    }
    return a < b;
}

bool IsAudioName(const std::string& name) {
    const std::string ext = LowerExtension(name);
    return ext == ".wav" || ext == ".mp3";
}

bool IsWavName(const std::string& name) {
    return LowerExtension(name) == ".wav";
}

std::vector<DropEntry> ExpectedEntries(const std::vector<std::string>& dropped) {
    std::vector<DropEntry> entries;
    Walk walk(entries);
    for (const std::string& path : dropped) {
        if (!IsDirectory(path)) {
            entries.push_back({path, false, walk.dropped});
        } else if (!walk.firstVisit(path) || !walk.add(path)) {
            entries.push_back({path, true, walk.dropped});
        }
        ++walk.dropped;
    }
    return entries;
}

std::set<std::string> Folders(const std::vector<std::string>& paths) {
    std::set<std::string> folders;
    for (const std::string& p : paths) {
        if (IsDirectory(p)) {
            folders.insert(p);
        }
    }
    return folders;
}

DropKind KindOf(const std::vector<DropEntry>& entries, const std::vector<std::string>& dropped) {
    const auto kindOfName = [](const std::string& path) {
        const std::string name = BaseName(path);
        return IsWavName(name)     ? DropKind::Encode
               : IsAudioName(name) ? DropKind::Decode
                                   : DropKind::None;
    };
    const auto first = std::find_if(entries.begin(), entries.end(),
                                    [](const DropEntry& e) { return !e.folderSkipped; });
    if (first == entries.end()) {
        return DropKind::None;
    }
    if (first->dropped == 0 && !dropped.empty() && first->path != dropped.front()) {
        const bool holdsAWav = std::any_of(entries.begin(), entries.end(), [&](const DropEntry& e) {
            return e.dropped == 0 && !e.folderSkipped && kindOfName(e.path) == DropKind::Encode;
        });
        return holdsAWav ? DropKind::Encode : DropKind::Decode;
    }
    return kindOfName(first->path);
}

std::string OutputPath(const std::string& source, DropKind kind, const std::string& outputDir) {
    std::string output =
        source.substr(0, source.size() - 3) + (kind == DropKind::Encode ? "mp3" : "wav");
    return outputDir.empty() ? output : outputDir + '/' + BaseName(output);
}

namespace {

// Runs a tool with arguments as bytes; its standard output, or nothing when it failed.
std::optional<std::string> Run(const QString& program, std::vector<std::string> arguments,
                               const QProcessEnvironment& env) {
    e2e::ChildProcess tool(program, std::move(arguments), env, {});
    if (!tool.waitForExit(std::chrono::minutes(2)) || tool.exitStatus() != 0) {
        return std::nullopt;
    }
    return tool.standardOutputBytes().toStdString();
}

}  // namespace

std::optional<double> AudioSeconds(const std::string& path, bool isMp3, const std::string& scratch,
                                   const QProcessEnvironment& env) {
    std::string wav = path;
    if (isMp3) {
        wav = scratch + "/measured.wav";
        ::unlink(wav.c_str());
        if (!Run(QStringLiteral("lame"), {"--quiet", "--decode", path, wav}, env)) {
            return std::nullopt;
        }
    }
    const std::optional<std::string> out = Run(QStringLiteral("soxi"), {"-D", wav}, env);
    if (!out) {
        return std::nullopt;
    }
    try {
        return std::stod(*out);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace soak
