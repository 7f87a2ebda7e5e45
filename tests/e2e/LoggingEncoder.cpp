// Stands in for the encoder in the end-to-end tests: `logging_encoder ARGS...`, copied into the
// test's folder and named there as the program's Encoder. Beside its own executable it
//   1. appends "start NAME ARGS" to encoder.log (NAME: the input file's name, the last argument
//      but one in both the encode and the decode form),
//   2. waits until a file named gate-open exists there (at most two minutes), so that a test can
//      act while a run is in progress,
//   3. runs the real /usr/bin/lame with the same arguments, and
//   4. appends "end NAME STATUS" (the exit code, or 128 + the signal that ended lame).
// With "--stand-in-exit N" as its first argument it runs no lame in step 3 and writes nothing: it
// ends with status N, as an encoder that fails before its first write. With "--stand-in-cut" as
// its first argument it runs lame without it, then cuts lame's output to half its length and
// reports lame's status, as lame does after writing to a full disk.
// A program rather than a shell script: a shell clears the signal mask that the program under test
// hands its encoder, and the tests must see lame run exactly as the program starts it.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void appendLine(const std::filesystem::path& log, const std::string& line) {
    std::ofstream out(log, std::ios::app);
    out << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path here =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::filesystem::path log = here / "encoder.log";
    const std::string name =
        argc >= 3 ? std::filesystem::path(argv[argc - 2]).filename().string() : std::string("?");

    std::string line = "start " + name;
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += argv[i];
    }
    appendLine(log, line);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(here / "gate-open") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    if (argc >= 3 && std::string(argv[1]) == "--stand-in-exit") {
        const int status = std::stoi(argv[2]);
        appendLine(log, "end " + name + ' ' + std::to_string(status));
        return status;
    }

    const bool cut = argc >= 2 && std::string(argv[1]) == "--stand-in-cut";
    std::vector<char*> args{const_cast<char*>("lame")};
    for (int i = cut ? 2 : 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    int result = 127;
    const pid_t pid = fork();
    if (pid == 0) {
        execv("/usr/bin/lame", args.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (cut && argc >= 3) {
        std::error_code error;
        const std::filesystem::path output = argv[argc - 1];
        std::filesystem::resize_file(output, std::filesystem::file_size(output, error) / 2, error);
    }
    appendLine(log, "end " + name + ' ' + std::to_string(result));
    return result;
}
