#pragma once

#include <QObject>

class QSocketNotifier;

namespace quaddle {

// Turns SIGTERM, SIGHUP and SIGINT (logout, shutdown, kill, Ctrl+C in a terminal) into a signal
// of the event loop, so that the program ends keeping its options instead of dying on the spot.
// Each one is passed on: a second one while the program ends is no harm, since that end never
// waits (a session may send SIGTERM and SIGHUP together). One instance per process.
class TQuitSignals : public QObject {
    Q_OBJECT

public:
    TQuitSignals();
    ~TQuitSignals() override;

    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;

Q_SIGNALS:
    void Received(int signalNumber);

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace quaddle
