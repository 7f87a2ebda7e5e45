#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>

// Engine tests that run the encoder need an event loop, but never a display. The process gets a
// home of its own, since the desktop's trash library reads it once per process: trash tests never
// touch the real user's trash.
int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    ::unsetenv("XDG_DATA_HOME");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
