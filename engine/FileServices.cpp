#include "FileServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "Error.h"
#include "Translation.h"

namespace quaddle {

namespace {

bool IsExecutableFile(const std::string& path) {
    return FileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

// Which file a name stands for: the same device and inode is the same file, whatever its name.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(const std::string& path, bool followLinks) {
    struct stat info {};
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
        return std::nullopt;
    }
    return FileId{info.st_dev, info.st_ino};
}

// The folder and the name of an absolute path without a trailing "/".
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The top of the file system that holds `folder`, its links resolved first: the highest folder
// above it on the same device.
std::string TopDirectoryOf(const std::string& folder) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                               &std::free);
    const std::optional<FileId> start =
        resolved != nullptr ? IdOf(resolved.get(), true) : std::nullopt;
    if (!start) {
        return {};
    }
    std::string top = resolved.get();
    while (top != "/") {
        const std::string up = FolderOf(top);
        const std::optional<FileId> above = IdOf(up, true);
        if (!above || above->device != start->device) {
            break;
        }
        top = up;
    }
    return top;
}

// A trash folder, and the folder that a relative "Path=" in its records starts from.
struct TrashDir {
    std::string dir;
    std::string top;
};

// The trashes GIO chooses from for a file on `device`: the user's own trash when the file lies on
// the home folder's file system, else the trashes at the top of the file's own file system (the
// shared ".Trash/$uid", which GIO prefers when it is usable, then ".Trash-$uid"). GLib's own home
// and data folders are asked, since GIO read them once and keeps them.
std::vector<TrashDir> TrashesFor(const std::string& path, dev_t device) {
    const std::optional<FileId> home = IdOf(g_get_home_dir(), true);
    if (home && home->device == device) {
        const std::string data = g_get_user_data_dir();
        return {{data + "/Trash", data}};
    }
    const std::string top = TopDirectoryOf(FolderOf(path));
    if (top.empty()) {
        return {};
    }
    const std::string uid = std::to_string(::geteuid());
    return {{InFolder(top, ".Trash/" + uid), top}, {InFolder(top, ".Trash-" + uid), top}};
}

// The name GIO gives the n-th file of one name in a trash (n from 1): the name itself, then a
// number before the name's first "." or after a name without one ("a.b.wav", "a.2.b.wav", ...).
std::string TrashEntryName(const std::string& name, unsigned n) {
    if (n == 1) {
        return name;
    }
    const auto dot = std::min(name.find('.'), name.size());
    std::string entry = name.substr(0, dot);
    entry += '.';
    entry += std::to_string(n);
    entry.append(name, dot);
    return entry;
}

struct TrashEntry {
    TrashDir trash;
    std::string name;

    std::string File() const { return trash.dir + "/files/" + name; }
    std::string Record() const { return trash.dir + "/info/" + name + ".trashinfo"; }
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A trash that something other than GIO's usual naming has filled is searched this far, no further.
constexpr int kMostTrashEntriesSearched = 100000;

// Where in the trashes the file `id` went under its name `name`. GIO takes the first of its
// names whose record is free, so the names are tried in its order until one has neither a file
// nor a record: about as many looks as GIO itself made, one for each name that is taken. Only when
// that fails is a trash searched for the file.
std::optional<TrashEntry> FindTrashEntry(const std::vector<TrashDir>& trashes,
                                         const std::string& name, const FileId& id) {
    for (const TrashDir& trash : trashes) {
        for (unsigned n = 1;; ++n) {
            TrashEntry entry{trash, TrashEntryName(name, n)};
            const std::optional<FileId> file = IdOf(entry.File(), false);
            if (file == id) {
                return entry;
            }
            if (!file && !IdOf(entry.Record(), false)) {
                break;
            }
        }
    }
    for (const TrashDir& trash : trashes) {
        const std::string files = trash.dir + "/files";
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(files.c_str()));
        if (dir == nullptr) {
            continue;
        }
        int searched = 0;
        while (const dirent* item = ::readdir(dir.get())) {
            struct stat info {};
            if (++searched > kMostTrashEntriesSearched) {
                break;
            }
            if (::fstatat(::dirfd(dir.get()), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                FileId{info.st_dev, info.st_ino} == id) {
                return TrashEntry{trash, item->d_name};
            }
        }
    }
    return std::nullopt;
}

enum class RecordFault { None, NoPlace, OtherPlace, NoDate };

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// Whether the entry's record would restore the file to `original`, read with the same key-file
// reader that the desktop's trash reads it with. The record names the same place when it names the
// same path, or the same name in the same folder (`folder`) reached through other links.
RecordFault CheckRecord(const TrashEntry& entry, const std::string& original,
                        const std::optional<FileId>& folder) {
    const std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)> keys(g_key_file_new(),
                                                                      &g_key_file_unref);
    if (!g_key_file_load_from_file(keys.get(), entry.Record().c_str(), G_KEY_FILE_NONE, nullptr)) {
        return RecordFault::NoPlace;
    }
    const GText value(g_key_file_get_value(keys.get(), "Trash Info", "Path", nullptr));
    const GText decoded(value != nullptr ? g_uri_unescape_string(value.get(), nullptr) : nullptr);
    if (decoded == nullptr || *decoded == '\0') {
        return RecordFault::NoPlace;
    }
    // A relative path starts from the folder that holds the trash (a file system's top).
    const std::string recorded =
        *decoded == '/' ? std::string(decoded.get()) : InFolder(entry.trash.top, decoded.get());
    const bool samePlace =
        recorded == original || (folder && NameOf(recorded) == NameOf(original) &&
                                 IdOf(FolderOf(recorded), true) == folder);
    if (!samePlace) {
        return RecordFault::OtherPlace;
    }
    const GText date(g_key_file_get_value(keys.get(), "Trash Info", "DeletionDate", nullptr));
    return date != nullptr && *date != '\0' ? RecordFault::None : RecordFault::NoDate;
}

