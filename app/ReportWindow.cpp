#include "FailuresWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <deque>
#include <vector>

#include "FixedFont.h"
#include "LineView.h"

namespace quaddle {

using namespace Qt::StringLiterals;

namespace {

// How many lines each item of a list has, and which item a line belongs to, in logarithmic time
// whatever the number of items: a Fenwick tree of the line counts.
class TLineIndex {
public:
    void Append(int lines) {
        const std::size_t at = m_tree.size();  // 1-based position of the new item
        m_tree.push_back(lines + Prefix(at - 1) - Prefix(at - LowBit(at)));
        m_total += lines;
    }
    void Add(int item, int delta) {
        for (auto at = static_cast<std::size_t>(item) + 1; at < m_tree.size(); at += LowBit(at)) {
            m_tree[at] += delta;
        }
        m_total += delta;
    }
    // The first line of an item.
    int Start(int item) const { return Prefix(static_cast<std::size_t>(item)); }
    // The item that holds a line: the last whose start is at most the line.
    int ItemAt(int line) const {
        std::size_t at = 0;
        int rest = line;
        for (std::size_t step = std::bit_floor(m_tree.size()); step > 0; step /= 2) {
            if (at + step < m_tree.size() && m_tree[at + step] <= rest) {
                at += step;
                rest -= m_tree[at];
            }
        }
        return static_cast<int>(at);
    }
    int Total() const { return m_total; }
    void Clear() {
        m_tree = {0};
        m_tree.shrink_to_fit();
        m_total = 0;
    }

private:
    static std::size_t LowBit(std::size_t at) { return at & (~at + 1); }
    // Lines of the first `count` items.
    int Prefix(std::size_t count) const {
        int sum = 0;
        for (std::size_t at = count; at > 0; at -= LowBit(at)) {
            sum += m_tree[at];
        }
        return sum;
    }

    std::vector<int> m_tree{0};  // m_tree[0] is not used
    int m_total = 0;
};

QString Counted(int count, const QString& one, const QString& many) {
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

}  // namespace

// The entries as the lines of the list:
//
//   /music/a.wav                            the file: bold, italic for a note
//       The encoder ended with status 1.    why, or "Note: " and the note (italic)
//       | the run's last lines of output    kept for the latest runs only
//                                           a blank line before every entry but the first
class TFailuresWindow::TList : public LineSource {
public:
    struct Range {
        int first = 0;
        int count = 0;
    };

    // Returns the lines added at the end.
    Range Add(const QString& file, const QString& text, bool note, const QStringList& tail) {
        const int first = m_index.Total();
        const int entry = static_cast<int>(m_entries.size());
        // Many entries give the same reason: they share its text.
        auto shared = m_texts.constFind(text);
        if (shared == m_texts.cend()) {
            shared = m_texts.insert(text);
        }
        QByteArray path = file.toUtf8();
        path.squeeze();  // the conversion leaves room for three bytes a character
        m_entries.push_back({std::move(path), *shared, note});
        if (!tail.isEmpty()) {
            QString lines = tail.join(u'\n');
            const auto count = static_cast<int>(lines.count(u'\n')) + 1;
            m_tails.push_back({entry, std::move(lines), count});
        }
        m_index.Append((entry > 0 ? 1 : 0) + 2 + (tail.isEmpty() ? 0 : m_tails.back().lines));
        (note ? m_notes : m_failures) += 1;
        return {first, m_index.Total() - first};
    }

    bool TooMuchOutput() const { return RunsWithOutput() > kRunsWithOutput; }

    // Lets the oldest run's output go; returns the lines it had.
    Range DropOldestOutput() {
        const Tail& oldest = m_tails.front();
        const Range lines = {m_index.Start(oldest.entry) + HeadLines(oldest.entry), oldest.lines};
        m_index.Add(oldest.entry, -oldest.lines);
        m_tails.pop_front();
        ++m_outputLetGo;
        return lines;
    }

    void Clear() {
        std::vector<Entry>().swap(m_entries);
        std::deque<Tail>().swap(m_tails);
        m_texts = {};
        m_index.Clear();
        m_failures = 0;
        m_notes = 0;
        m_outputLetGo = 0;
    }

    int Failures() const { return m_failures; }
    int Notes() const { return m_notes; }
    int OutputLetGo() const { return m_outputLetGo; }
    int RunsWithOutput() const { return static_cast<int>(m_tails.size()); }

    int LineCount() const override { return m_index.Total(); }

    QString Line(int line) const override {
        const auto [entry, part] = Locate(line);
        if (part < 0) {
            return {};
        }
        const Entry& e = m_entries[static_cast<std::size_t>(entry)];
        if (part == 0) {
            return QString::fromUtf8(e.file);
        }
        if (part == 1) {
            return (e.note ? u"    Note: "_s : u"    "_s) + e.text;
        }
        return u"    | "_s + TailLine(entry, part - 2);
    }

