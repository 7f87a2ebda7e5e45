#pragma once

#include <QWidget>

namespace quaddle {

// A thin bar that shows how far something is: the share done drawn in the palette's highlight
// colour from the left, the rest left as the parent draws it, so that beside its work the
// parent's look is unchanged. Drawn again only when the share moves by a pixel.
class TProgressStrip : public QWidget {
    Q_OBJECT

public:
    explicit TProgressStrip(QWidget* parent = nullptr);

    // 0 to 1; anything else is held to that.
    void SetDone(double done);
    double Done() const { return m_done; }
    // The pixels drawn in the highlight colour.
    int DoneWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_done = 0;
};

}  // namespace quaddle
