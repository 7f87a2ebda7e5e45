#pragma once

// The program under test in a sandbox of its own: a private X session, a fresh HOME, a copy of the
// executable in a temporary folder (so that its "Quaddle.ini" beside it is the test's own), audio
// files made for the test, an encoder wrapper that logs each run, and the record of the window's
// look that the program writes when QUADDLE_TEST_STATE_FILE is set.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Process.h"
#include "TraceLines.h"
#include "XSession.h"

namespace e2e {

// Where the program's window appears with no settings file.
inline const QRect kDefaultGeometry(193, 109, 119, 119);

// A line, or the beginning of one, of the program's trace.
inline QString Traced(std::string_view line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// A small file's whole text, empty when it cannot be read; a file written whole, or false.
inline QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool nonEmptyFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest();
    void TearDown() override;

    // Folders of this test.
    QString home() const { return root_.filePath(QStringLiteral("home")); }
    QString work() const { return root_.filePath(QStringLiteral("work")); }  // audio files
    QString workFile(const QString& name) const { return work() + QLatin1Char('/') + name; }
    QString trashFiles() const { return home() + QStringLiteral("/.local/share/Trash/files"); }

    // The program's settings file: beside the copied executable once writeIni() has put one
    // there, otherwise in the user's configuration folder.
    QString iniPath() const;
    void writeIni(const QStringList& optionLines);  // beside the executable: [Options] and lines
    std::optional<QString> iniValue(const QString& key) const;

    // Audio made for the test, in work(): a stereo sine tone of `seconds`.
    QString makeWav(const QString& name, double seconds = 2);
    QString makeMp3(const QString& name, double seconds = 2);
    // A small file system of its own at `dir` (made when missing), unmounted at the test's end;
    // false when this machine refuses the mount (not root).
    bool mountSmallDisk(const QString& dir, const QString& size);
    // Length of an audio file in seconds (soxi), MP3s decoded with lame first; -1 if unreadable.
    double audioSeconds(const QString& path);

    // The encoder is the tests' logging_encoder (see LoggingEncoder.cpp), written into the
    // settings file as Encoder, followed by `moreOptionLines`. It logs each run and runs the real
    // lame once the gate is open. A closed gate holds every run at its start, so that a test can
    // act while a run is in progress, whatever the speed of the machine.
    enum class Gate { Open, Closed };
    void useLoggingEncoder(Gate gate, const QStringList& moreOptionLines = {});
    void openGate();
    bool waitForStart(const QString& name, Millis timeout = 60s) const;
    QStringList encoderLog() const;
    // Input names of the runs started so far, in order, and of those that ended with status 0.
    QStringList startedRuns() const;
    QStringList succeededRuns() const;
    bool waitForRuns(const QStringList& succeeded, Millis timeout = 120s) const;

    // Starts the program with `arguments` and waits for its window; empty when it did not appear.
    std::optional<Window> startProgram(const QStringList& arguments = {});
    // Runs another copy of the program, in the same session as the first, to its end.
    ToolResult runProgramAgain(const QStringList& arguments, Millis timeout = 60s);
    // The environment the program runs in, with the variables set by setProgramVariable.
    QProcessEnvironment programEnvironment() const;
    void setProgramVariable(const QString& name, const QString& value);
    ChildProcess* program() { return program_.get(); }
    bool waitForProgramExit(Millis timeout = 60s);

    // What the program records when QUADDLE_TEST_STATE_FILE is set, line by line, and of it the
    // changes of the window's look: "busy", "idle", "blink hidden", "blink shown".
    QStringList traceLines() const;
    QStringList lookChanges() const;
    QString lastLook() const;  // empty before the first change
    bool waitForLook(const QString& change, int count = 1, Millis timeout = 60s) const;

    // Drags `files` (full paths, in this order) from a drag source at `sourceAt` onto `target`;
    // true once the target has taken the list.
    bool dropFiles(const QStringList& files, const Window& target, QPoint sourceAt = {640, 480});

    // A right click on the window; true once its popup menu is open.
    bool openMenu(const Window& window);
    // True once no menu of the program's is open any more.
    bool waitForMenuClosed(const Window& window);

    XSession x_;

private:
    QString gatePath() const;

    QTemporaryDir root_;
    QStringList mounted_;
    std::unique_ptr<ChildProcess> program_;
    QProcessEnvironment programVariables_;
    std::vector<std::unique_ptr<ChildProcess>> helpers_;
};

}  // namespace e2e
