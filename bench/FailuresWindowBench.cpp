// The batch report with a long session of failures: ENTRIES failures (default 100,000) with
// realistic paths, reasons and 12 lines of encoder output each, added one at a time with the
// event loop run after each, as a batch adds them. Prints the resident memory (before, peak,
// after), the time to add them, and the times to open the window and to scroll through it.
// Goals: at most 120 MB of RSS in all; opening and each scroll step well within a frame (16 ms).
// Usage: bench_failures [ENTRIES]   (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "LineView.h"
#include "ReportWindow.h"

namespace {

using namespace Qt::StringLiterals;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKib(const char* field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

double Mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

QString File(int entry) {
    static const char* const artists[] = {"The Lindenhof Quartet", "Mara Okonkwo", "Riverside Trio",
                                          "Ensemble Nordlicht", "Paulo Ferreira & Friends"};
    return u"/home/listener/Music/%1/Album %2 (20%3)/%4 - A Song With A Longer Title %5.wav"_s
        .arg(QString::fromUtf8(artists[entry % 5]))
        .arg(entry / 500)
        .arg(10 + entry % 14)
        .arg(entry % 20 + 1, 2, 10, QLatin1Char('0'))
        .arg(entry);
}

QString Reason(int entry) {
    static const char16_t* const reasons[] = {
        u"The encoder ended with status 1.",
        u"The output is not a complete MP3 file.",
        u"Not a WAV file: it does not begin with RIFF/WAVE.",
        u"The encoder could not be started: No such file or directory.",
    };
    return QString::fromUtf16(reasons[entry % 4]);
}

QStringList Tail(int entry) {
    const QString wav = File(entry);
    QString mp3 = wav;
    mp3.replace(mp3.size() - 3, 3, u"mp3"_s);
    return {
        u"Encoding %1"_s.arg(wav),
        u"      to %1"_s.arg(mp3),
        u"Encoding as 44.1 kHz j-stereo MPEG-1 Layer III VBR(q=4)"_s,
        u"    Frame          |  CPU time/estim | REAL time/estim | play/CPU |    ETA"_s,
        u"  %1/9412  (%2%)|    0:01/    0:05|    0:01/    0:05|   31.0x|    0:04"_s
            .arg(entry % 9412, 4)
            .arg(entry % 100, 2),
        u"-------------------------------------------------------------------------------"_s,
        u"   kbps        LR    MS  %     long switch short %"_s,
        u"  %1.2       12.3  87.7        91.2   5.1   3.7"_s.arg(128 + entry % 120),
        u"Writing LAME Tag...done"_s,
        u"ReplayGain: -%1.2dB"_s.arg(entry % 9),
        u"lame: write error after frame %1: No space left on device"_s.arg(entry % 9412),
        u"lame: closing the output failed"_s,
    };
}

struct Spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

Spread Summarize(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        return {};
    }
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back()};
}

double Ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Counts the paints of a widget, so that a figure runs to the paint it causes.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

    // Runs the event loop until the next paint; false if none came within 10 s.
    bool WaitForPaint() {
        const int before = paints;
        QElapsedTimer waited;
        waited.start();
        while (paints == before && waited.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return paints > before;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QApplication app(argc, argv);
    quaddle::TReportWindow window;
    auto* list = window.findChild<quaddle::TLineView*>();
    if (list == nullptr || count <= 0) {
        return 1;
    }
    QApplication::processEvents();
    const long before = StatusKib("VmRSS");

    // As a batch adds them: one at a time, the event loop between (the window opens at the
    // first failure and is drawn whenever it has changed).
    window.show();
    std::vector<double> addMs;
    addMs.reserve(static_cast<std::size_t>(count));
    QElapsedTimer all;
    all.start();
    for (int entry = 0; entry < count; ++entry) {
        const QStringList tail = Tail(entry);
        const QString file = File(entry);
        const QString reason = Reason(entry);
        QElapsedTimer one;
        one.start();
        window.Add(quaddle::TReportWindow::Kind::NotConverted, file, reason, tail);
        QApplication::processEvents();
        addMs.push_back(Ms(one));
    }
    const double allS = Ms(all) / 1000.0;
    const long after = StatusKib("VmRSS");
    const long peak = StatusKib("VmHWM");

    // Opening: hidden and shown again, to its first paint.
    PaintCounter painted(list->viewport());
    window.hide();
    QApplication::processEvents();
    QElapsedTimer open;
    open.start();
    window.show();
    bool ok = painted.WaitForPaint();
    const double openMs = Ms(open);

    QScrollBar* bar = list->verticalScrollBar();
    const auto scrollTo = [&](int value) {
        QElapsedTimer step;
        step.start();
        bar->setValue(value);
        ok = painted.WaitForPaint() && ok;
        return Ms(step);
    };
    const double topMs = scrollTo(0);
    const double endMs = scrollTo(bar->maximum());
    const double middleMs = scrollTo(bar->maximum() / 2);
    std::vector<double> pageMs;
    for (int page = 0; page < 500 && bar->value() < bar->maximum(); ++page) {
        pageMs.push_back(scrollTo(bar->value() + bar->pageStep()));
    }
    QElapsedTimer copy;
    copy.start();
    list->SelectAll();
    const qsizetype copied = list->SelectedText().size();
    const double copyMs = Ms(copy);

    const Spread add = Summarize(addMs);
    const Spread pages = Summarize(pageMs);
    std::printf("%d entries with 12-line tails; %d lines in the list, output kept for %d runs\n",
                window.EntryCount(), list->verticalScrollBar()->maximum() + list->LinesInSight(),
                quaddle::TReportWindow::kRunsWithOutput);
    std::printf("RSS: before %.1f MiB, after %.1f MiB (growth %.1f MiB), peak %.1f MiB\n",
                Mib(before), Mib(after), Mib(after - before), Mib(peak));
    std::printf(
        "adding, each with the event loop run: %.2f s in all; per entry median %.3f ms, "
        "p99 %.3f ms, max %.1f ms\n",
        allS, add.median, add.p99, add.max);
    std::printf(
        "opening to the first paint %.2f ms; scrolling to the top %.2f ms, to the end "
        "%.2f ms, to the middle %.2f ms\n",
        openMs, topMs, endMs, middleMs);
    std::printf("%zu page steps down from the middle: median %.3f ms, p99 %.3f ms, max %.2f ms\n",
                pageMs.size(), pages.median, pages.p99, pages.max);
    std::printf("select all and take the text: %.0f ms, %.1f MiB of text (notice: \"%s\")\n",
                copyMs, static_cast<double>(copied) * 2 / 1048576.0,
                window.Notice().toUtf8().constData());
    if (!ok) {
        std::printf("!! the list was not drawn after each step\n");
    }
    return ok ? 0 : 1;
}
