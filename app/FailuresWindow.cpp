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
    Text_ = new QPlainTextEdit(this);
    Text_->setReadOnly(true);
    Text_->setUndoRedoEnabled(false);
    Text_->setMaximumBlockCount(kMaxLines);
    Text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text_);
    resize(640, 320);
}

void TFailuresWindow::AddEntry(const QString& file, const QString& reason,
                               const QStringList& outputTail) {
    ++EntryCount_;
    QString entry = file + QLatin1Char('\n') + QStringLiteral("    ") + reason;
    for (const QString& line : outputTail) {
        entry += QStringLiteral("\n    | ") + line;
    }
    if (EntryCount_ > 1) {
        entry.prepend(QLatin1Char('\n'));
    }
    Text_->appendPlainText(entry);
    if (!isVisible()) {
        show();
    }
}

QString TFailuresWindow::Text() const {
    return Text_->toPlainText();
}

void TFailuresWindow::closeEvent(QCloseEvent* event) {
    // Read and dismissed: what it held goes, the window stays ready for the next failure.
    Text_->clear();
    EntryCount_ = 0;
    QWidget::closeEvent(event);
}

}  // namespace quaddle
