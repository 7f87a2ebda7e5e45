// Launch-to-first-paint time and idle resident memory of the real program. Needs a display:
// run it through bench/run-window-bench.sh, which starts Xvfb and openbox.
//
//   bench_startup <quaddle executable> [runs]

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <quaddle executable> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path dir = fs::temp_directory_path() / ("quaddle-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path program = dir / "quaddle";
    fs::copy_file(argv[1], program, fs::copy_options::overwrite_existing);
    const fs::path trace = dir / "trace";
    setenv("QUADDLE_TEST_STATE_FILE", trace.c_str(), 1);

    std::vector<double> paintMs;
    std::vector<long> rssKiB;
    for (int run = 0; run < runs; ++run) {
        fs::remove(trace);
        fs::remove(dir / "Quaddle.ini");
        const std::string path = program.string();
        char* args[] = {const_cast<char*>(path.c_str()), nullptr};
        const auto start = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, args, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        while (!TraceHas(trace, "painted")) {
            if (Clock::now() - start > std::chrono::seconds(20)) {
                std::fprintf(stderr, "no paint within 20 s\n");
                kill(pid, SIGKILL);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        paintMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rssKiB.push_back(ResidentKiB(pid));
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);

    std::sort(paintMs.begin(), paintMs.end());
    std::sort(rssKiB.begin(), rssKiB.end());
    std::printf("launch to first paint: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
                paintMs[paintMs.size() / 2], paintMs.front(), paintMs.back(), runs);
    std::printf("idle resident memory:  median %.1f MiB, max %.1f MiB\n",
                rssKiB[rssKiB.size() / 2] / 1024.0, rssKiB.back() / 1024.0);
    return 0;
}
