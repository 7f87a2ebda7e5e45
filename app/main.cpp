#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLocale>
#include <QSessionManager>
#include <QTranslator>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BuiltInPicture.h"
#include "FileDrop.h"
#include "FrmAboutBox.h"
#include "FrmMain.h"
#include "InstanceServer.h"
#include "Language.h"
#include "LinkOpener.h"
#include "QuitSignals.h"
#include "Translation.h"
#include "WindowActivation.h"

namespace {

// The program's command line. Its help lists only what the man page documents: Qt's own options
// (-display, -style...) are taken but not advertised, so no --help-all.
QCommandLineOption DescribeCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "main",
        "A small always-on-top window that converts the files dropped on it with lame:\n"
        "WAV files become MP3 files, MP3 files become WAV files."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("main", "Displays this help."));
    parser.addOption(help);
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QCoreApplication::translate("main",
                                    "Files to convert, as one drop on the window. When Quaddle "
                                    "already runs, they are handed to its window."),
        QStringLiteral("[FILE...]"));
    return help;
}

// Whether the arguments ask for help or the version, which are answered without a display.
bool AsksForHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            return false;
        }
        if (word == "-h" || word == "--help" || word == "-v" || word == "--version") {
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

// The X display the window is to go to: a "-display NAME" of the command line, as the X
// platform takes it, else DISPLAY.
QByteArray DisplayOfCommandLine(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-display" || word == "--display") {
            return QByteArray(argv[i + 1]);
        }
    }
    return qgetenv("DISPLAY");
}

// The window places itself, stays above others and moves itself: things a Wayland client may
// not do, so it always runs on X (through XWayland under Wayland), whatever platform the
// environment or a "-platform NAME" asks for.
void AskForX(int argc, char** argv) {
    static char xcb[] = "xcb";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string word = argv[i];
        if ((word == "-platform" || word == "--platform") &&
            std::strncmp(argv[i + 1], "xcb", 3) != 0) {
            argv[i + 1] = xcb;
        }
    }
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("xcb")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

