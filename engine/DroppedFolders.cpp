#include "DroppedFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <QCoreApplication>

#include "Bytes.h"
#include "PathRules.h"
#include "Translation.h"

namespace quaddle {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of digits starting at `at`, without its leading zeros.
std::string_view DigitRun(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    std::string_view run = text.substr(start, at - start);
    while (run.size() > 1 && run.front() == '0') {
        run.remove_prefix(1);
    }
    return run;
}

// Negative, zero or positive as `a` sorts before, with or after `b`, ignoring case and the
// leading zeros of numbers.
int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view x = DigitRun(a, i);
            const std::string_view y = DigitRun(b, j);
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;
            }
            if (const int order = x.compare(y); order != 0) {
                return order;
            }
            continue;
        }
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[j]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
        ++i;
        ++j;
    }
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    return aLeft == bLeft ? 0 : (aLeft ? 1 : -1);
}

bool IsAudioName(std::string_view name) {
    const std::string ext = AsciiLowerCase(ExtractFileExt(name));
    return ext == ".wav" || ext == ".mp3";
}

using DirectoryId = std::pair<dev_t, ino_t>;

class FolderWalk {
public:
    explicit FolderWalk(std::vector<DropEntry>& out) : m_out(out) {}

    // The dropped path that the files found now come from.
    void From(std::size_t dropped) { m_dropped = dropped; }

    // Whether the folder was opened now: false when it had been opened before.
    bool Open(const struct stat& info) {
        return m_opened.insert({info.st_dev, info.st_ino}).second;
    }

    // Adds the audio files below `folder`, once opened; false when it held none.
    bool Walk(const std::string& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            m_unreadable = std::strerror(errno);
            return false;
        }
        std::vector<std::pair<std::string, unsigned char>> children;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            // Hidden names ("." and ".." among them) are passed over.
            if (!name.empty() && name.front() != '.') {
                children.emplace_back(name, entry->d_type);
            }
        }
        ::closedir(dir);
        std::sort(children.begin(), children.end(),
                  [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });

        const std::string prefix = folder.back() == '/' ? folder : folder + '/';
        bool found = false;
        for (const auto& [name, type] : children) {
            const std::string path = prefix + name;
            // The directory entry's own type saves a stat for plain files and folders; a link
            // is followed to see what it names.
            struct stat target {};
            const bool known = type == DT_REG || type == DT_DIR;
            const bool isDirectory =
                known ? type == DT_DIR
                      : ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
            if (isDirectory) {
                if ((known && ::stat(path.c_str(), &target) != 0) || !Open(target)) {
                    continue;
                }
                found = Walk(path) || found;
            } else if (IsAudioName(name)) {
                m_out.push_back({path, {}, m_dropped});
                found = true;
            }
        }
        return found;
    }

    // Why the last folder that could not be opened could not be, or empty.
    std::string TakeUnreadable() { return std::exchange(m_unreadable, {}); }

private:
    std::vector<DropEntry>& m_out;
    std::string m_unreadable;
    std::set<DirectoryId> m_opened;
    std::size_t m_dropped = 0;
};

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    const int order = NaturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

std::vector<DropEntry> ExpandFolders(const std::vector<std::string>& dropped) {
    std::vector<DropEntry> entries;
    entries.reserve(dropped.size());
    FolderWalk walk(entries);
    for (std::size_t index = 0; index < dropped.size(); ++index) {
        const std::string& path = dropped[index];
        struct stat info {};
        if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            entries.push_back({path, {}, index});
            continue;
        }
        walk.From(index);
        if (!walk.Open(info)) {
            entries.push_back({path,
                               Filled(QCoreApplication::translate(
                                   "DroppedFolders", "its files are in this drop already")),
                               index});
        } else if (!walk.Walk(path)) {
            const std::string unreadable = walk.TakeUnreadable();
            entries.push_back({path,
                               unreadable.empty()
                                   ? Filled(QCoreApplication::translate(
                                         "DroppedFolders", "the folder holds no WAV or MP3 files"))
                                   : Filled(QCoreApplication::translate(
                                                "DroppedFolders", "the folder cannot be read: %1"),
                                            {unreadable}),
                               index});
        }
        walk.TakeUnreadable();
    }
    return entries;
}

}  // namespace quaddle
