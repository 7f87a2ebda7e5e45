#include "ReportWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <vector>

#include "FixedFont.h"
#include "LineView.h"
#include "WindowPlacement.h"

namespace quaddle {

using namespace Qt::StringLiterals;

namespace {

// The window's texts.
QString WindowTitle() {
    return QCoreApplication::translate("ReportWindow", "Quaddle - Batch Report");
}
QString NothingYet() {
    return QCoreApplication::translate("ReportWindow", "Nothing to report yet.");
}
QString ListName() {
    return QCoreApplication::translate("ReportWindow", "Files of the batch");
}
QString ListDescription() {
    return QCoreApplication::translate("ReportWindow",
                                       "One entry for each file: what came of it, and why");
}

constexpr std::size_t kKinds = 5;

// The words before an entry's text, by kind; made once, as entries are wrapped again and again.
const QString& LabelOf(TReportWindow::Kind kind) {
    static const std::array<QString, kKinds> labels{
        QCoreApplication::translate("ReportWindow", "Converted: "),
        QCoreApplication::translate("ReportWindow", "Skipped: "),
        QCoreApplication::translate("ReportWindow", "Not converted: "),
        QCoreApplication::translate("ReportWindow", "Problem: "),
        QCoreApplication::translate("ReportWindow", "Note: "),
    };
    return labels[static_cast<std::size_t>(kind)];
}

// "2 converted", "1 problem": how many entries of a kind there are. English, read without a
// translation, has a source text for each form that differs.
QString Counted(int count, TReportWindow::Kind kind) {
    using Kind = TReportWindow::Kind;
    switch (kind) {
        case Kind::Converted:
            return QCoreApplication::translate("ReportWindow", "%n converted", nullptr, count);
        case Kind::Skipped:
            return QCoreApplication::translate("ReportWindow", "%n skipped", nullptr, count);
        case Kind::NotConverted:
            return QCoreApplication::translate("ReportWindow", "%n not converted", nullptr, count);
        case Kind::Problem:
            return count == 1
                       ? QCoreApplication::translate("ReportWindow", "%n problem", nullptr, count)
                       : QCoreApplication::translate("ReportWindow", "%n problems", nullptr, count);
        case Kind::Note:
            return count == 1
                       ? QCoreApplication::translate("ReportWindow", "%n note", nullptr, count)
                       : QCoreApplication::translate("ReportWindow", "%n notes", nullptr, count);
    }
    return {};
}

// Space left of the text in the list, in pixels, as the list leaves it.
constexpr int kListMargin = 4;
// The entry's text lines are indented by this much.
const QString kIndent = u"    "_s;
// The window's first size, in characters and lines of the list's font.
constexpr int kColumns = 90;
constexpr int kRows = 18;
// A window manager's border, as far as the window's place is reckoned before it has been shown.
constexpr int kBorder = 4;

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

// Where each line of `text` begins when it is broken into lines of at most `width` characters:
// after a space where there is one, within a word that is longer than a line.
std::vector<qsizetype> WrapStarts(const QString& text, int width) {
    std::vector<qsizetype> starts{0};
    qsizetype start = 0;
    while (text.size() - start > width) {
        qsizetype end = start + width;  // the first character that does not fit
        const qsizetype space = text.lastIndexOf(u' ', end);
        if (space > start) {
            end = space + 1;  // the space stays at the end of the line
        }
        start = end;
        starts.push_back(start);
    }
    return starts;
}

}  // namespace

// What the list of entries offers a screen reader and the keys that move between entries.
class EntrySource {
public:
    virtual ~EntrySource() = default;
    virtual int Entries() const = 0;
    virtual int EntryOfLine(int line) const = 0;
    virtual int FirstLine(int entry) const = 0;
    virtual int LastLine(int entry) const = 0;
    virtual QString EntryText(int entry) const = 0;
};

// The entries as the lines of the list:
//
//   /music/a.wav                                      the file: bold (italic for a note)
//       Not converted: The encoder ended with         what came of it, wrapped at the list's
//       status 1.                                     width
//       | the run's last lines of output              kept for the latest runs only
//                                                     a blank line before every entry but the first
class TReportWindow::TList : public LineSource, public EntrySource {
public:
    struct Range {
        int first = 0;
        int count = 0;
    };

