#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BatchReport.h"
#include "EncoderProcess.h"

namespace quaddle {

// The answer to the delete-sources question.
enum class Answer { Yes, No, Cancel };
// The answer to the question a hand-over asks before it would replace files that exist.
enum class ReplaceAnswer { Replace, SkipThose, Cancel };

// The console of one encoder run: it shows the encoder's output live, and goes when the run has
// ended (the window is reused by the next run).
class RunConsole : public OutputSink {
public:
    // The last lines of the output, as text, for the entry of a run that failed.
    virtual std::vector<std::string> LastLines(int count) const = 0;
    virtual void Finish() = 0;
};

// What the batch needs of the window. It is called in the middle of a run (the look, the
// console), so it stays an interface that tests fake.
class BatchWindow {
public:
    virtual ~BatchWindow() = default;
    // "Cancel" in the menu, picture blinking; `number` of `count` files of the batch is `source`.
    virtual void ShowBusyLook(const std::string& source, int number, int count) = 0;
    // Blinking stopped, picture shown, "Drop Files Here", no "Cancel" in the menu.
    virtual void ShowIdleLook() = 0;
    // The Yes/No/Cancel question with a question icon, asked at a drop while sources are trashed.
    virtual Answer AskQuestion(const std::string& text, const std::string& caption) = 0;
    // Replace, Skip Those or Cancel, asked once for a hand-over whose files would replace files
    // that exist. Where nobody can answer, Skip Those.
    virtual ReplaceAnswer AskReplace(const std::string& text, const std::string& caption) = 0;
    // The mark of "Delete Source Files" follows the option.
    virtual void ShowDeleteSourceMark(bool marked) = 0;
    // A box with an information icon and one OK button.
    virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
    // The plain message dialog: the application's title as caption, no icon, one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A drop's files are about to be converted or accounted for, in the order they are taken.
    virtual void DropStarted(unsigned drop, const std::vector<std::string>& files) = 0;
    // The console of the run that converts `source`, titled `title`. Called before the encoder
    // starts; the window work it needs waits until the encoder runs.
    virtual std::unique_ptr<RunConsole> OpenEncoderConsole(const std::string& source,
                                                           const std::string& title,
                                                           bool minimized) = 0;
    // How a dropped file ended; the user learns of each one that was not converted.
    virtual void FileEnded(const FileEnd& end) = 0;
    // Something the user should know of a converted file (its source could not be trashed).
    virtual void ReportFileProblem(const std::string& path, const std::string& reason) = 0;
    // A note that is no failure: an earlier file at an output path went to the trash.
    virtual void ReportNote(const std::string& path, const std::string& note) = 0;
    // A drop's batch has ended, however it ended: once per drop.
    virtual void BatchEnded(const BatchSummary& summary) = 0;
    // An error ended a batch; the application's error report shows its message.
    virtual void ShowErrorReport(const std::string& text) = 0;
    // Whether a modal dialog is open. The batch then takes no further step until it has
    // closed, as if its runs were waited for inside the dialog; `resume` is called once the last
    // one has closed.
    virtual bool HoldForModalDialog(std::function<void()> resume) = 0;
};

}  // namespace quaddle
