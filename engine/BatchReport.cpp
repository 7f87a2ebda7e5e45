#include "BatchReport.h"

#include <QCoreApplication>

#include "Translation.h"

namespace quaddle {

namespace {

// A batch shorter than this was watched to its end.
constexpr std::chrono::seconds kLongBatch{10};

}  // namespace

std::string SummaryText(const BatchSummary& summary) {
    // Each part is a phrase of its own, so that each language chooses its plural forms.
    std::string text = Filled(
        QCoreApplication::translate("BatchReport", "%n converted", nullptr, summary.converted));
    if (summary.notConverted > 0) {
        text += Filled(QCoreApplication::translate("BatchReport", ", %n not converted", nullptr,
                                                   summary.notConverted));
    }
    if (summary.earlierFilesTrashed > 0) {
        // English, read without a translation, has a source text for each of its two forms.
        const int count = summary.earlierFilesTrashed;
        text += Filled(
            count == 1
                ? QCoreApplication::translate("BatchReport", ", %n earlier file moved to the trash",
                                              nullptr, count)
                : QCoreApplication::translate(
                      "BatchReport", ", %n earlier files moved to the trash", nullptr, count));
    }
    return text;
}

bool WorthANotification(const BatchSummary& summary) {
    return !summary.userEnded && (summary.took >= kLongBatch || summary.notConverted > 0 ||
                                  summary.earlierFilesTrashed > 0);
}

}  // namespace quaddle
