#include "ProgressStrip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quaddle {

TProgressStrip::TProgressStrip(QWidget* parent) : QWidget(parent) {
    // Only the share done is drawn; under the rest the parent shows through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

int TProgressStrip::DoneWidth() const {
    return static_cast<int>(std::lround(m_done * width()));
}

void TProgressStrip::SetDone(double done) {
    done = std::isfinite(done) ? std::clamp(done, 0.0, 1.0) : 0.0;
    const int before = DoneWidth();
    m_done = done;
    if (DoneWidth() != before) {
        update();
    }
}

void TProgressStrip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(0, 0, DoneWidth(), height(), palette().brush(QPalette::Highlight));
}

}  // namespace quaddle
