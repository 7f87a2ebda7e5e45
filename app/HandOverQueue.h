#pragma once

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>

namespace quaddle {

// Files handed over from outside the window (Open With, a second `quaddle FILE...`) wait here
// until no batch runs, then go to the drop target one hand-over at a time, in the order they
// came. A hand-over is delivered from the event loop, as a drop is; until it has arrived at the
// drop handler, the next one waits.
class THandOverQueue {
public:
    using Deliver = std::function<void(const QList<QByteArray>&)>;
    explicit THandOverQueue(Deliver deliver) : m_deliver(std::move(deliver)) {}

    void Add(const QList<QByteArray>& files) { m_waiting.push_back(files); }
    // Whether one is on its way to the drop handler.
    bool Starting() const { return m_starting; }
    // Sends the next one on its way, unless one is on its way already.
    void StartNext();
    // A drop has reached the drop handler: whether it is the hand-over that was on its way.
    bool Arrived(const QList<QByteArray>& dropped);
    // The hand-overs still waiting, taken out: the program is ending.
    std::deque<QList<QByteArray>> TakeWaiting();

private:
    Deliver m_deliver;
    std::deque<QList<QByteArray>> m_waiting;
    bool m_starting = false;
    QList<QByteArray> m_inFlight;
};

}  // namespace quaddle
