#include "Arms.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

#include "WavFile.h"

namespace bench {

namespace {

// A program under test that grows past this is stopped.
constexpr long kMaxRssKiB = 6L * 1024 * 1024;

}  // namespace

std::vector<double> Collect(const std::vector<ArmResult>& arms, double ArmResult::*field) {
    std::vector<double> values;
    for (const ArmResult& a : arms) {
        if (a.ok) {
            values.push_back(a.*field);
        }
    }
    return values;
}

std::vector<double> AllPauses(const std::vector<ArmResult>& arms) {
    std::vector<double> values;
    for (const ArmResult& a : arms) {
        values.insert(values.end(), a.pausesMs.begin(), a.pausesMs.end());
    }
    return values;
}

std::vector<double> AllRuns(const std::vector<ArmResult>& arms) {
    std::vector<double> values;
    for (const ArmResult& a : arms) {
        values.insert(values.end(), a.runMs.begin(), a.runMs.end());
    }
    return values;
}

std::vector<int> TurnOrder(int round, int arms) {
    std::vector<int> order;
    for (int i = 0; i < arms; ++i) {
        order.push_back(i);
    }
    if (round % 2 == 1) {
        std::reverse(order.begin(), order.end());
    }
    return order;
}

Arms::Arms(e2e::XSession& x, const QString& root)
    : x_(x), root_(root), xPid_(ChildNamed("Xvfb")), wmPid_(ChildNamed("openbox")) {}

QString Arms::NewFolder(const QString& label) {
    QString name = label;
    name.replace(QStringLiteral(", "), QStringLiteral("-"))
        .replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString folder = root_ + QStringLiteral("/run-%1-").arg(++serial_) + name;
    QDir().mkpath(folder);
    return folder;
}

void Arms::RemoveOutputs(const QString& dir) {
    QDir d(dir);
    const QStringList outputs = d.entryList({QStringLiteral("*.mp3")}, QDir::Files);
    for (const QString& name : outputs) {
        d.remove(name);
    }
}

QStringList Arms::MakeWavs(const QString& dir, int count, double seconds, const char* stem) {
    QDir().mkpath(dir);
    QStringList files;
    const int digits = count >= 10000 ? 5 : count >= 1000 ? 4 : count >= 100 ? 3 : 2;
    for (int i = 1; i <= count; ++i) {
        const QString path = dir + QStringLiteral("/%1%2.wav")
                                       .arg(QLatin1String(stem))
                                       .arg(i, digits, 10, QLatin1Char('0'));
        quaddle::WriteWav(QFile::encodeName(path).toStdString(), seconds);
        files.append(path);
    }
    return files;
}

ArmResult Arms::ShellArm(const QString& dir, const QString& encoder, const Encoder& standIn,
                         int expected, CloseWatcher* watcher, Millis timeout, int parallel) {
    ArmResult r;
    RemoveOutputs(dir);
    if (!standIn.log.isEmpty()) {
        QFile::remove(standIn.log);
    }
    if (watcher != nullptr) {
        watcher->Reset();
    }
    QProcessEnvironment env = x_.clientEnvironment(NewFolder(QStringLiteral("shell-home")));
    // As in a terminal; the program hands its encoder the same.
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    standIn.AddTo(env);
    // xargs takes each input and output as a pair of arguments and starts the encoder itself,
    // without a shell in between: each run is exactly the loop's command.
    const QString script = parallel <= 1
                               ? QStringLiteral(
                                     "exec >/dev/null 2>&1; for f in \"$1\"/*.wav; do \"$2\" "
                                     "--alt-preset fast standard \"$f\" \"${f%.wav}.mp3\"; done; "
                                     "times >\"$4\"")
                               : QStringLiteral(
                                     "exec >/dev/null 2>&1; for f in \"$1\"/*.wav; do printf "
                                     "'%s\\0%s\\0' \"$f\" \"${f%.wav}.mp3\"; done | xargs -0 -n2 "
                                     "-P\"$3\" \"$2\" --alt-preset fast standard; times >\"$4\"");
    // What the encoders used, from the shell's count of its children's time (xargs counts
    // its own children's in its own).
    const QString times = root_ + QStringLiteral("/shell-times");
    QFile::remove(times);
    const std::int64_t start = NowNs();
    e2e::ChildProcess shell(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), script, QStringLiteral("sh"), dir, encoder,
                             QString::number(parallel), times},
                            env, e2e::ChildProcess::Options{dir, -1});
    if (!WaitFor([&] { return !shell.running(); }, timeout, 20ms)) {
        std::printf("    shell loop did not end within %lld s\n",
                    static_cast<long long>(timeout.count() / 1000));
        return r;
    }
    r.cpuEncodersMs = ShellTimesChildrenMs(times);
    if (watcher != nullptr) {
        r.ok = watcher->Count() >= expected;
        r.wallS = static_cast<double>(watcher->Last() - start) / 1e9;
    }
    if (!standIn.log.isEmpty()) {
        const std::vector<StandInRun> runs = ReadRuns(standIn.log);
        r.runs = static_cast<int>(runs.size());
        r.pausesMs = Pauses(runs, parallel);
        r.runMs = RunLengths(runs);
        if (watcher == nullptr) {
            r.ok = r.runs >= expected;
            if (!runs.empty()) {
                r.wallS = static_cast<double>(LastEnd(runs) - start) / 1e9;
            }
        }
    }
    return r;
}

