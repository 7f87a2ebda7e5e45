#include <QApplication>
#include <QIcon>

#include "AboutBox.h"
#include "EncoderConsole.h"
#include "MainWindow.h"
#include "PictureLoader.h"

int main(int argc, char** argv) {
    // The window places itself, stays above others and moves itself: things a Wayland client may
    // not do, so under Wayland it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quaddle"));
    QApplication::setDesktopFileName(QStringLiteral("quaddle"));
    QApplication::setWindowIcon(QIcon(quaddle::BuiltInPicture()));
    // Console windows of failed runs may stay open; closing the drop window still ends Quaddle.
    QApplication::setQuitOnLastWindowClosed(false);

    quaddle::TfrmMain frmMain;
    frmMain.show();
    // A child of the drop window, so that it stays above it.
    quaddle::TfrmAboutBox frmAboutBox(&frmMain);
    frmMain.SetAboutBox(&frmAboutBox);

    const int result = QApplication::exec();
    // Consoles of failed runs that are still open go with the program.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<quaddle::EncoderConsoleWindow*>(window)) {
            delete window;
        }
    }
    return result;
}
