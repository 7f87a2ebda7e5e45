// What RecycleFile puts in the trash is restored by the desktop's own trash tools to the very path
// it came from, byte for byte: gio through the trash daemon that file managers use, on a session
// bus of the test's own.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FileServices.h"

extern char** environ;

namespace quaddle {
namespace {

struct Captured {
    int status = -1;
    std::string out;
};

// Runs a command with raw byte arguments (names that are no UTF-8 must reach it unchanged) in
// this process's environment, without any session bus it may have, and captures its output.
Captured RunCommand(const std::vector<std::string>& command) {
    Captured result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(fds[0]);
    return result;
}

// gio prints a path's bytes outside printable ASCII, and the backslash, as "\xNN".
std::string Unescaped(const std::string& shown) {
    std::string bytes;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x') {
            bytes += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += shown[i];
        }
    }
    return bytes;
}

// The trash as gio lists it: each entry's original path and its trash:// address.
std::map<std::string, std::string> TrashListing() {
    const Captured listed = RunCommand({"dbus-run-session", "--", "gio", "trash", "--list"});
    EXPECT_EQ(listed.status, 0) << listed.out;
    std::map<std::string, std::string> entries;
    std::size_t start = 0;
    while (start < listed.out.size()) {
        const std::size_t end = listed.out.find('\n', start);
        const std::string line = listed.out.substr(start, end - start);
        start = end == std::string::npos ? listed.out.size() : end + 1;
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            entries[Unescaped(line.substr(tab + 1))] = line.substr(0, tab);
        }
    }
    return entries;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(TrashRestoreTest, TheDesktopRestoresEveryNameToItsPath) {
    ASSERT_EQ(RunCommand({"sh", "-c", "command -v dbus-run-session && command -v gio"}).status, 0)
        << "dbus-run-session and gio are needed (packages dbus, libglib2.0-bin, gvfs)";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::string dir = QFile::encodeName(work.path()).toStdString();
    const std::vector<std::string> names = {
        "Song.wav",       "caf\xC3\xA9.wav", "a%20b.wav",     "x#y.wav",
        "semi;colon.wav", "back\\slash.wav", "new\nline.wav", "a\xFF.wav",
    };
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(dir + "/" + name);
        std::ofstream(paths.back(), std::ios::binary) << "content of " << name;
        ASSERT_EQ(RecycleFile(paths.back()), WhyNot()) << name;
    }

    const std::map<std::string, std::string> entries = TrashListing();
    std::vector<std::string> script{
        "dbus-run-session",
        "--",
        "sh",
        "-c",
        "while [ $# -gt 1 ]; do if [ \"$1\" = restore ]; then gio trash "
        "--restore \"$2\"; else gio move \"$2\" \"$3\"; fi 2>&1 || "
        "exit 1; shift 3; done",
        "sh"};
    for (const std::string& path : paths) {
        const auto entry = entries.find(path);
        ASSERT_NE(entry, entries.end()) << "the trash does not know where " << path << " was";
        // gio 2.74's --restore takes the original path from its display form, in which bytes
        // outside printable ASCII and the backslash are escaped, and so restores such names
        // under a wrong one. Those are moved out of trash:// to the path that the trash daemon
        // reports, as file managers do.
        const bool plain =
            path.find_first_of("\\") == std::string::npos &&
            std::all_of(path.begin(), path.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
        script.push_back(plain ? "restore" : "move");
        script.push_back(entry->second);
        script.push_back(path);
    }
    const Captured restored = RunCommand(script);
    EXPECT_EQ(restored.status, 0) << restored.out;

    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ReadBytes(paths[i]), "content of " + names[i]) << names[i];
    }
    // Other tests of this process may have left entries of their own.
    const std::map<std::string, std::string> left = TrashListing();
    for (const std::string& path : paths) {
        EXPECT_EQ(left.count(path), 0U) << path << " is still in the trash";
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir,
                                ignored);  // QTemporaryDir cannot remove names that are no UTF-8
}

}  // namespace
}  // namespace quaddle