// GIO writes a record through a temporary file whose name is the record's and seven characters
// more, and does not notice when that name is too long for the file system: the record stays
// empty.
bool RecordNameTooLong(const TrashEntry& entry) {
    const long most = ::pathconf((entry.trash.dir + "/info").c_str(), _PC_NAME_MAX);
    const std::size_t limit = most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
    return entry.name.size() + std::strlen(".trashinfo.XXXXXX") > limit;
}

std::string DescribeFault(RecordFault fault, const TrashEntry& entry) {
    switch (fault) {
        case RecordFault::NoPlace:
            return RecordNameTooLong(entry)
                       ? Filled(QCoreApplication::translate(
                             "FileServices",
                             "the trash could not record where it came from (its name is too long "
                             "for the trash's records)"))
                       : Filled(QCoreApplication::translate(
                             "FileServices", "the trash could not record where it came from"));
        case RecordFault::OtherPlace:
            return Filled(QCoreApplication::translate("FileServices",
                                                      "the trash recorded another place for it"));
        case RecordFault::NoDate:
            return Filled(QCoreApplication::translate(
                "FileServices", "the trash could not record when it was deleted"));
        case RecordFault::None:
            break;
    }
    return {};
}

// After GIO has moved the file `id` from `original` (inside `folder`) to the trash: empty when the
// trash can restore it, else why not, with the file put back where it was if nothing has taken
// its place meanwhile.
std::string CheckRestorable(const std::string& original, const FileId& id,
                            const std::optional<FileId>& folder) {
    const std::vector<TrashDir> trashes = TrashesFor(original, id.device);
    const std::optional<TrashEntry> entry = FindTrashEntry(trashes, NameOf(original), id);
    if (!entry) {
        return Filled(QCoreApplication::translate(
            "FileServices",
            "it was moved to the trash, but no entry that would restore it could be found there"));
    }
    const RecordFault fault = CheckRecord(*entry, original, folder);
    if (fault == RecordFault::None) {
        return {};
    }
    std::string why = DescribeFault(fault, *entry);
    if (::renameat2(AT_FDCWD, entry->File().c_str(), AT_FDCWD, original.c_str(),
                    RENAME_NOREPLACE) != 0) {
        // The record stays: without it the trash could give its name to another file and
        // replace this one.
        const std::string error = std::strerror(errno);
        return Filled(QCoreApplication::translate(
                          "FileServices", "%1, and it could not be put back (%2): it is now at %3"),
                      {why, error, entry->File()});
    }
    ::unlink(entry->Record().c_str());
    return why;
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
        return IsExecutableFile(program) ? program : std::string();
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

bool PathOccupied(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

WhyNot RecycleFile(const std::string& path) {
    const auto fail = [](std::string why) { return WhyNot(std::move(why)); };
    const std::optional<FileId> id = path.empty() ? std::nullopt : IdOf(path, false);
    if (!id) {
        return fail(path.empty() ? std::strerror(ENOENT) : std::strerror(errno));
    }
    // GIO's trash is the one the desktop's file managers use and restore from. The local file
    // system's own implementation is asked directly: no session bus or desktop daemon needed, and
    // the path is taken as the bytes it is.
    GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str());
    const GText absolute(g_file_get_path(file));
    const std::string original = absolute != nullptr ? absolute.get() : path;
    const std::optional<FileId> folder = IdOf(FolderOf(original), true);
    GError* gerror = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &gerror) != FALSE;
    g_object_unref(file);
    if (!trashed) {
        const std::string why =
            gerror != nullptr
                ? std::string(gerror->message)
                : Filled(QCoreApplication::translate("FileServices", "unknown error"));
        g_clear_error(&gerror);
        return fail(why);
    }
    // GIO may report success for an entry that nothing can restore (a record it could not
    // write): such a file is not counted as trashed.
    std::string why = CheckRestorable(original, *id, folder);
    return why.empty() ? WhyNot() : fail(std::move(why));
}

}  // namespace quaddle
