#include <sys/prctl.h>

#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    // Processes that outlive their parent (an encoder left running when the program under test
    // ends) become our children, so that the tests can wait for them and end them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
