// What the encoder console costs with several runs at once: the real quaddle in a private X
// session (Xvfb and openbox) converts 20 WAVs with lame, four at once, handed over by a second
// start as "Open With" does. For each build (this one, and with --before another one built with
// QUADDLE_TEST_HOOKS) it prints the console windows that the batch made, the program's resident
// memory before, at its peak and after, the X server's growth, the CPU time of the program, the
// X server and the window manager, and the batch's length. Run by hand; it asserts nothing.
//
//   bench_console [--before PATH] [--seconds LIST] [--rounds N] [--runs-at-once N]

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Measures.h"
#include "Process.h"
#include "TraceLines.h"
#include "WavFile.h"
#include "XSession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using bench::CpuMs;
using bench::StatusKiB;

constexpr int kFiles = 20;

// A child of ours by its command name: the session's X server and window manager.
pid_t ChildNamed(const std::string& name) {
    for (const pid_t pid : e2e::childProcesses()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) {
            return pid;
        }
    }
    return -1;
}

double Mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

struct Arm {
    std::string name;
    QString executable;
};

struct Result {
    int windows = 0;     // console windows that existed at once, at most
    int panes = 0;       // panes on show at once, at most (from the trace; this build only)
    long rssBefore = 0;  // KiB, settled before the hand-over
    long rssPeak = 0;    // KiB, sampled during the batch
    long rssAfter = 0;   // KiB, settled after the batch
    long xGrowth = 0;    // KiB, the X server's resident memory after less before
    double cpuProgram = 0;
    double cpuX = 0;
    double cpuWm = 0;
    double seconds = 0;  // from the hand-over to "batch ended"
};

