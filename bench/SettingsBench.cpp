// Times a load and a save of a settings file of 10,000 lines (goal: well under 50 ms each).
// Usage: bench_settings [directory]   (default: the system's temporary directory)
#include "Settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 10,000 lines: sections of other names with keys and comments, the options section last, so
// that every look-up walks the whole file.
std::string MakeContent() {
    std::string content;
    int lines = 0;
    for (int section = 0; lines < 10000 - 10; ++section) {
        content += "[Section" + std::to_string(section) + "]\n";
        content += "; comment line " + std::to_string(section) + "\n";
        lines += 2;
        for (int key = 0; key < 8 && lines < 10000 - 10; ++key, ++lines) {
            content += "Key" + std::to_string(key) + "=some value " + std::to_string(lines) + "\n";
        }
    }
    content +=
        "[Options]\nLeft=10\nTop=20\nEncoder=lame\nSwitches=--alt-preset 192\nImage=\n"
        "OutputDir=/tmp\nStayOnTop=1\nMinimize=0\nDeleteSource=0\n";
    return content;
}

template <typename Action>
std::vector<double> TimeRuns(int runs, Action action) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        action();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

void Print(const char* what, const std::vector<double>& ms) {
    std::printf("%-5s min %7.3f ms   median %7.3f ms   max %7.3f ms   (%zu runs)\n", what,
                ms.front(), ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    std::string pattern = (base / "quaddle-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = pattern + "/Quaddle.ini";
    const std::string content = MakeContent();
    std::ofstream(path, std::ios::binary) << content;
    std::printf("settings file: %s, %zu bytes, 10000 lines\n", path.c_str(), content.size());

    quaddle::TWindowPlace window;
    quaddle::TOptions options;
    const int runs = 50;
    Print("load", TimeRuns(runs, [&] { options = quaddle::LoadOptions(path, window).options; }));
    Print("save", TimeRuns(runs, [&] {
              window.left = (window.left + 1) % 1000;
              quaddle::SaveOptions(path, window, options);
          }));

    std::error_code error;
    std::filesystem::remove_all(pattern, error);
    return options.Switches == "--alt-preset 192" ? 0 : 1;
}
