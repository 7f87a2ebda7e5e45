#include "EncoderConsole.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>

namespace quaddle {

namespace {

class ConsoleSink : public EncoderConsole {
public:
    explicit ConsoleSink(EncoderConsoleWindow* window) : m_window(window) {}

    void Append(std::string_view text) override {
        if (m_window) {
            m_window->AppendOutput(text);
        }
    }

    void Finish(bool succeeded) override {
        if (!m_window) {
            return;
        }
        if (succeeded) {
            m_window->close();
        } else {
            // Kept open, in front, until the user has read why the file failed.
            m_window->setWindowTitle(m_window->windowTitle() + QStringLiteral(" - failed"));
            m_window->showNormal();
            m_window->raise();
        }
    }

private:
    QPointer<EncoderConsoleWindow> m_window;
};

}  // namespace

EncoderConsoleWindow::EncoderConsoleWindow(const QString& title, bool minimized) {
    setObjectName(QStringLiteral("EncoderConsole"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setReadOnly(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    resize(640, 320);
    if (minimized) {
        showMinimized();
    } else {
        show();
    }
}

void EncoderConsoleWindow::AppendOutput(std::string_view text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const QString chunk = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty()) {
            return;
        }
        if (m_restartLine) {
            cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            m_restartLine = false;
        }
        cursor.insertText(pending);
        pending.clear();
    };
    for (const QChar c : chunk) {
        if (c == u'\r') {
            flush();
            m_restartLine = true;
        } else if (c == u'\n') {
            flush();
            m_restartLine = false;
            cursor.insertText(QStringLiteral("\n"));
        } else {
            pending += c;
        }
    }
    flush();
    ensureCursorVisible();
}

std::unique_ptr<EncoderConsole> OpenEncoderConsoleWindow(const std::string& title, bool minimized) {
    auto* window = new EncoderConsoleWindow(QString::fromStdString(title), minimized);
    return std::make_unique<ConsoleSink>(window);
}

}  // namespace quaddle
