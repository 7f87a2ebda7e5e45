#include <sys/prctl.h>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "Process.h"

namespace {

// The last line of defence: whatever a test left running ends with the test program, so that no
// run of the tests leaves processes behind for the next.
class EndStrayProcesses : public ::testing::Environment {
public:
    void TearDown() override { e2e::reapStrayChildren(); }
};

}  // namespace

int main(int argc, char** argv) {
    // Processes that outlive their parent (an encoder left running when the program under test
    // ends, a daemon that left its process group) become our children, so that the tests can wait
    // for them and end them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EndStrayProcesses);
    return RUN_ALL_TESTS();
}
