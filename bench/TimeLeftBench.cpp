// The time left that the drop window shows, against the time the batch really took: FILES WAV
// files (default 20) converted by the real lame with RUNS at once (default 4), through the
// program's own drop window (offscreen). Every second the tooltip's "about M:SS left" is read;
// once the batch has ended each estimate is set beside the time that was really left then.
// Usage: bench_time_left [FILES [RUNS [SECONDS [uniform]]]]
//   SECONDS: the files' mean length (default 90); they differ from half of it to one and a half
//   times it, or are all alike with "uniform".
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FrmMain.h"
#include "WavFile.h"

namespace {

using namespace Qt::StringLiterals;

struct Sample {
    double at = 0;     // seconds since the drop
    double left = 0;   // as estimated
    QString progress;  // "(i of n)"
};

// Runs the event loop for `ms`, as the program's own loop runs while the batch goes.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int files = argc > 1 ? std::atoi(argv[1]) : 20;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 4;
    const double mean = argc > 3 ? std::atof(argv[3]) : 90.0;
    const bool uniform = argc > 4 && std::strcmp(argv[4], "uniform") == 0;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<std::string> paths;
    double audio = 0;
    for (int i = 0; i < files; ++i) {
        // Lengths that differ, so that the estimate must go by them and not by the count.
        const double seconds = uniform ? mean : mean * (0.5 + (i * 7 % 13) / 12.0);
        audio += seconds;
        paths.push_back(
            dir.filePath(u"tone%1.wav"_s.arg(i + 1, 2, 10, QLatin1Char('0'))).toStdString());
        quaddle::WriteWav(paths.back(), seconds);
    }
    quaddle::TfrmMain window(dir.filePath(u"Quaddle.ini"_s).toStdString());
    window.Options().RunsAtOnce = runs;
    window.show();

    std::vector<Sample> samples;
    const QRegularExpression estimate(
        u"(\\(\\d+ of \\d+\\)), about (?:(\\d+):)?(\\d+):(\\d\\d) left$"_s);
    QElapsedTimer clock;
    clock.start();
    window.Batch().Drop(paths);
    QString last;
    while (window.Batch().Busy()) {
        RunFor(20);
        const QString tooltip = window.toolTip();
        if (tooltip == last) {
            continue;
        }
        last = tooltip;
        const QRegularExpressionMatch match = estimate.match(tooltip);
        if (match.hasMatch()) {
            const double left = match.captured(2).toDouble() * 3600 +
                                match.captured(3).toDouble() * 60 + match.captured(4).toDouble();
            samples.push_back(
                {static_cast<double>(clock.elapsed()) / 1000.0, left, match.captured(1)});
        }
    }
    const double took = static_cast<double>(clock.elapsed()) / 1000.0;

    std::printf("%d files, %.1f s of audio, %d at once: the batch took %.1f s\n", files, audio,
                runs, took);
    if (samples.empty()) {
        std::printf("!! no estimate was shown\n");
        return 1;
    }
    std::printf("first estimate at %.1f s (%s): %.0f s left, %.1f s really left\n",
                samples.front().at, samples.front().progress.toUtf8().constData(),
                samples.front().left, took - samples.front().at);
    std::printf("%8s %12s %10s %10s %8s\n", "at (s)", "file", "shown (s)", "real (s)", "error");
    std::vector<double> errors;
    for (const Sample& s : samples) {
        const double real = took - s.at;
        const double error = s.left - real;
        errors.push_back(std::abs(error));
        std::printf("%8.1f %12s %10.0f %10.1f %+7.1f s\n", s.at, s.progress.toUtf8().constData(),
                    s.left, real, error);
    }
    std::sort(errors.begin(), errors.end());
    std::printf("error over %zu estimates: median %.1f s, largest %.1f s (%.0f%% of the batch)\n",
                errors.size(), errors[errors.size() / 2], errors.back(),
                100.0 * errors.back() / took);
    return 0;
}
