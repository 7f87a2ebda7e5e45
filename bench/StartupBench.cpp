// Launch-to-first-paint time and idle resident memory of the real program, side by side with its
// anchor, a bare Qt window of the same size and kind (bench_bare_window), in alternating runs.
// Needs a display: run it through bench/run-window-bench.sh, which starts Xvfb and openbox.
//
//   bench_startup <quaddle executable> [runs] [bare window executable]

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool TraceHas(const fs::path& trace, const std::string& line) {
    std::ifstream in(trace);
    for (std::string read; std::getline(in, read);) {
        if (read == line) {
            return true;
        }
    }
    return false;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

struct Figures {
    std::vector<double> paintMs;
    std::vector<long> rssKiB;
};

// Starts `program` (with `option`, if any), waits for its first paint, reads its memory a second
// later, ends it.
bool MeasureOnce(const fs::path& program, const fs::path& trace, Figures& figures,
                 const char* option = nullptr) {
    fs::remove(trace);
    fs::remove(program.parent_path() / "Quaddle.ini");
    const std::string path = program.string();
    char* args[] = {const_cast<char*>(path.c_str()), const_cast<char*>(option), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        return false;
    }
    while (!TraceHas(trace, "painted")) {
        if (Clock::now() - start > std::chrono::seconds(20)) {
            std::fprintf(stderr, "%s: no paint within 20 s\n", path.c_str());
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    figures.paintMs.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    figures.rssKiB.push_back(ResidentKiB(pid));
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return true;
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Print(const char* name, const Figures& figures) {
    const auto [least, most] = std::minmax_element(figures.paintMs.begin(), figures.paintMs.end());
    std::printf("%-12s first paint median %6.1f ms (%.1f to %.1f), idle memory median %5.1f MiB\n",
                name, Median(figures.paintMs), *least, *most, Median(figures.rssKiB) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <quaddle executable> [runs] [bare window executable]\n",
                     argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path dir = fs::temp_directory_path() / ("quaddle-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path program = dir / "quaddle";
    fs::copy_file(argv[1], program, fs::copy_options::overwrite_existing);
    const fs::path bare =
        argc > 3 ? fs::path(argv[3]) : fs::path(argv[0]).parent_path() / "bench_bare_window";
    const fs::path trace = dir / "trace";
    setenv("QUADDLE_TEST_STATE_FILE", trace.c_str(), 1);

    Figures quaddle;
    Figures anchor;
    Figures withText;
    for (int run = 0; run < runs; ++run) {
        // Alternating, so that whatever else the machine does falls on each alike.
        if (!MeasureOnce(program, trace, quaddle) || !MeasureOnce(bare, trace, anchor) ||
            !MeasureOnce(bare, trace, withText, "--text")) {
            return 1;
        }
    }
    fs::remove_all(dir);

    std::printf("launch to first paint and idle resident memory, %d runs each:\n", runs);
    Print("Quaddle", quaddle);
    Print("bare window", anchor);
    Print("with text", withText);
    std::printf(
        "ratio of first paints %.2f (goal: at most 1.15); memory above the bare window "
        "%.1f MiB (goal: at most 10)\n",
        Median(quaddle.paintMs) / Median(anchor.paintMs),
        (Median(quaddle.rssKiB) - Median(anchor.rssKiB)) / 1024.0);
    // The font system starts with the first text shown: what of the ratio any window with text
    // pays.
    std::printf(
        "the bare window with a line of text: ratio %.2f to the bare window, the program "
        "%.2f to it; memory %.1f MiB above the bare window\n",
        Median(withText.paintMs) / Median(anchor.paintMs),
        Median(quaddle.paintMs) / Median(withText.paintMs),
        (Median(withText.rssKiB) - Median(anchor.rssKiB)) / 1024.0);
    return 0;
}