ArmResult Arms::ProgramArm(const QString& label, const QString& executable, const Encoder& encoder,
                           const ProgramSettings& settings, const QString& dir,
                           const QStringList& files, CloseWatcher* watcher, Millis timeout,
                           Millis poll, bool settle) {
    ArmResult r;
    RemoveOutputs(dir);
    if (!encoder.log.isEmpty()) {
        QFile::remove(encoder.log);
    }
    Program program(x_, NewFolder(label), executable, encoder, settings);
    if (watcher != nullptr) {
        watcher->Reset();
    }
    r.rssBeforeKiB = program.RssKiB();
    double program0 = kNone, x0 = kNone, wm0 = kNone, encoders0 = kNone;
    const auto released = [&] {
        encoders0 = ChildrenCpuMs(program.Pid());
        program0 = CpuMs(program.Pid());
        x0 = CpuMs(xPid_);
        wm0 = CpuMs(wmPid_);
    };
    std::int64_t lastSample = 0;
    bool tooBig = false;
    const auto sample = [&] {
        const std::int64_t now = NowNs();
        if (now - lastSample > 250'000'000) {
            lastSample = now;
            r.maxSampledKiB = std::max(r.maxSampledKiB, program.RssKiB());
            // The machine is shared: a program that grows without bound is stopped.
            if (r.maxSampledKiB > kMaxRssKiB && !tooBig) {
                tooBig = true;
                std::printf("    %s: over %ld MiB resident, stopped\n", qPrintable(label),
                            kMaxRssKiB / 1024);
                kill(program.Pid(), SIGKILL);
            }
        }
    };
    const auto batch = program.DropBatch(files, timeout, poll, sample, released);
    if (!batch) {
        std::printf("    %s: the drop was refused\n", qPrintable(label));
        return r;
    }
    r.cpuProgramMs = CpuMs(program.Pid()) - program0;
    r.cpuEncodersMs = ChildrenCpuMs(program.Pid()) - encoders0;
    r.cpuXMs = CpuMs(xPid_) - x0;
    r.cpuWmMs = CpuMs(wmPid_) - wm0;
    r.hwmKiB = program.HwmKiB();
    r.rssAfterKiB = program.RssKiB();
    r.consoles = program.Trace().ConsolesAlive();
    r.problems = program.Trace().Problems();
    if (batch->ended == 0) {
        std::printf("    %s: the batch did not end within %lld s (%s)\n", qPrintable(label),
                    static_cast<long long>(timeout.count() / 1000),
                    program.Running() ? "still running" : "the program ended");
        return r;
    }
    const std::int64_t* dropped = &batch->dropped;
    const std::int64_t ended = batch->ended;
    r.dropToIdleS = static_cast<double>(ended - *dropped) / 1e9;
    if (settle) {
        e2e::pause(2s);
        r.rssSettledKiB = program.RssKiB();
    }
    const std::size_t expected = static_cast<std::size_t>(files.size());
    if (watcher != nullptr) {
        r.ok = watcher->Count() >= static_cast<int>(expected);
        r.wallS = static_cast<double>(watcher->Last() - *dropped) / 1e9;
    }
    if (!encoder.log.isEmpty()) {
        const std::vector<StandInRun> runs = ReadRuns(encoder.log);
        r.runs = static_cast<int>(runs.size());
        r.pausesMs = Pauses(runs, settings.Slots());
        r.runMs = RunLengths(runs);
        if (!runs.empty()) {
            r.firstStartMs = static_cast<double>(runs.front().start - *dropped) / 1e6;
            if (watcher == nullptr) {
                r.wallS = static_cast<double>(LastEnd(runs) - *dropped) / 1e9;
            }
        }
        if (watcher == nullptr) {
            r.ok = static_cast<std::size_t>(r.runs) >= expected;
        }
    }
    if (!r.ok) {
        std::printf("    %s: only %d of %zu runs seen, %d trace lines, ending with:\n%s",
                    qPrintable(label), watcher != nullptr ? watcher->Count() : r.runs, expected,
                    program.Trace().Lines(), program.Trace().Tail().c_str());
    }
    return r;
}

}  // namespace bench