    // Returns the lines added at the end.
    Range Add(Kind kind, const QString& file, const QString& text, const QStringList& tail) {
        const int first = m_index.Total();
        const int entry = static_cast<int>(m_entries.size());
        Entry added;
        added.kind = kind;
        added.file = Compact(file);
        if (kind == Kind::Converted) {
            added.result = Compact(text);  // each its own: not worth sharing
        } else {
            // Many entries give the same reason: they share its text.
            auto shared = m_texts.constFind(text);
            if (shared == m_texts.cend()) {
                shared = m_texts.insert(text);
            }
            added.text = *shared;
        }
        m_entries.push_back(std::move(added));
        int tailLines = 0;
        if (!tail.isEmpty()) {
            QString lines = tail.join(u'\n');
            tailLines = static_cast<int>(lines.count(u'\n')) + 1;
            m_tails.push_back({entry, std::move(lines), tailLines});
        }
        m_index.Append(HeadLines(entry) + tailLines);
        ++m_counts[static_cast<std::size_t>(kind)];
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

    // Text lines are broken at `width` characters; returns whether that changed the lines.
    bool SetWrapWidth(int width) {
        width = std::max(width, 20);
        if (width == m_wrapWidth) {
            return false;
        }
        m_wrapWidth = width;
        m_index.Clear();
        auto tail = m_tails.begin();
        for (int entry = 0; entry < static_cast<int>(m_entries.size()); ++entry) {
            int lines = HeadLines(entry);
            if (tail != m_tails.end() && tail->entry == entry) {
                lines += tail->lines;
                ++tail;
            }
            m_index.Append(lines);
        }
        return true;
    }

    void Clear() {
        std::vector<Entry>().swap(m_entries);
        std::deque<Tail>().swap(m_tails);
        m_texts = {};
        m_index.Clear();
        m_counts = {};
        m_outputLetGo = 0;
    }

    int Count(Kind kind) const { return m_counts[static_cast<std::size_t>(kind)]; }
    int OutputLetGo() const { return m_outputLetGo; }
    int RunsWithOutput() const { return static_cast<int>(m_tails.size()); }

    // LineSource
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
        const QString text = Sentence(e);
        const std::vector<qsizetype> starts = WrapStarts(text, m_wrapWidth);
        const auto row = static_cast<std::size_t>(part - 1);
        if (row < starts.size()) {
            const bool last = row + 1 == starts.size();
            qsizetype end = last ? text.size() : starts[row + 1];
            if (!last && text[end - 1] == u' ') {
                --end;  // where the line was broken
            }
            return kIndent + text.mid(starts[row], end - starts[row]);
        }
        return u"    | "_s + TailLine(entry, static_cast<int>(row - starts.size()));
    }

    TLineLook Look(int line) const override {
        const auto [entry, part] = Locate(line);
        if (part < 0) {
            return TLineLook::Plain;
        }
        if (m_entries[static_cast<std::size_t>(entry)].kind == Kind::Note) {
            return TLineLook::Aside;
        }
        return part == 0 ? TLineLook::Strong : TLineLook::Plain;
    }

    // Every entry with its text on one line, whatever the width the list wraps at.
    QString PlainText() const {
        QString text;
        auto tail = m_tails.begin();
        for (int entry = 0; entry < Entries(); ++entry) {
            const Entry& e = m_entries[static_cast<std::size_t>(entry)];
            if (entry > 0) {
                text += u"\n\n"_s;
            }
            text += QString::fromUtf8(e.file) + u'\n' + kIndent + Sentence(e);
            if (tail != m_tails.end() && tail->entry == entry) {
                for (const QString& line : tail->text.split(u'\n')) {
                    text += u"\n    | "_s + line;
                }
                ++tail;
            }
        }
        return text;
    }

