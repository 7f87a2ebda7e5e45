#include "FailuresWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quaddle {

namespace {

// Enough for the last few hundred failures with their output.
constexpr int kMaxLines = 5000;

}  // namespace

TFailuresWindow::TFailuresWindow() {
    setObjectName(QStringLiteral("FailuresWindow"));
    setWindowTitle(QStringLiteral("Quaddle - Files Not Converted"));
    // A batch may fail a file while the user types elsewhere: the window never takes the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setUndoRedoEnabled(false);
    m_text->setMaximumBlockCount(kMaxLines);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(640, 320);
}

void TFailuresWindow::AddEntry(const QString& file, const QString& reason,
                               const QStringList& outputTail) {
    ++m_entryCount;
    QString entry = file + QLatin1Char('\n') + QStringLiteral("    ") + reason;
    for (const QString& line : outputTail) {
        entry += QStringLiteral("\n    | ") + line;
    }
    if (m_entryCount > 1) {
        entry.prepend(QLatin1Char('\n'));
    }
    m_text->appendPlainText(entry);
    if (!isVisible()) {
        show();
    }
}

void TFailuresWindow::AddNote(const QString& file, const QString& note) {
    AddEntry(file, QStringLiteral("Note: ") + note);
}

QString TFailuresWindow::Text() const {
    return m_text->toPlainText();
}

void TFailuresWindow::closeEvent(QCloseEvent* event) {
    // Read and dismissed: what it held goes, the window stays ready for the next failure.
    m_text->clear();
    m_entryCount = 0;
    QWidget::closeEvent(event);
}

}  // namespace quaddle
