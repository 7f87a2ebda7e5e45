// Stands in for the encoder in tests. It takes the encoder's command line, with
// the input and the output path last, and acts on these words among the switches:
//   --fake-say TEXT        writes TEXT to standard output and standard error
//   --fake-sleep MS        sleeps that long, then writes "slept" to both again
//   --fake-pid-file PATH   writes its process id to PATH
//   --fake-exit N          ends with status N after writing the output file
//   --fake-kill            kills itself with SIGKILL after writing the output file
//   --fake-say-descriptors writes "fd N -> target" for each descriptor it holds
// The output file gets the smallest MP3 or WAV that passes for one (an output path ending in
// "wav" gets a WAV). When QUADDLE_FAKE_RECORD names a file, every argument after
// the program's own name is written there, each ended by a NUL byte.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "AudioBytes.h"

namespace {

void WriteFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

void Say(const std::string& text) {
    // Once the reader of the pipe is gone these fail with EPIPE, which is what is tested.
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    written = ::write(STDERR_FILENO, text.data(), text.size());
    (void)written;
}

void SayDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return;
    }
    std::string lines;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || std::atoi(name.c_str()) == ::dirfd(dir)) {
            continue;
        }
        char target[4096] = {};
        const ssize_t length =
            ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        lines += "fd " + name + " -> " + std::string(target, length > 0 ? length : 0) + "\n";
    }
    ::closedir(dir);
    Say(lines);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* record = std::getenv("QUADDLE_FAKE_RECORD")) {
        std::string all;
        for (int i = 1; i < argc; ++i) {
            all += argv[i];
            all += '\0';
        }
        WriteFile(record, all);
    }

    int exitStatus = 0;
    bool kill = false;
    // The last two words are the input and the output path; switches come before them.
    const int switchesEnd = argc - 2;
    for (int i = 1; i < switchesEnd; ++i) {
        const std::string word = argv[i];
        const bool hasValue = i + 1 < switchesEnd;
        if (word == "--fake-say" && hasValue) {
            Say(argv[++i]);
        } else if (word == "--fake-sleep" && hasValue) {
            const long ms = std::strtol(argv[++i], nullptr, 10);
            const timespec pause{ms / 1000, (ms % 1000) * 1000000};
            ::nanosleep(&pause, nullptr);
            Say("slept\n");
        } else if (word == "--fake-pid-file" && hasValue) {
            WriteFile(argv[++i], std::to_string(::getpid()));
        } else if (word == "--fake-exit" && hasValue) {
            exitStatus = std::atoi(argv[++i]);
        } else if (word == "--fake-say-descriptors") {
            SayDescriptors();
        } else if (word == "--fake-kill") {
            kill = true;
        }
    }

    if (argc >= 3) {
        WriteFile(argv[argc - 1], quaddle::MinimalAudioFor(argv[argc - 1]));
    }
    if (kill) {
        ::raise(SIGKILL);
    }
    ::_exit(exitStatus);
}
