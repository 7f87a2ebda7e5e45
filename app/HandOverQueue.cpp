#include "HandOverQueue.h"

#include <utility>

namespace quaddle {

void THandOverQueue::StartNext() {
    if (m_waiting.empty() || m_starting) {
        return;
    }
    m_starting = true;
    m_inFlight = m_waiting.front();
    m_waiting.pop_front();
    m_deliver(m_inFlight);
}

bool THandOverQueue::Arrived(const QList<QByteArray>& dropped) {
    const bool handOver = m_starting && dropped == m_inFlight;
    // Any drop that reaches the handler lets the next hand-over go once the window is idle.
    m_starting = false;
    m_inFlight.clear();
    return handOver;
}

std::deque<QList<QByteArray>> THandOverQueue::TakeWaiting() {
    return std::exchange(m_waiting, {});
}

}  // namespace quaddle
