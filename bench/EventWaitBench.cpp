// How long a mouse event waits before the drop window handles it while the real encoder
// converts a long WAV file. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   bench_event_wait [seconds of audio]

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "FrmMain.h"

namespace {

// Times each synthetic mouse move from its posting to its delivery.
class DeliveryTimer : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && PostedAt >= 0) {
            WaitsMs.push_back(static_cast<double>(Clock.nsecsElapsed() - PostedAt) / 1e6);
            PostedAt = -1;
        }
        return QObject::eventFilter(watched, event);
    }

    QElapsedTimer Clock;
    qint64 PostedAt = -1;
    std::vector<double> WaitsMs;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("60");

    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("long.wav"));
    if (QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                           QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                           seconds, QStringLiteral("sine"), QStringLiteral("440")}) != 0) {
        std::fprintf(stderr, "sox failed\n");
        return 1;
    }

    quaddle::TfrmMain window(dir.filePath(QStringLiteral("Quaddle.ini")).toStdString());
    window.show();
    DeliveryTimer timer;
    timer.Clock.start();
    app.installEventFilter(&timer);

    QTimer poster;
    QObject::connect(&poster, &QTimer::timeout, [&] {
        if (timer.PostedAt >= 0) {
            return;
        }
        timer.PostedAt = timer.Clock.nsecsElapsed();
        QCoreApplication::postEvent(window.Caption(),
                                    new QMouseEvent(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5),
                                                    Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    });
    poster.start(5);

    QElapsedTimer wall;
    QTimer::singleShot(0, [&] {
        wall.start();
        window.Batch().Drop({wav.toStdString()});
        QCoreApplication::quit();
    });
    QApplication::exec();
    poster.stop();

    std::vector<double> waits = timer.WaitsMs;
    if (waits.empty()) {
        std::fprintf(stderr, "no events measured\n");
        return 1;
    }
    std::sort(waits.begin(), waits.end());
    std::printf("conversion of %s s of audio took %.2f s; %zu mouse events\n", qPrintable(seconds),
                static_cast<double>(wall.elapsed()) / 1000.0, waits.size());
    std::printf("event wait during conversion: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                waits[waits.size() / 2], waits[waits.size() * 99 / 100], waits.back());
    return 0;
}
