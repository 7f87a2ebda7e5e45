#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "Options.h"
#include "PathRules.h"

namespace quaddle {

enum class Answer { Yes, No, Cancel };

// The console of one encoder run: it shows the encoder's output live. When the run has ended it
// goes; a run that failed leaves the user its file, `failure` (why) and the last of its output.
class EncoderConsole : public OutputSink {
public:
    virtual void Finish(bool succeeded, const std::string& failure) = 0;
};

// What the batch needs of the window.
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
    virtual std::unique_ptr<EncoderConsole> OpenEncoderConsole(const std::string& source,
                                                               const std::string& title,
                                                               bool minimized) = 0;
    // A file the batch did not convert, or whose source it could not trash, and why. The user
    // always learns of it; the batch goes on.
    virtual void ReportFileProblem(const std::string& path, const std::string& reason) = 0;
};

// What the batch needs of the system: the encoder and the trash. The real one is ProcessServices.
class EncoderServices {
public:
    virtual ~EncoderServices() = default;
    virtual bool EncoderExists(const std::string& encoder) = 0;
    virtual RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink) = 0;
    // Moves what lies at the path to the desktop trash; false, with `error` saying why and
    // nothing moved, when it cannot.
    virtual bool RecycleFile(const std::string& path, std::string& error) = 0;
};

class ProcessServices : public EncoderServices {
public:
    bool EncoderExists(const std::string& encoder) override;
    RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink& sink) override;
    bool RecycleFile(const std::string& path, std::string& error) override;
};

// Turns each drop into encoder runs, one file after the other in drop order. A drop during a run
// is handled at once, nested in the wait for the encoder, and replaces the drop list.
class TBatch {
public:
    TBatch(TOptions& options, BatchWindow& window, EncoderServices& services);

    // The drop handler: the drop list is replaced, then the batch of the first path's kind runs.
    // Returns when that batch has ended. Errors that end a batch propagate as quaddle::Error.
    void fdFilesDrop(std::vector<std::string> files);

    const std::vector<std::string>& Files() const { return Files_; }

    // Shared by every batch, nested ones included.
    int FileIndex = 0;
    bool CancelRequested = false;

private:
    void Encode();
    void Decode();
    void Run(BatchKind kind);
    // Converts one file; false when the batch ends after it.
    bool ConvertOne(BatchKind kind, unsigned dropSerial);
    // Why the file must not be run, or empty. Clears the output path on the way: whatever lies
    // there goes to the trash first, and `note` tells the run's console so.
    std::string ReasonToSkip(BatchKind kind, const std::string& source, const std::string& output,
                             std::string& note);
    enum class RunEnd { Converted, Failed, Quitting };
    RunEnd RunEncoder(BatchKind kind, const std::string& source, const std::string& output,
                      const std::string& note);
    bool InUse(const std::string& path) const;

    TOptions& Options_;
    BatchWindow& Window_;
    EncoderServices& Services_;
    std::vector<std::string> Files_;
    unsigned DropSerial_ = 0;
    // The sources and outputs of the runs still going: an outer batch's run waits while a
    // nested drop's batch runs.
    std::vector<std::string> InUse_;
};

// The texts the batch shows.
namespace batch_text {
inline constexpr const char* kDeleteQuestion =
    "Do you want to turn off the\nDelete Source option before\nproceeding?";
inline constexpr const char* kDeleteCaption = "Warning - Source Files Will Be Deleted";
inline constexpr const char* kEncoderMissing =
    "LAME not found. Please use: \nOptions/LAME...\nto set the location of lame";
inline constexpr const char* kEncoderMissingCaption = "Encoder Not Available";
inline constexpr const char* kDecoderMissingCaption = "Decoder Not Available";
inline constexpr const char* kEncodingFailed = "Encoding failed!";
inline constexpr const char* kDecodingFailed = "Decoding failed!";
}  // namespace batch_text

}  // namespace quaddle
