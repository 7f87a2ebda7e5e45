#pragma once

#include <QMargins>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace quaddle {

class TConsolePane;

// The one window that shows the encoder runs' output, a pane for each run going (ConsolePane.h).
// With one run at a time it is a single terminal-like view titled with the run; with several, the
// panes are stacked, each under a header naming its run, and the window is titled with the run
// started last of those going, so that it says how far the batch is. Panes are reused as runs
// end.
// - No window work stands between two runs: the window is shown, retitled and drawn only by its
//   own updates a few times a second, from the event loop that waits for the encoders.
// - A run that ends within a fraction of a second never brings it up; it comes up for a run still
//   going at its first update, placed beside the drop window within the screen, sized from the
//   font, and hidden at the first update at which no run holds a pane.
// - It is kept from batch to batch: a batch never creates, maps or deletes windows of its own.
// - It never takes the focus when it comes up; Escape or the close button put it away for the
//   runs still going.
class TConsoleWindow : public QWidget {
    Q_OBJECT

public:
    // `dropWindow` gives the window that the console stays clear of; none in tests.
    explicit TConsoleWindow(std::function<QWidget*()> dropWindow = {});
    ~TConsoleWindow() override;

    // A pane for a new run titled "a.wav - 3 of 20 - Quaddle", shown normally or minimised when
    // the window comes up. No window work is done here; it all happens at the next update.
    TConsolePane& Claim(const QString& title, bool minimized);
    // Brings the window up to date, a few times a second while a run holds a pane.
    void Update();
    // Whether those updates go on: not once no run holds a pane, so an idle program sleeps.
    bool Updating() const { return m_updateTimer.isActive(); }

    // The panes in sight, top to bottom.
    std::vector<TConsolePane*> PanesInSight() const;
    // Test hook: is given the titles of the panes in sight when the window comes up or they
    // change, and an empty list when the window goes.
    void SetShownWatcher(std::function<void(const QStringList&)> watcher) {
        m_shownWatcher = std::move(watcher);
    }

    // Windows of this kind alive in the process: one at most, kept from batch to batch.
    static int LiveCount();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceAndSize();
    void Redraw();
    void Hide();
    void TellShown();

    std::function<QWidget*()> m_dropWindow;
    std::vector<TConsolePane*> m_panes;       // children of the window, in layout order
    std::vector<TConsolePane*> m_newestLast;  // the same, in the order runs took them
    QTimer m_updateTimer;
    bool m_minimized = false;  // as the run started last asks
    // Put away by the user: not shown again until no run holds a pane.
    bool m_dismissed = false;
    // The window manager's frame around the window, as last seen; guessed until then.
    QMargins m_frame;
    bool m_frameKnown = false;
    QStringList m_toldTitles;
    std::function<void(const QStringList&)> m_shownWatcher;
};

}  // namespace quaddle