// Whether the X display can be reached. Without one the window cannot exist; Qt would abort.
bool CanReachXDisplay(const QByteArray& display) {
    xcb_connection_t* connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

// Hands `files` to the drop window already running on this display, or makes this copy the one
// that serves it. Without files, the running window is asked to come up instead, with the
// message `raise` makes. False once a running copy has taken the message; true when this copy is
// to show its window, also when neither could be done within the time allowed (the window then
// goes without the hand-over: the files are not lost).
bool ServeOrHandOver(quaddle::TInstanceServer& server, const QString& socket,
                     const QList<QByteArray>& files, const std::function<QByteArray()>& raise) {
    using quaddle::TInstanceServer;
    if (socket.isEmpty()) {
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(TInstanceServer::kHandOverMs);
    QByteArray message = files.isEmpty() ? QByteArray() : TInstanceServer::EncodeDrop(files);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Made only once a copy runs: it asks the X server for the time.
        if (message.isEmpty() && TInstanceServer::IsServed(socket)) {
            message = raise();
        }
        if (!message.isEmpty()) {
            const TInstanceServer::Delivery delivery = TInstanceServer::Deliver(
                socket, message, static_cast<int>(std::max<long long>(left, 0)));
            if (delivery == TInstanceServer::Delivery::Taken) {
                return false;
            }
            // A copy older than the request to raise its window refuses it and runs on; a start
            // without files has nothing more to ask of it.
            if (delivery == TInstanceServer::Delivery::Refused && files.isEmpty() &&
                TInstanceServer::IsServed(socket)) {
                return false;
            }
        }
        if (server.Listen(socket)) {
            return true;
        }
        // Nobody took them, and another copy serves: it is between two sockets (it listens again
        // soon) or busy, and is asked again. A place nobody holds that cannot be listened at
        // leaves this copy a window of its own, without the hand-over.
        if ((!TInstanceServer::IsServed(socket) && !server.Listen(socket)) ||
            Clock::now() >= deadline) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Quaddle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUADDLE_VERSION));
    // The program's own texts follow the desktop's language; English needs no translation.
    const std::unique_ptr<QTranslator> translation =
        quaddle::LoadTranslation(quaddle::ChosenLanguage(QLocale::system().uiLanguages()));
    const auto installTranslation = [&translation] {
        if (translation) {
            QCoreApplication::installTranslator(translation.get());
        }
    };
    if (AsksForHelpOrVersion(argc, argv)) {
        const QCoreApplication withoutDisplay(argc, argv);
        installTranslation();
        QCommandLineParser parser;
        const QCommandLineOption help = DescribeCommandLine(parser);
        parser.process(withoutDisplay);  // prints the version, or an unknown option, and ends
        if (parser.isSet(help)) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
    }

    const QByteArray display = DisplayOfCommandLine(argc, argv);
    // Before Qt takes it out of the environment.
    const QByteArray startupId = quaddle::TakeStartupIdOfEnvironment();
    const bool platformWasSet = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray platformAsked = qgetenv("QT_QPA_PLATFORM");
    AskForX(argc, argv);
    if (!CanReachXDisplay(display)) {
        // Said before there is an application to install the translation in.
        static const char* const kNoDisplay = QT_TRANSLATE_NOOP(
            "main",
            "quaddle: cannot reach an X display (DISPLAY is \"%1\"); Quaddle needs X11, or "
            "XWayland in a Wayland session.");
        QString text = translation ? translation->translate("main", kNoDisplay) : QString();
        if (text.isEmpty()) {
            text = QString::fromUtf8(kNoDisplay);
        }
        // The display's name as given, byte for byte.
        std::fprintf(stderr, "%s\n", quaddle::Filled(text, {display.toStdString()}).c_str());
        return 1;
    }
    // Takes Qt's own options (-platform, -display, -session...) out of argv.
    QApplication app(argc, argv);
    installTranslation();
    // What the window starts (a link's browser) runs on the platform the user asked for.
    if (platformWasSet) {
        qputenv("QT_QPA_PLATFORM", platformAsked);
    } else {
        qunsetenv("QT_QPA_PLATFORM");
    }
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    parser.process(app);  // an unknown option ends the program with a message
    const QList<QByteArray> files = FilesOfCommandLine(argc, argv);

    // One drop window per user and display: a running Quaddle takes the files, or comes up when
    // there are none, and this one ends.
    QString problem;
    const QString socket = quaddle::TInstanceServer::DefaultSocketPath(display, &problem);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
    }
    const auto raise = [&] {
        // The launcher's time of the start, else the X server's now: the start is the user's
        // own doing, and the window manager lets the window take the focus as of then.
        quint32 time = quaddle::TimeOfStartupId(startupId);
        if (time == 0) {
            time = quaddle::XServerTime(display);
        }
        return quaddle::TInstanceServer::EncodeRaise(time, startupId);
    };
    quaddle::TInstanceServer server;
    if (!ServeOrHandOver(server, socket, files, raise)) {
        return 0;
    }

    QApplication::setDesktopFileName(QStringLiteral("org.example.Quaddle"));
    QApplication::setWindowIcon(QIcon(quaddle::BuiltInPicture()));
    // The failures window may stay open; closing the drop window still ends Quaddle.
    QApplication::setQuitOnLastWindowClosed(false);

    // Logout, shutdown or kill end the program keeping its options, and never wait on a box.
    quaddle::TQuitSignals quitSignals;
    quaddle::TfrmMain frmMain;
    QObject::connect(&quitSignals, &quaddle::TQuitSignals::Received, &frmMain,
                     &quaddle::TfrmMain::EndUnattended);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frmMain,
                     &quaddle::TfrmMain::SaveOptionsNow);
    // Once the end has begun, a later "quaddle FILE" starts a window of its own.
    QObject::connect(&frmMain, &quaddle::TfrmMain::Ending, &server,
                     &quaddle::TInstanceServer::Close);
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
    // A later start without files brings the window up.
    QObject::connect(&server, &quaddle::TInstanceServer::RaiseRequested, &frmMain,
                     &quaddle::TfrmMain::RaiseAndActivate);
    frmMain.HandOver(files);

    const int loop = QApplication::exec();
    return loop != 0 ? loop : frmMain.ExitStatus();
}
