#pragma once

#include <string>
#include <vector>

#include "BatchTexts.h"
#include "BatchWindow.h"
#include "EncoderServices.h"
#include "Options.h"
#include "PathRules.h"

namespace quaddle {

// Turns each drop into encoder runs, one file after the other in drop order. A drop during a run
// is handled at once, nested in the wait for the encoder, and replaces the drop list.
class TBatch {
public:
    TBatch(TOptions& options, BatchWindow& window, EncoderServices& services);

    // The drop handler: the drop list is replaced, then the batch of the first path's kind runs.
    // Returns when that batch has ended. Errors that end a batch propagate as quaddle::Error.
    void fdFilesDrop(std::vector<std::string> files);

    const std::vector<std::string>& Files() const { return m_files; }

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

    TOptions& m_options;
    BatchWindow& m_window;
    EncoderServices& m_services;
    std::vector<std::string> m_files;
    unsigned m_dropSerial = 0;
    // The sources and outputs of the runs still going: an outer batch's run waits while a
    // nested drop's batch runs.
    std::vector<std::string> m_inUse;
};

}  // namespace quaddle
