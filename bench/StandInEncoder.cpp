// Stands in for the encoder in bench_program (see bench/README.md). Started as the encoder is,
// `bench_stand_in SWITCHES... INPUT OUTPUT`, by the program under test or by a shell loop. What it
// does comes from the environment, which the program hands its encoder unchanged:
//
//   QUADDLE_BENCH_MODE  lame      runs /usr/bin/lame with the same arguments and waits for it
//                       mp3       writes one MPEG audio frame as the output and ends
//                       flood     as mp3, after printing QUADDLE_BENCH_BYTES bytes of lines
//                                 (100 MB) to standard output through stdio
//                       progress  as mp3, after QUADDLE_BENCH_UPDATES progress updates (600,000)
//                                 ended by "\r", each written to standard error at once
//                       fail      prints a few lines and ends with status 1, leaving no output
//   QUADDLE_BENCH_LOG   a file that gets one line per run: "START END STATUS", START and END in
//                       nanoseconds of CLOCK_MONOTONIC, taken first thing in main() and just
//                       before the line is written and the process ends.
//
// It is linked statically and does nothing but system calls around its stamps, so that its own
// start and end add as little as possible to the pause between two runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

std::int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One MPEG-1 Layer III frame, 128 kbit/s at 44.1 kHz (417 bytes): what the program checks an
// output by.
bool WriteMp3(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    char frame[417] = {};
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0x64);
    const bool written = WriteAll(fd, frame, sizeof frame);
    return close(fd) == 0 && written;
}

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

int RunLame(char** argv) {
    argv[0] = const_cast<char*>("lame");
    pid_t pid = 0;
    if (posix_spawn(&pid, "/usr/bin/lame", nullptr, nullptr, argv, environ) != 0) {
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Lines as a chatty encoder prints them, through stdio's buffer as most programs do.
void Flood(long bytes) {
    char line[128];
    long written = 0;
    for (long frame = 0; written < bytes; ++frame) {
        const int n = std::snprintf(line, sizeof line,
                                    "frame %9ld  bitrate 128 kbit/s  position %7.2f s  "
                                    "level %5.1f dB  tail of a long line ......\n",
                                    frame, static_cast<double>(frame) * 0.026,
                                    -static_cast<double>(frame % 600) / 10.0);
        std::fwrite(line, 1, static_cast<std::size_t>(n), stdout);
        written += n;
    }
    std::fflush(stdout);
}

// A progress line redrawn in place, one write per update as an encoder's console output does.
void Progress(long updates) {
    char line[128];
    for (long i = 1; i <= updates; ++i) {
        const long percent = i * 100 / updates;
        const int n =
            std::snprintf(line, sizeof line,
                          "%8ld/%-8ld (%3ld%%)|    0:%02ld/    0:%02ld|   %7.4fx|    0:%02ld \r", i,
                          updates, percent, (i / 1000) % 60, (updates / 1000) % 60,
                          12.5 + static_cast<double>(i % 100) / 100.0, ((updates - i) / 1000) % 60);
        WriteAll(STDERR_FILENO, line, static_cast<std::size_t>(n));
    }
}

void Fail(int argc, char** argv) {
    const char* input = argc >= 3 ? argv[argc - 2] : "?";
    char text[4096];
    const int n = std::snprintf(text, sizeof text,
                                "bench stand-in encoder\n"
                                "Reading %s\n"
                                "Input: 44.1 kHz, 2 channels, 16 bits\n"
                                "Output: MPEG-1 Layer III, VBR, joint stereo\n"
                                "Error: the input ended before its first sample (failing on "
                                "purpose)\n"
                                "No output written.\n",
                                input);
    WriteAll(STDERR_FILENO, text, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t start = Now();
    const char* mode = std::getenv("QUADDLE_BENCH_MODE");
    if (mode == nullptr) {
        mode = "mp3";
    }
    const char* output = argc >= 2 ? argv[argc - 1] : nullptr;

    int status = 0;
    if (std::strcmp(mode, "lame") == 0) {
        status = RunLame(argv);
    } else if (std::strcmp(mode, "fail") == 0) {
        Fail(argc, argv);
        status = 1;
    } else {
        if (std::strcmp(mode, "flood") == 0) {
            Flood(EnvNumber("QUADDLE_BENCH_BYTES", 100L * 1000 * 1000));
        } else if (std::strcmp(mode, "progress") == 0) {
            Progress(EnvNumber("QUADDLE_BENCH_UPDATES", 600000));
        }
        status = output != nullptr && WriteMp3(output) ? 0 : 2;
    }

    const std::int64_t end = Now();
    if (const char* log = std::getenv("QUADDLE_BENCH_LOG"); log != nullptr) {
        char line[96];
        const int n =
            std::snprintf(line, sizeof line, "%lld %lld %d\n", static_cast<long long>(start),
                          static_cast<long long>(end), status);
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            WriteAll(fd, line, static_cast<std::size_t>(n));
            close(fd);
        }
    }
    _exit(status);
}
