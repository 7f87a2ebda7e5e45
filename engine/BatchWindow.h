#pragma once

#include <memory>
#include <string>

#include "EncoderProcess.h"

namespace quaddle {

// The answer to the delete-sources question.
enum class Answer { Yes, No, Cancel };

// The console of one encoder run: it shows the encoder's output live. When the run has ended it
// goes; a run that failed leaves the user its file, `failure` (why) and the last of its output.
class RunConsole : public OutputSink {
public:
    virtual void Finish(bool succeeded, const std::string& failure) = 0;
};

// What the batch needs of the window. It is called in the middle of a run (the look, the
// console), so it stays an interface that tests fake.
class BatchWindow {
public:
    virtual ~BatchWindow() = default;
    // "Cancel" in the menu, picture blinking.
    virtual void ShowBusyLook() = 0;
    // Blinking stopped, picture shown, "Drop Files Here", no "Cancel" in the menu.
    virtual void ShowIdleLook() = 0;
    // The Yes/No/Cancel question with a question icon, asked at a drop while sources are trashed.
    virtual Answer AskQuestion(const std::string& text, const std::string& caption) = 0;
    // The mark of "Delete Source Files" follows the option.
    virtual void ShowDeleteSourceMark(bool marked) = 0;
    // A box with an information icon and one OK button.
    virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
    // The plain message dialog: the application's title as caption, no icon, one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // The console of the run that converts `source`, titled `title`. Called before the encoder
    // starts; the window work it needs waits until the encoder runs.
    virtual std::unique_ptr<RunConsole> OpenEncoderConsole(const std::string& source,
                                                           const std::string& title,
                                                           bool minimized) = 0;
    // A file the batch did not convert, or whose source it could not trash, and why. The user
    // always learns of it; the batch goes on.
    virtual void ReportFileProblem(const std::string& path, const std::string& reason) = 0;
};

}  // namespace quaddle
