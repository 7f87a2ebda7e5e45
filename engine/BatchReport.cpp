#include "BatchReport.h"

namespace quaddle {

namespace {

// A batch shorter than this was watched to its end.
constexpr std::chrono::seconds kLongBatch{10};

}  // namespace

std::string SummaryText(const BatchSummary& summary) {
    std::string text = std::to_string(summary.converted) + " converted";
    if (summary.notConverted > 0) {
        text += ", " + std::to_string(summary.notConverted) + " not converted";
    }
    if (summary.earlierFilesTrashed > 0) {
        text += ", " + std::to_string(summary.earlierFilesTrashed) +
                (summary.earlierFilesTrashed == 1 ? " earlier file" : " earlier files") +
                " moved to the trash";
    }
    return text;
}

bool WorthANotification(const BatchSummary& summary) {
    return !summary.userEnded && (summary.took >= kLongBatch || summary.notConverted > 0 ||
                                  summary.earlierFilesTrashed > 0);
}

}  // namespace quaddle
