// How quickly the engine notices an encoder's end, and what starting and waiting through the engine
// costs over starting lame directly. Run by hand; see bench/README.md.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "FileServices.h"
#include "WavFile.h"

extern char** environ;

namespace {

constexpr const char* kStampAndExit = "--stamp-and-exit";
constexpr const char* kSwitches = "--alt-preset fast standard";

std::int64_t MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class CollectingSink : public quaddle::OutputSink {
public:
    void Append(std::string_view text) override { Text += text; }
    std::string Text;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// The encoder stand-in, this very program started anew: reports the time through its console as
// late as it can, and ends. What the kernel does to end it (unmapping Qt and the C++ library)
// comes after the stamp, so it counts in the figure, as an encoder's own end would.
[[noreturn]] void StampAndExit() {
    const std::string stamp = std::to_string(MonotonicNanoseconds());
    const ssize_t written = ::write(STDOUT_FILENO, stamp.data(), stamp.size());
    ::_exit(written > 0 ? 0 : 1);
}

void MeasureNotice(const std::string& self, int runs) {
    std::vector<double> micros;
    for (int i = 0; i < runs; ++i) {
        CollectingSink sink;
        const quaddle::EncoderCommand command{self, {kStampAndExit}, ""};
        const quaddle::RunOutcome outcome = quaddle::ExecAppWait(command, sink);
        const std::int64_t noticed = MonotonicNanoseconds();
        if (!outcome.Succeeded()) {
            std::fprintf(stderr, "run %d failed: %s\n", i, outcome.error.c_str());
            std::exit(1);
        }
        micros.push_back(static_cast<double>(noticed - std::stoll(sink.Text)) / 1000.0);
    }
    std::printf("Encoder end to ExecAppWait's return, %d runs (goal: median within 1000 us)\n",
                runs);
    std::printf("  median %.0f us, p90 %.0f us, min %.0f us, max %.0f us\n", Median(micros),
                Percentile(micros, 0.9), *std::min_element(micros.begin(), micros.end()),
                *std::max_element(micros.begin(), micros.end()));
}

// lame started and awaited the plain way, its console output thrown away. Returns seconds.
double RunDirect(const std::string& lame, const std::string& input) {
    const quaddle::EncoderCommand command =
        quaddle::EncodeCommand(lame, kSwitches, input, input + ".direct.mp3");
    std::vector<char*> argv{const_cast<char*>(lame.c_str())};
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawn(&pid, lame.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) {
        std::fprintf(stderr, "lame failed on %s\n", input.c_str());
        std::exit(1);
    }
    return elapsed.count();
}

// The same run through the engine, its console output collected. Returns seconds.
double RunThroughEngine(const std::string& lame, const std::string& input) {
    const quaddle::EncoderCommand command =
        quaddle::EncodeCommand(lame, kSwitches, input, input + ".engine.mp3");
    CollectingSink sink;
    const auto start = std::chrono::steady_clock::now();
    const quaddle::RunOutcome outcome = quaddle::ExecAppWait(command, sink);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!outcome.Succeeded()) {
        std::fprintf(stderr, "lame failed on %s: %s\n", input.c_str(), sink.Text.c_str());
        std::exit(1);
    }
    return elapsed.count();
}

void MeasureBatch(int files, int rounds) {
    const std::string lame = quaddle::ResolveProgram("lame");
    if (lame.empty()) {
        std::fprintf(stderr, "lame is not installed\n");
        std::exit(1);
    }
    QTemporaryDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < files; ++i) {
        inputs.push_back(dir.filePath(QStringLiteral("Tone%1.wav").arg(i)).toStdString());
        quaddle::WriteWav(inputs.back(), 3.0);
    }
    // A warm-up round, then rounds in which the two ways take turns file by file (each going
    // first every other file), so that the machine's changing load hits both alike.
    std::vector<double> direct;
    std::vector<double> engine;
    for (int round = -1; round < rounds; ++round) {
        double directTotal = 0;
        double engineTotal = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (i % 2 == 0) {
                directTotal += RunDirect(lame, inputs[i]);
                engineTotal += RunThroughEngine(lame, inputs[i]);
            } else {
                engineTotal += RunThroughEngine(lame, inputs[i]);
                directTotal += RunDirect(lame, inputs[i]);
            }
        }
        if (round >= 0) {
            direct.push_back(directTotal);
            engine.push_back(engineTotal);
        }
    }
    const double directMedian = Median(direct);
    const double engineMedian = Median(engine);
    const double directBest = *std::min_element(direct.begin(), direct.end());
    const double engineBest = *std::min_element(engine.begin(), engine.end());
    std::printf("%d three-second WAV files encoded one after another, %d rounds (median / best)\n",
                files, rounds);
    std::printf("  direct (posix_spawn + waitpid): %.3f s / %.3f s\n", directMedian, directBest);
    std::printf("  through ExecAppWait:            %.3f s / %.3f s\n", engineMedian, engineBest);
    std::printf("  ratio engine / direct: %.4f / %.4f (goal: at most 1.02)\n",
                engineMedian / directMedian, engineBest / directBest);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kStampAndExit) == 0) {
        StampAndExit();
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // Inside the application's event loop, where the window waits for the encoder.
    QTimer::singleShot(0, &app, [&] {
        MeasureNotice(QCoreApplication::applicationFilePath().toStdString(), runs);
        MeasureBatch(20, rounds);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