    TLineLook Look(int line) const override {
        const auto [entry, part] = Locate(line);
        if (part < 0) {
            return TLineLook::Plain;
        }
        if (m_entries[static_cast<std::size_t>(entry)].note) {
            return TLineLook::Aside;
        }
        return part == 0 ? TLineLook::Strong : TLineLook::Plain;
    }

private:
    struct Entry {
        QByteArray file;  // UTF-8: half the size of the same path as QString
        QString text;
        bool note = false;
    };
    struct Tail {
        int entry = 0;
        QString text;  // the lines joined by '\n'
        int lines = 0;
    };
    struct Place {
        int entry = 0;
        int part = 0;  // -1: the blank line before the entry; 0: the file; 1: why; 2...: output
    };

    // The blank line before an entry, its file and its reason.
    static int HeadLines(int entry) { return (entry > 0 ? 1 : 0) + 2; }

    Place Locate(int line) const {
        const int entry = m_index.ItemAt(line);
        return {entry, line - m_index.Start(entry) - (entry > 0 ? 1 : 0)};
    }

    QString TailLine(int entry, int index) const {
        const auto tail = std::lower_bound(
            m_tails.begin(), m_tails.end(), entry,
            [](const Tail& candidate, int wanted) { return candidate.entry < wanted; });
        if (tail == m_tails.end() || tail->entry != entry) {
            return {};
        }
        qsizetype start = 0;
        for (int skipped = 0; skipped < index && start >= 0; ++skipped) {
            start = tail->text.indexOf(u'\n', start);
            start = start < 0 ? -1 : start + 1;
        }
        if (start < 0) {
            return {};
        }
        const qsizetype end = tail->text.indexOf(u'\n', start);
        return tail->text.mid(start, end < 0 ? -1 : end - start);
    }

    std::vector<Entry> m_entries;
    std::deque<Tail> m_tails;  // the latest runs' output, oldest first
    QSet<QString> m_texts;
    TLineIndex m_index;
    int m_failures = 0;
    int m_notes = 0;
    int m_outputLetGo = 0;
};

TFailuresWindow::TFailuresWindow() : m_list(std::make_unique<TList>()) {
    setObjectName(u"FailuresWindow"_s);
    setWindowTitle(u"Quaddle - Files Not Converted"_s);
    // A batch may fail a file while the user types elsewhere: the window never takes the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_notice = new QLabel(this);
    m_notice->setObjectName(u"lblNotice"_s);
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setContentsMargins(6, 4, 6, 4);
    m_view = new TLineView(*m_list, this);
    m_view->setObjectName(u"lstEntries"_s);
    // The encoder's output is laid out in columns.
    m_view->setFont(FixedPitchFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addWidget(m_view);
    resize(640, 320);
    // Like the list, the counts are shown a few times a second, however fast entries come.
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(200);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { m_notice->setText(Notice()); });
}

TFailuresWindow::~TFailuresWindow() = default;

void TFailuresWindow::AddEntry(const QString& file, const QString& reason,
                               const QStringList& outputTail) {
    const TList::Range added = m_list->Add(file, reason, false, outputTail);
    m_view->LinesInserted(added.first, added.count);
    while (m_list->TooMuchOutput()) {
        const TList::Range dropped = m_list->DropOldestOutput();
        m_view->LinesRemoved(dropped.first, dropped.count);
    }
    ShowAdded();
}

void TFailuresWindow::AddNote(const QString& file, const QString& note) {
    const TList::Range added = m_list->Add(file, note, true, {});
    m_view->LinesInserted(added.first, added.count);
    ShowAdded();
}

int TFailuresWindow::EntryCount() const {
    return m_list->Failures();
}

int TFailuresWindow::NoteCount() const {
    return m_list->Notes();
}

int TFailuresWindow::OutputLetGoCount() const {
    return m_list->OutputLetGo();
}

QString TFailuresWindow::Notice() const {
    QStringList counts;
    if (m_list->Failures() > 0) {
        counts.append(
            Counted(m_list->Failures(), u"file not converted"_s, u"files not converted"_s));
    }
    if (m_list->Notes() > 0) {
        counts.append(Counted(m_list->Notes(), u"note"_s, u"notes"_s));
    }
    if (counts.isEmpty()) {
        return {};
    }
    QString notice = counts.join(u", "_s) + u'.';
    if (m_list->OutputLetGo() > 0) {
        notice += u" Output kept for the last "_s + QString::number(m_list->RunsWithOutput()) +
                  u" runs; "_s +
                  Counted(m_list->OutputLetGo(), u"earlier run's"_s, u"earlier runs'"_s) +
                  u" output let go."_s;
    }
    return notice;
}

QString TFailuresWindow::Text() const {
    QString text;
    for (int line = 0; line < m_list->LineCount(); ++line) {
        if (line > 0) {
            text += u'\n';
        }
        text += m_list->Line(line);
    }
    return text;
}

void TFailuresWindow::ShowAdded() {
    if (!m_noticeTimer.isActive()) {
        m_noticeTimer.start();
    }
    if (!isVisible()) {
        m_notice->setText(Notice());
        show();
    }
}

void TFailuresWindow::closeEvent(QCloseEvent* event) {
    // Read and dismissed: what it held goes, the window stays ready for the next failure.
    m_list->Clear();
    m_view->LinesReset();
    m_noticeTimer.stop();
    m_notice->clear();
    QWidget::closeEvent(event);
}

}  // namespace quaddle
