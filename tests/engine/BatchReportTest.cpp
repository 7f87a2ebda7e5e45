#include <gtest/gtest.h>

#include "BatchReport.h"

namespace quaddle {
namespace {

using namespace std::chrono_literals;

BatchSummary Summary(int converted, int notConverted, int trashed, std::chrono::milliseconds took,
                     bool userEnded = false) {
    BatchSummary summary;
    summary.converted = converted;
    summary.notConverted = notConverted;
    summary.earlierFilesTrashed = trashed;
    summary.took = took;
    summary.userEnded = userEnded;
    return summary;
}

struct SummaryCase {
    BatchSummary summary;
    const char* text;
    bool notify;
};

class BatchSummaryTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(BatchSummaryTest, SaysWhatTheBatchCameToAndWhenItIsWorthANotification) {
    EXPECT_EQ(SummaryText(GetParam().summary), GetParam().text);
    EXPECT_EQ(WorthANotification(GetParam().summary), GetParam().notify);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchSummaryTest,
    testing::Values(
        SummaryCase{Summary(19, 1, 2, 3s),
                    "19 converted, 1 not converted, 2 earlier files moved to the trash", true},
        SummaryCase{Summary(3, 0, 1, 1s), "3 converted, 1 earlier file moved to the trash", true},
        SummaryCase{Summary(0, 2, 0, 0s), "0 converted, 2 not converted", true},
        // A short batch that went well was watched to its end.
        SummaryCase{Summary(5, 0, 0, 9999ms), "5 converted", false},
        SummaryCase{Summary(20, 0, 0, 10s), "20 converted", true},
        // The user ended it: Cancel at the question, or the program closed.
        SummaryCase{Summary(0, 4, 0, 30s, true), "0 converted, 4 not converted", false}));

}  // namespace
}  // namespace quaddle
