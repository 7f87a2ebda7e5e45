#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quaddle {

// How a dropped file ended. Every file of a drop ends exactly once: converted, skipped before its
// run with the reason, or not converted with why (its run failed, or its batch ended first).
struct FileEnd {
    enum class How { Converted, Skipped, NotConverted };
    unsigned drop = 0;  // the drop it came with, counted from 1
    std::string path;
    How how = How::Converted;
    std::string reason;                   // empty when converted; a sentence without full stop
    std::vector<std::string> outputTail;  // the last lines of a failed run's output
    std::string output;                   // the result, when converted
};

// What a batch came to, once it has ended.
struct BatchSummary {
    unsigned drop = 0;
    int converted = 0;
    int notConverted = 0;  // skipped ones included
    int earlierFilesTrashed = 0;
    std::chrono::milliseconds took{0};
    bool userEnded = false;  // the user declined the drop or ended the program
    std::string error;       // the message of an error that ended the batch
};

// "19 converted, 1 not converted, 2 earlier files moved to the trash": parts that are zero are
// left out, but for the converted ones.
std::string SummaryText(const BatchSummary& summary);

// Whether a batch is worth a word to a user who may have gone elsewhere meanwhile: it took a
// while, or it left a file unconverted, or it moved an earlier file to the trash; not when the
// user ended it.
bool WorthANotification(const BatchSummary& summary);

}  // namespace quaddle
