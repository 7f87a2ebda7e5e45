#include <gtest/gtest.h>
#include <QCoreApplication>

// Engine tests that run the encoder need an event loop, but never a display.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
