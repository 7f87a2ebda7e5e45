#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

#include "BatchTexts.h"
#include "BatchWindow.h"
#include "DroppedFolders.h"
#include "EncoderServices.h"
#include "Options.h"
#include "PathRules.h"

namespace quaddle {

// Turns each drop into encoder runs, one file after the other in drop order. A drop during a run
// is handled at once, nested in the wait for the encoder, and replaces the drop list. Every
// dropped file is accounted for: converted, skipped with its reason, or not converted with why.
class TBatch {
public:
    TBatch(TOptions& options, BatchWindow& window, EncoderServices& services);

    // The drop handler: the drop list is replaced, then the batch of the first path's kind runs.
    // Returns when that batch has ended. Errors that end a batch propagate as quaddle::Error.
    void fdFilesDrop(std::vector<std::string> files);

    // The program is ending: no file starts any more, whatever a drop asks.
    void Quit() { m_quitting = true; }

    const std::vector<std::string>& Files() const { return m_files; }

    // Shared by every batch, nested ones included.
    int FileIndex = 0;
    bool CancelRequested = false;

private:
    // The device and inode of the output file that a run's batch made for it: only that file is
    // ever verified, kept or removed.
    struct OwnOutput {
        dev_t device = 0;
        ino_t inode = 0;
    };
    // One drop's files and how far the batch has come with them.
    struct DropBatch {
        unsigned drop = 0;
        std::vector<DropEntry> entries;
        std::size_t next = 0;  // the entry in hand
        int files = 0;         // entries that are files
        int started = 0;       // files taken in hand so far
        std::string endReason;
        BatchSummary summary;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };
    enum class RunEnd { Converted, Failed, Skipped, NotStarted, Quitting };

    void Encode(DropBatch& batch);
    void Decode(DropBatch& batch);
    void Run(BatchKind kind, DropBatch& batch);
    // Takes the next entry in hand; false when the batch ends after it (`endReason` says why).
    bool ConvertOne(BatchKind kind, DropBatch& batch);
    // Why the file must not be run, or empty. Clears the output path on the way (whatever lies
    // there goes to the trash first) and makes the run's own output file.
    std::string ReasonToSkip(BatchKind kind, DropBatch& batch, const std::string& source,
                             const std::string& output, OwnOutput& own, std::string& note);
    RunEnd RunEncoder(BatchKind kind, DropBatch& batch, const std::string& source,
                      const std::string& output, const OwnOutput& own, const std::string& note);
    bool InUse(const std::string& path) const;

    void Account(DropBatch& batch, const std::string& path, FileEnd::How how,
                 const std::string& reason, std::vector<std::string> outputTail = {});
    // The entries not taken in hand, listed as not converted with `reason`.
    void AccountRest(DropBatch& batch, const std::string& reason);
    void AccountDropped(unsigned drop, const std::vector<std::string>& paths,
                        const std::string& reason);
    void EndBatch(DropBatch& batch);

    TOptions& m_options;
    BatchWindow& m_window;
    EncoderServices& m_services;
    std::vector<std::string> m_files;
    unsigned m_dropSerial = 0;
    bool m_quitting = false;
    // The sources and outputs of the runs still going: an outer batch's run waits while a
    // nested drop's batch runs.
    std::vector<std::string> m_inUse;
};

}  // namespace quaddle
