#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include <memory>
#include <string>

#include "Batch.h"

namespace quaddle {

// The window of one encoder run: titled with the run, showing the encoder's output live.
class EncoderConsoleWindow : public QPlainTextEdit {
    Q_OBJECT

public:
    EncoderConsoleWindow(const QString& title, bool minimized);

    // Appends the encoder's output. A carriage return without a line feed starts the line again,
    // as in a terminal, so that progress lines overwrite each other.
    void AppendOutput(std::string_view text);

private:
    bool m_restartLine = false;
};

// Opens a console window for one run; a successful run closes it, a failed one leaves it open.
std::unique_ptr<EncoderConsole> OpenEncoderConsoleWindow(const std::string& title, bool minimized);

}  // namespace quaddle