    // EntrySource
    int Entries() const override { return static_cast<int>(m_entries.size()); }
    int EntryOfLine(int line) const override { return m_index.ItemAt(line); }
    int FirstLine(int entry) const override { return m_index.Start(entry) + (entry > 0 ? 1 : 0); }
    int LastLine(int entry) const override {
        return entry + 1 < Entries() ? m_index.Start(entry + 1) - 1 : m_index.Total() - 1;
    }
    QString EntryText(int entry) const override {
        const Entry& e = m_entries[static_cast<std::size_t>(entry)];
        return QString::fromUtf8(e.file) + u", "_s + Sentence(e);
    }

private:
    struct Entry {
        QByteArray file;    // UTF-8: half the size of the same path as QString
        QByteArray result;  // a file converted: its result, UTF-8
        QString text;       // otherwise: why, or the note
        Kind kind = Kind::Converted;
    };
    struct Tail {
        int entry = 0;
        QString text;  // the lines joined by '\n'
        int lines = 0;
    };
    struct Place {
        int entry = 0;
        int part = 0;  // -1: the blank line before the entry; 0: the file; 1...: text, output
    };

    static QByteArray Compact(const QString& text) {
        QByteArray bytes = text.toUtf8();
        bytes.squeeze();  // the conversion leaves room for three bytes a character
        return bytes;
    }

    static QString Sentence(const Entry& e) {
        return LabelOf(e.kind) + (e.kind == Kind::Converted ? QString::fromUtf8(e.result) : e.text);
    }

    // The blank line before an entry, its file and its text as wrapped.
    int HeadLines(int entry) const {
        const Entry& e = m_entries[static_cast<std::size_t>(entry)];
        return (entry > 0 ? 1 : 0) + 1 +
               static_cast<int>(WrapStarts(Sentence(e), m_wrapWidth).size());
    }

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
    std::array<int, kKinds> m_counts{};
    int m_outputLetGo = 0;
    int m_wrapWidth = kColumns;
};

// The list of the report: lines drawn as a TLineView draws them, read and walked entry by entry.
class TReportList : public TLineView {
    Q_OBJECT

public:
    TReportList(const LineSource& lines, const EntrySource& entries, QWidget* parent)
        : TLineView(lines, parent), m_entries(entries) {}

    const EntrySource& Source() const { return m_entries; }
    // The entry the keys have moved to, or -1.
    int Current() const { return m_current; }
    void SetCurrent(int entry) {
        if (entry < 0 || entry >= m_entries.Entries()) {
            return;
        }
        m_current = entry;
        const int first = m_entries.FirstLine(entry);
        const int last = m_entries.LastLine(entry);
        SelectLines(first, last);
        if (first < TopLine() || last >= TopLine() + LinesInSight()) {
            ScrollToLine(first);
        }
        if (QAccessible::isActive()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(entry);
            QAccessible::updateAccessibility(&focus);
        }
    }
    void Forget() { m_current = -1; }
    // The entry's rectangle in the list, or an empty one when it is out of sight.
    QRect EntryRect(int entry) const {
        const int top = TopLine();
        const int first = m_entries.FirstLine(entry) - top;
        const int last = m_entries.LastLine(entry) - top;
        if (last < 0 || first >= LinesInSight()) {
            return {};
        }
        const int lineHeight = std::max(1, viewport()->height() / std::max(1, LinesInSight()));
        return QRect(0, first * lineHeight, viewport()->width(), (last - first + 1) * lineHeight)
            .intersected(viewport()->rect())
            .translated(viewport()->pos());
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int entries = m_entries.Entries();
        if (entries > 0 && event->modifiers() == Qt::NoModifier &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            const int from =
                m_current >= 0 ? m_current : m_entries.EntryOfLine(std::max(0, TopLine()));
            const int step = event->key() == Qt::Key_Down ? 1 : -1;
            SetCurrent(std::clamp(m_current >= 0 ? from + step : from, 0, entries - 1));
            event->accept();
            return;
        }
        TLineView::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        TLineView::focusInEvent(event);
        if (m_current >= 0 && m_current < m_entries.Entries()) {
            SetCurrent(m_current);
        }
    }

private:
    const EntrySource& m_entries;
    int m_current = -1;
};

namespace {

// One entry of the list as a screen reader meets it: a list item, read as its file and what came
// of it.
class TEntryAccessible : public QAccessibleInterface {
public:
    TEntryAccessible(TReportList* list, int entry) : m_list(list), m_entry(entry) {}