QString Traced(std::string_view line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// The lines of the program's trace.
QStringList Trace(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

Result RunArm(const e2e::XSession& x, const Arm& arm, const QString& folder,
              const QStringList& wavs, int runsAtOnce) {
    const QString bin = folder + QStringLiteral("/bin");
    const QString home = folder + QStringLiteral("/home");
    const QString work = folder + QStringLiteral("/work");
    for (const QString& dir : {bin, home, work}) {
        QDir().mkpath(dir);
    }
    const QString copy = bin + QStringLiteral("/quaddle");
    QFile::copy(arm.executable, copy);
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);
    QFile ini(bin + QStringLiteral("/Quaddle.ini"));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write(QStringLiteral("[Options]\nEncoder=/usr/bin/lame\nRunsAtOnce=%1\n")
                      .arg(runsAtOnce)
                      .toUtf8()) < 0) {
        throw std::runtime_error("cannot write the settings file");
    }
    ini.close();
    QStringList files;
    for (const QString& wav : wavs) {
        const QString to = work + QLatin1Char('/') + QFileInfo(wav).fileName();
        QFile::copy(wav, to);
        files << to;
    }

    const QString tracePath = folder + QStringLiteral("/trace.log");
    QProcessEnvironment env = x.clientEnvironment(home);
    env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"), tracePath);
    e2e::ChildProcess program(copy, QStringList{}, env, e2e::ChildProcess::Options{folder, -1});
    if (!e2e::waitUntil([&] { return Trace(tracePath).contains(Traced(quaddle::trace::kPainted)); },
                        60s)) {
        throw std::runtime_error("the program's window did not appear");
    }
    // Start-up work settles before anything is measured.
    e2e::pause(1s);

    const pid_t xServer = ChildNamed("Xvfb");
    const pid_t wm = ChildNamed("openbox");
    Result r;
    r.rssBefore = StatusKiB(program.pid(), "VmRSS:");
    const long xBefore = StatusKiB(xServer, "VmRSS:");
    const double cpu0 = CpuMs(program.pid());
    const double x0 = CpuMs(xServer);
    const double wm0 = CpuMs(wm);
    const auto start = Clock::now();
    e2e::ChildProcess handOver(copy, files, env, e2e::ChildProcess::Options{folder, -1});

    // Memory is sampled often, the X server's windows less often: each look starts a tool.
    auto lastLook = Clock::now() - 1s;
    bool ended = false;
    e2e::waitUntil(
        [&] {
            r.rssPeak = std::max(r.rssPeak, StatusKiB(program.pid(), "VmRSS:"));
            if (Clock::now() - lastLook >= 100ms) {
                lastLook = Clock::now();
                int windows = 0;
                for (const e2e::Window& w : x.windows()) {
                    windows += w.name.endsWith(QStringLiteral(" - Quaddle")) &&
                               w.name.contains(QStringLiteral(" of "));
                }
                r.windows = std::max(r.windows, windows);
            }
            ended = Trace(tracePath).contains(Traced(quaddle::trace::kBatchEnded));
            return ended;
        },
        600s, 5ms);
    if (!ended) {
        throw std::runtime_error("the batch did not end");
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpuProgram = CpuMs(program.pid()) - cpu0;
    r.cpuX = CpuMs(xServer) - x0;
    r.cpuWm = CpuMs(wm) - wm0;
    e2e::pause(1s);
    r.rssAfter = StatusKiB(program.pid(), "VmRSS:");
    r.xGrowth = StatusKiB(xServer, "VmRSS:") - xBefore;
    for (const QString& line : Trace(tracePath)) {
        if (line.startsWith(Traced(quaddle::trace::kConsoleShown))) {
            r.panes = std::max(r.panes, static_cast<int>(line.count(QStringLiteral(" | ")) + 1));
        }
    }
    int converted = 0;
    for (const QString& file : files) {
        converted += QFileInfo::exists(file.chopped(4) + QStringLiteral(".mp3"));
    }
    if (converted != kFiles) {
        std::printf("    (%d of %d converted)\n", converted, kFiles);
    }
    program.stop();
    e2e::reapStrayChildren();
    return r;
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--before PATH] [--seconds LIST] [--rounds N] [--runs-at-once N]\n",
                 self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Encoders left running by a program that was ended become ours, and are ended too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    std::vector<Arm> arms{{"this build", QStringLiteral(QUADDLE_EXECUTABLE)}};
    std::vector<double> lengths{3, 30};
    int rounds = 3;
    int runsAtOnce = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return Usage(argv[0]);
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (option == "--before") {
            arms.push_back({"before", value});
        } else if (option == "--seconds") {
            lengths.clear();
            for (const QString& part : value.split(QLatin1Char(','))) {
                lengths.push_back(part.toDouble());
            }
        } else if (option == "--rounds") {
            rounds = std::max(1, value.toInt());
        } else if (option == "--runs-at-once") {
            runsAtOnce = std::max(1, value.toInt());
        } else {
            return Usage(argv[0]);
        }
    }

    try {
        e2e::XSession x;
        QTemporaryDir root;
        std::ifstream load("/proc/loadavg");
        std::string load1;
        load >> load1;
        std::printf("%d WAVs, lame, %d at once, console shown; %d rounds, medians; load %s\n",
                    kFiles, runsAtOnce, rounds, load1.c_str());
        for (const double seconds : lengths) {
            QStringList wavs;
            const QString source = root.filePath(QStringLiteral("wav%1").arg(seconds));
            QDir().mkpath(source);
            for (int file = 1; file <= kFiles; ++file) {
                wavs << source + QStringLiteral("/f%1.wav").arg(file, 2, 10, QLatin1Char('0'));
                quaddle::WriteWav(wavs.back().toStdString(), seconds);
            }
            std::printf("\n%g-second files\n", seconds);
            std::printf("  %-10s %7s %5s %9s %9s %9s %8s %8s %7s %7s %7s\n", "build", "windows",
                        "panes", "RSS MiB", "peak", "after", "X +MiB", "batch s", "CPU ms", "X ms",
                        "WM ms");
            for (const Arm& arm : arms) {
                std::vector<Result> results;
                for (int round = 0; round < rounds; ++round) {
                    const QString folder = root.filePath(
                        QStringLiteral("run-%1-%2-%3")
                            .arg(seconds)
                            .arg(QString::fromStdString(arm.name).remove(QLatin1Char(' ')))
                            .arg(round));
                    results.push_back(RunArm(x, arm, folder, wavs, runsAtOnce));
                }
                auto median = [&](auto field) {
                    std::vector<std::remove_cvref_t<decltype(results[0].*field)>> values;
                    for (const Result& r : results) {
                        values.push_back(r.*field);
                    }
                    return Median(values);
                };
                std::printf("  %-10s %7d %5d %9.1f %9.1f %9.1f %8.1f %8.2f %7.0f %7.0f %7.0f\n",
                            arm.name.c_str(), median(&Result::windows), median(&Result::panes),
                            Mib(median(&Result::rssBefore)), Mib(median(&Result::rssPeak)),
                            Mib(median(&Result::rssAfter)), Mib(median(&Result::xGrowth)),
                            median(&Result::seconds), median(&Result::cpuProgram),
                            median(&Result::cpuX), median(&Result::cpuWm));
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_console: %s\n", error.what());
        e2e::reapStrayChildren();
        return 1;
    }
    e2e::reapStrayChildren();
    return 0;
}
