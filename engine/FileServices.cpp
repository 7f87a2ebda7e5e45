#include "FileServices.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "Error.h"

namespace quaddle {

namespace {

bool IsExecutableFile(const std::string& path) {
    return FileExists(path) && ::access(path.c_str(), X_OK) == 0;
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

bool RecycleFile(const std::string& path, std::string* error) {
    const auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (!PathOccupied(path)) {
        return fail(path.empty() ? std::strerror(ENOENT) : std::strerror(errno));
    }
    // GIO's trash is the one the desktop's file managers use and restore from. The local file
    // system's own implementation is asked directly: no session bus or desktop daemon needed, and
    // the path is taken as the bytes it is.
    GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str());
    GError* gerror = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &gerror) != FALSE;
    g_object_unref(file);
    if (!trashed) {
        const std::string why = gerror != nullptr ? gerror->message : "unknown error";
        g_clear_error(&gerror);
        return fail(why);
    }
    return true;
}

}  // namespace quaddle