    bool isValid() const override {
        return m_list != nullptr && m_entry < m_list->Source().Entries();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list->window()->windowHandle(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_list);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && isValid()) {
            return m_list->Source().EntryText(m_entry);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QRect inList = m_list->EntryRect(m_entry);
        return inList.isEmpty() ? QRect()
                                : QRect(m_list->mapToGlobal(inList.topLeft()), inList.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        state.selected = m_list->Current() == m_entry;
        state.focused = state.selected && m_list->hasFocus();
        state.invisible = m_list->EntryRect(m_entry).isEmpty();
        state.offscreen = state.invisible;
        state.readOnly = true;
        return state;
    }

private:
    TReportList* m_list;
    int m_entry;
};

// The list as a screen reader meets it: a list whose children are the entries. An entry's
// interface is made when it is first asked for and kept until the list lets the entries go.
class TReportListAccessible : public QAccessibleWidget {
public:
    explicit TReportListAccessible(TReportList* list)
        : QAccessibleWidget(list, QAccessible::List, ListName()) {}
    ~TReportListAccessible() override { Forget(); }

    TReportList* List() const { return static_cast<TReportList*>(widget()); }

    int childCount() const override { return List()->Source().Entries(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        auto& id = m_children[index];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(new TEntryAccessible(List(), index));
        }
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return it.key();
            }
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        return List()->Current() >= 0 ? child(List()->Current()) : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            return ListDescription();
        }
        return QAccessibleWidget::text(t);
    }
    // The entries were let go: their interfaces go with them.
    void Forget() {
        for (const QAccessible::Id id : std::as_const(m_children)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        m_children.clear();
    }

private:
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* ReportListFactory(const QString& className, QObject* object) {
    if (className == u"quaddle::TReportList"_s && object != nullptr && object->isWidgetType()) {
        return new TReportListAccessible(static_cast<TReportList*>(object));
    }
    return nullptr;
}

// The list's entries were let go: a screen reader's interfaces of them go too.
void ForgetEntries(TReportList* list) {
    list->Forget();
    if (QAccessible::isActive()) {
        if (auto* accessible =
                dynamic_cast<TReportListAccessible*>(QAccessible::queryAccessibleInterface(list))) {
            accessible->Forget();
        }
        QAccessibleTableModelChangeEvent reset(list, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&reset);
    }
}

}  // namespace

TReportWindow::TReportWindow() : m_list(std::make_unique<TList>()) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ReportListFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(u"ReportWindow"_s);
    setWindowTitle(WindowTitle());
    // A batch may fail a file while the user types elsewhere: the window opens by itself
    // without taking the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_notice = new QLabel(this);
    m_notice->setObjectName(u"lblNotice"_s);
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setContentsMargins(6, 4, 6, 4);
    auto* list = new TReportList(*m_list, *m_list, this);
    m_view = list;
    m_view->setObjectName(u"lstEntries"_s);
    m_view->setAccessibleDescription(ListDescription());
    // The encoder's output is laid out in columns.
    m_view->setFont(FixedPitchFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addWidget(m_view);
    const QFontMetrics metrics(m_view->font());
    resize(kColumns * metrics.averageCharWidth() + 2 * kListMargin +
               m_view->verticalScrollBar()->sizeHint().width(),
           kRows * metrics.lineSpacing() + 3 * QFontMetrics(font()).lineSpacing());
    // Reasons wrap at the list's width, measured in the fixed font's characters.
    m_view->viewport()->installEventFilter(this);
    // Like the list, the counts are shown a few times a second, however fast entries come.
    m_countsTimer.setSingleShot(true);
    m_countsTimer.setInterval(200);
    connect(&m_countsTimer, &QTimer::timeout, this, &TReportWindow::ShowCounts);
    ShowCounts();
}

TReportWindow::~TReportWindow() = default;

void TReportWindow::Add(Kind kind, const QString& file, const QString& text,
                        const QStringList& outputTail) {
    const TList::Range added = m_list->Add(kind, file, text, outputTail);
    m_view->LinesInserted(added.first, added.count);
    while (m_list->TooMuchOutput()) {
        const TList::Range dropped = m_list->DropOldestOutput();
        m_view->LinesRemoved(dropped.first, dropped.count);
    }
    if (!m_countsTimer.isActive()) {
        m_countsTimer.start();
    }
}

void TReportWindow::BeginBatch() {
    if (isVisible()) {
        return;
    }
    m_list->Clear();
    ForgetEntries(static_cast<TReportList*>(m_view));
    m_view->LinesReset();
    m_countsTimer.stop();
    ShowCounts();
}

void TReportWindow::ShowBeside(const QWidget* beside, bool activate) {
    ShowCounts();
    if (!isVisible() && beside != nullptr && beside->screen() != nullptr) {
        // The window manager's frame is known once the window has been shown; before, the style's
        // title bar and a border stand in for it.
        const QSize frame =
            testAttribute(Qt::WA_WState_Created) && frameGeometry() != geometry()
                ? frameGeometry().size() - size()
                : QSize(2 * kBorder, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * kBorder);
        // The layout's least size holds once the window is shown.
        ensurePolished();
        const QSize wanted = size().expandedTo(minimumSizeHint());
        const QRect place = PlaceBeside(beside->screen()->availableGeometry(),
                                        beside->frameGeometry(), wanted + frame);
        resize(place.size() - frame);
        move(place.topLeft());
    }
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    if (activate) {
        raise();
        activateWindow();
        m_view->setFocus();
    }
}

int TReportWindow::Count(Kind kind) const {
    return m_list->Count(kind);
}

int TReportWindow::EntryCount() const {
    return m_list->Entries();
}

int TReportWindow::OutputLetGoCount() const {
    return m_list->OutputLetGo();
}

QString TReportWindow::Counts() const {
    QStringList counts;
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        if (const int count = m_list->Count(static_cast<Kind>(kind)); count > 0) {
            counts.append(Counted(count, static_cast<Kind>(kind)));
        }
    }
    return counts.join(u", "_s);
}

QString TReportWindow::Notice() const {
    const QString counts = Counts();
    if (counts.isEmpty()) {
        return NothingYet();
    }
    QString notice = counts + u'.';
    if (m_list->OutputLetGo() > 0) {
        const int letGo = m_list->OutputLetGo();
        notice +=
            u' ' + (letGo == 1 ? QCoreApplication::translate(
                                     "ReportWindow",
                                     "Output kept for the last %1 runs; %n earlier run's output "
                                     "let go.",
                                     nullptr, letGo)
                               : QCoreApplication::translate(
                                     "ReportWindow",
                                     "Output kept for the last %1 runs; %n earlier runs' output "
                                     "let go.",
                                     nullptr, letGo))
                       .arg(m_list->RunsWithOutput());
    }
    return notice;
}

QString TReportWindow::Title() const {
    const QString counts = Counts();
    return WindowTitle() + (counts.isEmpty() ? QString() : u": "_s + counts);
}

QString TReportWindow::Text() const {
    return m_list->PlainText();
}

QString TReportWindow::EntryText(int entry) const {
    return m_list->EntryText(entry);
}

void TReportWindow::ShowCounts() {
    m_notice->setText(Notice());
    const QString title = Title();
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
}

void TReportWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        const int columns = (m_view->viewport()->width() - 2 * kListMargin) /
                                std::max(1, QFontMetrics(m_view->font()).averageCharWidth()) -
                            static_cast<int>(kIndent.size());
        const bool atEnd = m_view->TopLine() + m_view->LinesInSight() >= m_list->LineCount();
        const int topEntry = m_list->LineCount() > 0 ? m_list->EntryOfLine(m_view->TopLine()) : 0;
        const int current = static_cast<TReportList*>(m_view)->Current();
        if (m_list->SetWrapWidth(columns)) {
            // The lines moved; the view keeps the entry it showed at its top, or the end.
            m_view->LinesReset();
            if (!atEnd && m_list->Entries() > 0) {
                m_view->ScrollToLine(m_list->FirstLine(topEntry));
            }
            if (current >= 0) {
                static_cast<TReportList*>(m_view)->SetCurrent(current);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quaddle

#include "ReportWindow.moc"
