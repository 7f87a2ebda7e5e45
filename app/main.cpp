#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QSessionManager>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BuiltInPicture.h"
#include "FileDrop.h"
#include "FrmAboutBox.h"
#include "FrmMain.h"
#include "InstanceServer.h"
#include "LinkOpener.h"
#include "QuitSignals.h"

namespace {

void DescribeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "A small always-on-top window that converts the files dropped on it with lame:\n"
        "WAV files become MP3 files, MP3 files become WAV files."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Files to convert, as one drop on the window. When Quaddle already runs, "
                       "they are handed to its window."),
        QStringLiteral("[FILE...]"));
}

// Whether the arguments ask for help or the version, which are answered without a display.
bool AsksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            return false;
        }
        if (word == "-h" || word == "--help" || word == "-?" || word == "--help-all" ||
            word == "-v" || word == "--version") {
            return true;
        }
    }
    return false;
}

// The files named on the command line, as the bytes the shell gave (a name need not be UTF-8),
// made absolute so that a running window, in a folder of its own, finds them.
QList<QByteArray> FilesOfCommandLine(int argc, char** argv) {
    QList<QByteArray> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        QByteArray word(argv[i]);
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word.startsWith('-') && word != "-") {
            continue;  // an option, checked by the parser
        }
        if (!word.startsWith('/')) {
            char* here = ::getcwd(nullptr, 0);
            if (here != nullptr) {
                word.prepend(QByteArray(here) + '/');
                std::free(here);
            }
        }
        files.append(word);
    }
    return files;
}

// Whether an X display can be reached. Without one the window cannot exist; Qt would abort.
bool CanReachXDisplay() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Quaddle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUADDLE_VERSION));
    if (AsksForHelpOrVersion(argc, argv)) {
        const QCoreApplication withoutDisplay(argc, argv);
        QCommandLineParser parser;
        DescribeCommandLine(parser);
        parser.process(withoutDisplay);  // prints the help or the version and ends the program
    }

    // The window places itself, stays above others and moves itself: things a Wayland client may
    // not do, so under Wayland it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !CanReachXDisplay()) {
        std::fprintf(stderr,
                     "quaddle: cannot reach an X display (DISPLAY is \"%s\"); Quaddle needs X11, "
                     "or XWayland in a Wayland session.\n",
                     qEnvironmentVariable("DISPLAY").toLocal8Bit().constData());
        return 1;
    }
    // Takes Qt's own options (-platform, -session...) out of argv.
    QApplication app(argc, argv);
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    parser.process(app);  // an unknown option ends the program with a message
    const QList<QByteArray> files = FilesOfCommandLine(argc, argv);

    // One drop window per session: a running Quaddle takes the files, and this one ends.
    const QString socket = quaddle::TInstanceServer::DefaultSocketPath();
    quaddle::TInstanceServer server;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (quaddle::TInstanceServer::HandOver(socket, files)) {
            return 0;
        }
        if (server.Listen(socket)) {
            break;
        }
    }

    QApplication::setDesktopFileName(QStringLiteral("org.example.Quaddle"));
    QApplication::setWindowIcon(QIcon(quaddle::BuiltInPicture()));
    // The failures window may stay open; closing the drop window still ends Quaddle.
    QApplication::setQuitOnLastWindowClosed(false);

    // Logout, shutdown or kill end the program as Exit does, keeping its options.
    quaddle::TQuitSignals quitSignals;
    quaddle::TfrmMain frmMain;
    QObject::connect(&quitSignals, &quaddle::TQuitSignals::Received, &frmMain,
                     &quaddle::TfrmMain::EndProgram);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frmMain,
                     &quaddle::TfrmMain::SaveOptionsNow);
    frmMain.show();
    // The About box's links, and a word to the user when no program can open one.
    const quaddle::TLinkOpener links;
    // A child of the drop window, so that it stays above it.
    quaddle::TfrmAboutBox frmAboutBox(&frmMain);
    frmMain.SetAboutBox(&frmAboutBox);

    // Files named on this command line or a later one run as one drop each, once the window is
    // idle.
    QObject::connect(&server, &quaddle::TInstanceServer::FilesReceived, &frmMain,
                     &quaddle::TfrmMain::HandOver);
    frmMain.HandOver(files);

    return QApplication::exec();
}
