#include <gtest/gtest.h>

#include "BatchReport.h"

namespace quaddle {
namespace {

using namespace std::chrono_literals;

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
    testing::Values(SummaryCase{{1, 19, 1, 2, 3s},
                                "19 converted, 1 not converted, 2 earlier files "
                                "moved to the trash",
                                true},
                    SummaryCase{
                        {1, 3, 0, 1, 1s}, "3 converted, 1 earlier file moved to the trash", true},
                    SummaryCase{{1, 0, 2, 0, 0s}, "0 converted, 2 not converted", true},
                    // A short batch that went well was watched to its end.
                    SummaryCase{{1, 5, 0, 0, 9999ms}, "5 converted", false},
                    SummaryCase{{1, 20, 0, 0, 10s}, "20 converted", true}));

}  // namespace
}  // namespace quaddle
