#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Cases.h"
#include "Process.h"

namespace bench {

// ---- One encoder that floods its output, or redraws its progress line very often ----

void Cases::CaseStream(bool progress) {
    const char* mode = progress ? "progress" : "flood";
    if (progress) {
        std::printf("== %ld progress updates ended by \"\\r\" (one write each), %d rounds\n",
                    options_.updates, options_.streamRounds);
    } else {
        std::printf("== %.0f MB of lines through stdio, %d rounds\n",
                    static_cast<double>(options_.floodBytes) / 1e6, options_.streamRounds);
    }
    const QString dir = arms_.Root() + QStringLiteral("/") + QLatin1String(mode);
    const QStringList files = Arms::MakeWavs(dir, 1, 0.0, "stream");
    const QString log = arms_.Root() + QStringLiteral("/%1.log").arg(QLatin1String(mode));
    const Encoder standIn{
        arms_.StandIn(),
        QLatin1String(mode),
        log,
        {{QStringLiteral("QUADDLE_BENCH_BYTES"), QString::number(options_.floodBytes)},
         {QStringLiteral("QUADDLE_BENCH_UPDATES"), QString::number(options_.updates)}}};

    QProcessEnvironment env =
        arms_.X().clientEnvironment(arms_.NewFolder(QStringLiteral("null-home")));
    standIn.AddTo(env);
    // The same stand-in with its output going nowhere, or into a pipe that `cat` drains: what
    // any reader of a pipe costs the writer, whoever the reader is.
    const auto shellRun = [&](const QString& redirect) {
        QFile::remove(log);
        Arms::RemoveOutputs(dir);
        e2e::ChildProcess run(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("\"$0\" --alt-preset fast standard \"$1\" \"$2\" ") + redirect,
             arms_.StandIn(), files.front(), dir + QStringLiteral("/stream.mp3")},
            env, e2e::ChildProcess::Options{dir, -1});
        WaitFor([&] { return !run.running(); }, std::chrono::minutes(10), 10ms);
        const std::vector<StandInRun> runs = ReadRuns(log);
        return runs.empty() ? kNone
                            : static_cast<double>(runs.back().end - runs.back().start) / 1e6;
    };
    const auto nullRun = [&] { return shellRun(QStringLiteral(">/dev/null 2>&1")); };
    const auto catRun = [&] { return shellRun(QStringLiteral("2>&1 | cat >/dev/null")); };

    std::vector<double> nullMs, catMs, programMs;
    long hwm = -1, rssBefore = -1, rssAfter = -1;
    {
        // One program for every round: its peak is the peak over all of them.
        Program program(arms_.X(), arms_.NewFolder(QLatin1String(mode)),
                        QStringLiteral(QUADDLE_EXECUTABLE), standIn, ProgramSettings{});
        rssBefore = program.RssKiB();
        for (int round = 0; round < options_.streamRounds; ++round) {
            const auto programRun = [&] {
                QFile::remove(log);
                Arms::RemoveOutputs(dir);
                const auto batch = program.DropBatch(files, std::chrono::minutes(10), 20ms);
                if (!batch || batch->ended == 0) {
                    return kNone;
                }
                const std::vector<StandInRun> runs = ReadRuns(log);
                return runs.empty()
                           ? kNone
                           : static_cast<double>(runs.back().end - runs.back().start) / 1e6;
            };
            if (round % 2 == 0) {
                nullMs.push_back(nullRun());
                programMs.push_back(programRun());
                catMs.push_back(catRun());
            } else {
                catMs.push_back(catRun());
                programMs.push_back(programRun());
                nullMs.push_back(nullRun());
            }
            std::printf(
                "  round %d: to /dev/null %s ms, into a pipe to cat %s ms, under the "
                "program %s ms\n",
                round + 1, Fixed(nullMs.back(), 1).c_str(), Fixed(catMs.back(), 1).c_str(),
                Fixed(programMs.back(), 1).c_str());
            std::fflush(stdout);
        }
        hwm = program.HwmKiB();
        rssAfter = program.RssKiB();
        PrintProgramRss(rssBefore, hwm, rssAfter);
    }
    Arms::RemoveOutputs(dir);
    const Spread under = Summarize(programMs);
    const Spread alone = Summarize(nullMs);
    const double ratio = Ratio(under.median, alone.median);
    const std::string name =
        progress ? std::to_string(options_.updates) + " progress updates"
                 : Fixed(static_cast<double>(options_.floodBytes) / 1e6, 0) + " MB of lines";
    rows_.push_back({name + ": peak RSS, MiB", Fixed(Mib(hwm), 1), "-", "-", "-", "<= 80 MB",
                     Mark(Mib(hwm), 80.0 * 1e6 / 1048576.0)});
    rows_.push_back({name + ": encoder run, ms", WithSpread(under, 0), "-",
                     "/dev/null " + WithSpread(alone, 0), Fixed(ratio, 2), "ratio <= 1.1",
                     Mark(ratio, 1.1)});
    const Spread piped = Summarize(catMs);
    rows_.push_back({name + ": same, pipe to cat", WithSpread(under, 0), "-",
                     "| cat " + WithSpread(piped, 0), Fixed(Ratio(under.median, piped.median), 2),
                     "(info)", ""});
}

