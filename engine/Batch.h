#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "BatchTexts.h"
#include "BatchWindow.h"
#include "DroppedFolders.h"
#include "EncoderServices.h"
#include "FileRun.h"
#include "Options.h"
#include "PathRules.h"
#include "WhyNot.h"

namespace quaddle {

// Turns each drop into encoder runs. A drop's files wait in a queue and start in drop order as
// the drop's runs end and free their slots (one at a time unless the options ask for more); the
// end of a run is noticed from the event loop, nothing waits for one. A drop during a batch
// starts its own batch at once, with slots of its own, and the interrupted one ends once its
// running files have ended. Every dropped file is accounted for: converted, skipped with its
// reason, or not converted with why.
class TBatch {
public:
    TBatch(TOptions& options, BatchWindow& window, EncoderServices& services);
    // Runs still going are left running.
    ~TBatch();
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

    // A drop: the drop list is replaced, the delete-sources question asked when the option is
    // on, then the batch of the first path's kind starts. Returns once the first runs have
    // started; the batch goes on from the event loop.
    void Drop(std::vector<std::string> paths);
    // Files handed over from outside the window (Open With, a second start): a drop that never
    // replaces a file unasked. When some of its files would replace files that exist, the user
    // is asked once, before anything runs: replace them, skip those files, or convert nothing.
    void HandOver(std::vector<std::string> paths);
    // Cancel: no batch going now starts another file; the running ones finish, their sources
    // kept. A later drop's batch is not cancelled.
    void Cancel();

    // The program is ending: no file starts any more, whatever a drop asks, and the running
    // encoders are left to finish their files on their own.
    void Quit();
    bool Quitting() const { return m_quitting; }
    // Whether a batch is going on or a drop's question is open.
    bool Busy() const { return !m_batches.empty() || m_asking > 0; }

    const std::vector<std::string>& Files() const { return m_files; }
    // The files finished since the last drop that got past its question.
    int FileIndex() const { return m_fileIndex; }
    // Whether Cancel was chosen since the last drop that got past its question.
    bool CancelRequested() const { return m_cancelRequested; }

private:
    struct DropBatch;
    // A file's run and the batch it belongs to.
    struct Job {
        DropBatch* batch = nullptr;
        std::unique_ptr<TFileRun> run;
    };
    // One drop's files and how far the batch has come with them.
    struct DropBatch {
        unsigned drop = 0;
        BatchKind kind = BatchKind::None;
        std::vector<DropEntry> entries;
        std::size_t next = 0;    // the next entry to take in hand
        int files = 0;           // entries that are files
        int started = 0;         // files taken in hand so far
        int running = 0;         // of them, runs still going
        bool closing = false;    // no file starts any more; `endReason` says why
        bool cancelled = false;  // Cancel was chosen while it went
        // Whether what lies at an output path may go to the trash to make room; if not, the
        // reason's text (batch_text), or null for the plain one.
        bool mayReplace = true;
        const char* notReplaced = nullptr;
        // For a decode: every file of the drop (device and inode, and where it is a link, its
        // target's too), which no decode may take the place of.
        std::set<std::pair<dev_t, ino_t>> dropFiles;
        std::string endReason;
        BatchSummary summary;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };
    enum class Step { Started, Done, Wait };

    void DropFrom(std::vector<std::string> paths, bool handOver);
    // Whether the file at `path` is one of the batch's own dropped files.
    static bool DropHolds(const DropBatch& batch, const std::string& path);
    // The files of the batch whose output path holds a file that running them would replace.
    int WouldReplace(const DropBatch& batch) const;

    // Takes every step that can be taken now: finishes the runs that have ended, starts files
    // as slots free up, ends the batches that are done. Never waits; called again when a run
    // ends, and re-entered calls only ask it to go round once more.
    void Pump();
    bool FinishEndedJob();
    bool StartFiles();
    bool EndDoneBatches();
    // Takes the batch's next entry in hand: runs it, skips it, or waits while its output is
    // claimed by one of the batch's own runs.
    Step StartNext(DropBatch& batch);
    void Finish(Job& job);
    // Why the file must not be run, or empty; `replacing`: also when what lies at its output
    // path may not be replaced. Only looks: claiming the output is the run's own step.
    WhyNot ReasonToSkip(const DropBatch& batch, const std::string& source,
                        const std::string& output, bool replacing) const;
    // Whether a run still going reads or writes `path`; `batch` is set to its batch.
    bool InUse(const std::string& path, const DropBatch** batch = nullptr) const;
    // Whether the batch may start another run now.
    bool SlotFree(const DropBatch& batch) const;
    void Close(DropBatch& batch, const std::string& reason);

    // `output`: the result of a file converted.
    void Account(DropBatch& batch, const std::string& path, FileEnd::How how,
                 const std::string& reason, std::vector<std::string> outputTail = {},
                 std::string output = {});
    // The entries not taken in hand, listed as not converted with `reason`.
    void AccountRest(DropBatch& batch, const std::string& reason);
    // A drop that converts nothing: each of its paths listed with `reason`, and its end told.
    void EndUnconverted(unsigned drop, const std::vector<std::string>& paths,
                        const std::string& reason, bool userEnded);

    TOptions& m_options;
    BatchWindow& m_window;
    EncoderServices& m_services;
    std::vector<std::string> m_files;
    unsigned m_dropSerial = 0;
    int m_fileIndex = 0;
    bool m_cancelRequested = false;
    bool m_quitting = false;
    int m_asking = 0;                // drop questions open
    std::list<DropBatch> m_batches;  // oldest first
    std::list<Job> m_jobs;           // runs going on, in the order they started
    bool m_pumping = false;
    bool m_pumpAgain = false;
    bool m_held = false;  // waiting for a modal dialog to close
};

}  // namespace quaddle