// ---- Four encoders at once, each redrawing its progress line very often ----

void Cases::CaseProgressAtOnce() {
    constexpr std::size_t kSlots = 4;
    std::printf(
        "== %zu runs at once (RunsAtOnce=%zu), each writing %ld progress updates ended by "
        "\"\\r\" (one write each), %d rounds\n",
        kSlots, kSlots, options_.updates, options_.streamRounds);
    const QString dir = arms_.Root() + QStringLiteral("/progress4");
    const QStringList files = Arms::MakeWavs(dir, static_cast<int>(kSlots), 0.0, "stream");
    const QString log = arms_.Root() + QStringLiteral("/progress4.log");
    const Encoder standIn{
        arms_.StandIn(),
        QStringLiteral("progress"),
        log,
        {{QStringLiteral("QUADDLE_BENCH_UPDATES"), QString::number(options_.updates)}}};

    QProcessEnvironment env =
        arms_.X().clientEnvironment(arms_.NewFolder(QStringLiteral("progress4-home")));
    standIn.AddTo(env);
    // The same four runs started together from the shell, each writing into a pipe that a
    // `cat` of its own drains, or to /dev/null.
    const auto shellRun = [&](const QString& redirect) {
        QFile::remove(log);
        Arms::RemoveOutputs(dir);
        e2e::ChildProcess run(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"),
                               QStringLiteral("for f in \"$1\"/*.wav; do \"$0\" --alt-preset "
                                              "fast standard \"$f\" \"${f%.wav}.mp3\" ") +
                                   redirect + QStringLiteral(" & done; wait"),
                               arms_.StandIn(), dir},
                              env, e2e::ChildProcess::Options{dir, -1});
        WaitFor([&] { return !run.running(); }, std::chrono::minutes(10), 10ms);
        const std::vector<StandInRun> runs = ReadRuns(log);
        return runs.size() == kSlots ? RunLengths(runs) : std::vector<double>{};
    };
    const auto nullRun = [&] { return shellRun(QStringLiteral(">/dev/null 2>&1")); };
    const auto catRun = [&] { return shellRun(QStringLiteral("2>&1 | cat >/dev/null")); };

    std::vector<double> nullMs, catMs, programMs, worst, nullWorst, cpuProgram, cpuX;
    long hwm = -1, rssBefore = -1, rssAfter = -1;
    {
        // One program for every round: its peak is the peak over all of them.
        ProgramSettings four;
        four.runsAtOnce = static_cast<int>(kSlots);
        Program program(arms_.X(), arms_.NewFolder(QStringLiteral("progress4")),
                        QStringLiteral(QUADDLE_EXECUTABLE), standIn, four);
        rssBefore = program.RssKiB();
        const auto programRun = [&] {
            QFile::remove(log);
            Arms::RemoveOutputs(dir);
            double program0 = kNone, x0 = kNone;
            const auto batch = program.DropBatch(files, std::chrono::minutes(10), 20ms, {}, [&] {
                program0 = CpuMs(program.Pid());
                x0 = CpuMs(arms_.XServerPid());
            });
            cpuProgram.push_back(CpuMs(program.Pid()) - program0);
            cpuX.push_back(CpuMs(arms_.XServerPid()) - x0);
            if (!batch || batch->ended == 0) {
                return std::vector<double>{};
            }
            const std::vector<StandInRun> runs = ReadRuns(log);
            return runs.size() == kSlots ? RunLengths(runs) : std::vector<double>{};
        };
        for (int round = 0; round < options_.streamRounds; ++round) {
            std::vector<double> toNull, toCat, under;
            if (round % 2 == 0) {
                toNull = nullRun();
                under = programRun();
                toCat = catRun();
            } else {
                toCat = catRun();
                under = programRun();
                toNull = nullRun();
            }
            nullMs.insert(nullMs.end(), toNull.begin(), toNull.end());
            catMs.insert(catMs.end(), toCat.begin(), toCat.end());
            programMs.insert(programMs.end(), under.begin(), under.end());
            const std::vector<double> ratios = RankedRatios(under, toCat);
            const std::vector<double> nullRatios = RankedRatios(under, toNull);
            if (!ratios.empty()) {
                worst.push_back(*std::max_element(ratios.begin(), ratios.end()));
            }
            if (!nullRatios.empty()) {
                nullWorst.push_back(*std::max_element(nullRatios.begin(), nullRatios.end()));
            }
            std::printf(
                "  round %d, each run in ms: to /dev/null %s; into pipes to cat %s; under the "
                "program %s; worst ratio to cat %s (CPU: program %s ms, X server %s ms)\n",
                round + 1, JoinMs(toNull).c_str(), JoinMs(toCat).c_str(), JoinMs(under).c_str(),
                ratios.empty() ? "-" : Fixed(worst.back(), 3).c_str(),
                Fixed(cpuProgram.back(), 0).c_str(), Fixed(cpuX.back(), 0).c_str());
            std::fflush(stdout);
        }
        hwm = program.HwmKiB();
        rssAfter = program.RssKiB();
        PrintProgramRss(rssBefore, hwm, rssAfter);
    }
    Arms::RemoveOutputs(dir);
    const Spread under = Summarize(programMs);
    const Spread piped = Summarize(catMs);
    const Spread alone = Summarize(nullMs);
    const Spread worstToCat = Summarize(worst);
    std::printf("  each run, ms, median [min..max]: /dev/null %s; cat %s; program %s\n",
                WithSpread(alone, 0).c_str(), WithSpread(piped, 0).c_str(),
                WithSpread(under, 0).c_str());
    std::printf("  slowest run's ratio in each round (ranked pairs): to cat %s; to /dev/null %s\n",
                WithSpread(worstToCat, 3).c_str(), WithSpread(Summarize(nullWorst), 3).c_str());
    const std::string name =
        std::to_string(kSlots) + " x " + std::to_string(options_.updates) + " updates at once";
    rows_.push_back({name + ": peak RSS, MiB", Fixed(Mib(hwm), 1), "-", "-", "-", "<= 80 MB",
                     Mark(Mib(hwm), 80.0 * 1e6 / 1048576.0)});
    rows_.push_back({name + ": encoder run, ms", WithSpread(under, 0), "-",
                     "| cat " + WithSpread(piped, 0), "worst " + WithSpread(worstToCat, 3),
                     "worst <= 1.10", Mark(worstToCat.median, 1.10)});
    rows_.push_back({name + ": same, /dev/null", WithSpread(under, 0), "-",
                     "/dev/null " + WithSpread(alone, 0),
                     Fixed(Ratio(under.median, alone.median), 2), "(info)", ""});
}

}  // namespace bench
