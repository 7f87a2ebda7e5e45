/*
 * Implements a gtest fixture that runs the program under test in a temporary tree with home, work
 * and bin folders, using a copy of the executable in bin. The helpers write and read the settings
 * file, make audio with external tools through runTool(), and parse two logs: the encoder log
 * (start and end lines) and the trace file named by QUADDLE_TEST_STATE_FILE. Each wait polls those
 * files through waitUntil(). The program and the helper processes live in program_ and helpers_,
 * and mounted_ records tmpfs mounts. TearDown() ends the processes, reaps strays, then unmounts.
 */
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace e2e {

namespace {

// File name of the executable's copy in root_/bin.
const QString kProgramName = QStringLiteral("quaddle");

// An unreadable or missing file gives empty text, so the parsers below just find no lines.
QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

// Truncates. False when the file cannot be opened or the write returns -1.
bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

QStringList lines(const QString& text) {
    // Blank lines and the piece after the final newline are dropped: "a\n\nb\n" gives ["a", "b"].
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

ProgramTest::ProgramTest() {
    // Throwing from the constructor makes gtest fail the test before its body runs.
    if (!root_.isValid() || !QDir().mkpath(home()) || !QDir().mkpath(work()) ||
        !QDir().mkpath(root_.filePath(QStringLiteral("bin")))) {
        throw std::runtime_error("cannot make the test's folders");
    }
    const QString copy = root_.filePath(QStringLiteral("bin/") + kProgramName);
    if (!QFile::copy(QStringLiteral(QUADDLE_EXECUTABLE), copy) ||
        !QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner)) {
        throw std::runtime_error("cannot copy the program");
    }
}

void ProgramTest::TearDown() {
    // The program and the helpers first, then whatever they left running (an encoder the program
    // left behind is re-parented to the test process), all before the X server goes.
    helpers_.clear();
    program_.reset();
    reapStrayChildren();
    for (const QString& dir : mounted_) {
        // Unmounting comes after the reaping, so no process of the test still uses files there.
        // Failures are not checked.
        runTool(QStringLiteral("umount"), {dir}, x_.clientEnvironment(home()));
    }
}

bool ProgramTest::mountSmallDisk(const QString& dir, const QString& size) {
    QDir().mkpath(dir);
    const ToolResult r =
        runTool(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir},
                x_.clientEnvironment(home()));
    if (r.ok()) {
        // Only successful mounts are recorded, so TearDown() unmounts nothing else.
        mounted_.append(dir);
    }
    return r.ok();
}

QString ProgramTest::iniPath() const {
    // A settings file beside the program is its own; otherwise the user's configuration folder.
    const QString beside = root_.filePath(QStringLiteral("bin/Quaddle.ini"));
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    // XDG_CONFIG_HOME from the client environment, else home()/.config.
    const QString config = x_.clientEnvironment(home()).value(QStringLiteral("XDG_CONFIG_HOME"),
                                                              home() + QStringLiteral("/.config"));
    return config + QStringLiteral("/Quaddle/Quaddle.ini");
}

void ProgramTest::writeIni(const QStringList& optionLines) {
    // ASSERT_TRUE in a void function records a fatal failure and returns. {"A=1", "B=2"} is
    // written as "[Options]\nA=1\nB=2\n".
    ASSERT_TRUE(writeText(
        root_.filePath(QStringLiteral("bin/Quaddle.ini")),
        QStringLiteral("[Options]\n") + optionLines.join(QLatin1Char('\n')) + QLatin1Char('\n')));
}

// Section names and keys are compared without case, and the first match wins. Keys outside
// [Options] are ignored, and eq > 0 skips lines that start with '='. The line is trimmed, but the
// value after '=' is not: "  Encoder = /x " gives " /x".
std::optional<QString> ProgramTest::iniValue(const QString& key) const {
    bool inOptions = false;
    for (const QString& line : lines(readText(iniPath()))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            inOptions = t.compare(QStringLiteral("[Options]"), Qt::CaseInsensitive) == 0;
        } else if (inOptions) {
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
                return t.mid(eq + 1);
            }
        }
    }
    return std::nullopt;
}

QString ProgramTest::makeWav(const QString& name, double seconds) {
    const QString path = workFile(name);
    // No input file: sox synthesises a 440Hz sine of `seconds` as 16-bit, stereo, 44100Hz WAV.
    // EXPECT_TRUE does not stop the test, so the path is returned either way.
    const ToolResult r = runTool(
        QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
         QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-t"),
         QStringLiteral("wav"), path, QStringLiteral("synth"), QString::number(seconds),
         QStringLiteral("sine"), QStringLiteral("440")},
        x_.clientEnvironment(home()), 120s);
    EXPECT_TRUE(r.ok()) << "sox: " << r.describe().toStdString();
    return path;
}

QString ProgramTest::makeMp3(const QString& name, double seconds) {
    // The intermediate WAV is "<name>.source.wav" in work(), and it is removed once lame has
    // encoded it.
    const QString wav = makeWav(name + QStringLiteral(".source.wav"), seconds);
    const QString path = workFile(name);
    const ToolResult r = runTool(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, path},
                                 x_.clientEnvironment(home()), 120s);
    EXPECT_TRUE(r.ok()) << "lame: " << r.describe().toStdString();
    QFile::remove(wav);
    return path;
}

double ProgramTest::audioSeconds(const QString& path) {
    QString wav = path;
    const QProcessEnvironment env = x_.clientEnvironment(home());
    if (path.endsWith(QStringLiteral(".mp3"))) {
        // Always the same file in root_, overwritten on each call.
        wav = root_.filePath(QStringLiteral("decoded-check.wav"));
        if (!runTool(QStringLiteral("lame"),
                     {QStringLiteral("--quiet"), QStringLiteral("--decode"), path, wav}, env, 120s)
                 .ok()) {
            return -1;
        }
    }
    const ToolResult r = runTool(QStringLiteral("soxi"), {QStringLiteral("-D"), wav}, env);
    bool ok = false;
    const double seconds = r.out.trimmed().toDouble(&ok);
    // soxi -D prints the duration in seconds. It is -1 when either tool fails or its output is not
    // a number.
    return r.ok() && ok ? seconds : -1;
}

void ProgramTest::useLoggingEncoder(Gate gate, const QStringList& moreOptionLines) {
    // In the test's root folder, where it finds its log and its gate.
    const QString encoder = root_.filePath(QStringLiteral("logging_encoder"));
    // Copied only if absent, so a second call keeps the existing copy.
    ASSERT_TRUE(QFile::exists(encoder) ||
                QFile::copy(QStringLiteral(QUADDLE_LOGGING_ENCODER), encoder));
    if (gate == Gate::Open) {
        // The gate is opened before the settings file names the encoder.
        openGate();
    }
    writeIni(QStringList{QStringLiteral("Encoder=") + encoder} + moreOptionLines);
}

QString ProgramTest::gatePath() const {
    // The gate is the presence of this empty file in root_.
    return root_.filePath(QStringLiteral("gate-open"));
}

void ProgramTest::openGate() {
    ASSERT_TRUE(writeText(gatePath(), QString()));
}

bool ProgramTest::waitForStart(const QString& name, Millis timeout) const {
    // Polls the encoder log every 50ms.
    return waitUntil([&] { return startedRuns().contains(name); }, timeout, 50ms);
}

QStringList ProgramTest::encoderLog() const {
    return lines(readText(root_.filePath(QStringLiteral("encoder.log"))));
}

QStringList ProgramTest::startedRuns() const {
    QStringList names;
    for (const QString& line : encoderLog()) {
        const QStringList words = line.split(QLatin1Char(' '));
        // A log line "start a.wav" gives "a.wav". Later words are ignored.
        if (words.size() >= 2 && words[0] == QStringLiteral("start")) {
            names.append(words[1]);
        }
    }
    return names;
}

QStringList ProgramTest::succeededRuns() const {
    QStringList names;
    for (const QString& line : encoderLog()) {
        const QStringList words = line.split(QLatin1Char(' '));
        // Exactly three words with status 0: "end a.wav 0" counts, but "end a.wav 1" does not.
        if (words.size() == 3 && words[0] == QStringLiteral("end") &&
            words[2] == QStringLiteral("0")) {
            names.append(words[1]);
        }
    }
    return names;
}

bool ProgramTest::waitForRuns(const QStringList& succeeded, Millis timeout) const {
    // Each name must be among the succeeded runs. An empty list is satisfied at once. Polls every
    // 100ms.
    return waitUntil(
        [&] {
            const QStringList done = succeededRuns();
            for (const QString& name : succeeded) {
                if (!done.contains(name)) {
                    return false;
                }
            }
            return true;
        },
        timeout, 100ms);
}

QProcessEnvironment ProgramTest::programEnvironment() const {
    QProcessEnvironment env = x_.clientEnvironment(home());
    env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"),
               root_.filePath(QStringLiteral("look.log")));
    // Inserted last, so these override both the client environment and the state file variable.
    env.insert(programVariables_);
    return env;
}

void ProgramTest::setProgramVariable(const QString& name, const QString& value) {
    programVariables_.insert(name, value);
}

std::optional<Window> ProgramTest::startProgram(const QStringList& arguments) {
    // Replacing program_ destroys the previous ChildProcess, which stops it. The program runs in
    // work() with no descriptor passed.
    program_ = std::make_unique<ChildProcess>(root_.filePath(QStringLiteral("bin/") + kProgramName),
                                              arguments, programEnvironment(),
                                              ChildProcess::Options{work(), -1});
    return x_.waitForWindow(nameIs(QStringLiteral("Quaddle")));
}

ToolResult ProgramTest::runProgramAgain(const QStringList& arguments, Millis timeout) {
    return runTool(root_.filePath(QStringLiteral("bin/") + kProgramName), arguments,
                   programEnvironment(), timeout);
}

bool ProgramTest::waitForProgramExit(Millis timeout) {
    // False when no program has been started.
    return program_ && program_->waitForExit(timeout);
}

QStringList ProgramTest::traceLines() const {
    return lines(readText(root_.filePath(QStringLiteral("look.log"))));
}

QStringList ProgramTest::lookChanges() const {
    // Built once. Only lines exactly equal to one of these four survive the filter.
    static const QStringList looks{Traced(quaddle::trace::kBusy), Traced(quaddle::trace::kIdle),
                                   Traced(quaddle::trace::kBlinkHidden),
                                   Traced(quaddle::trace::kBlinkShown)};
    QStringList changes = traceLines();
    changes.removeIf([](const QString& line) { return !looks.contains(line); });
    return changes;
}

QString ProgramTest::lastLook() const {
    const QStringList changes = lookChanges();
    return changes.isEmpty() ? QString() : changes.back();
}

bool ProgramTest::waitForLook(const QString& change, int count, Millis timeout) const {
    // Counts exact matches over the whole trace, so waiting for the second "busy" takes count 2.
    return waitUntil([&] { return lookChanges().count(change) >= count; }, timeout, 50ms);
}

bool ProgramTest::dropFiles(const QStringList& files, const Window& target, QPoint sourceAt) {
    // Owned by helpers_ so that TearDown() stops it even after an early return. The reference `s`
    // stays valid because moving the unique_ptr does not move the ChildProcess.
    auto source = std::make_unique<ChildProcess>(
        QStringLiteral(QUADDLE_DRAG_SOURCE),
        QStringList{QString::number(sourceAt.x()), QString::number(sourceAt.y())} + files,
        x_.clientEnvironment(home()));
    ChildProcess& s = *source;
    helpers_.push_back(std::move(source));
    // The source window is told apart by its name and by its top-left corner at `sourceAt`.
    const auto window = x_.waitForWindow(
        [&](const Window& w) {
            return w.name == QStringLiteral("drag source") && w.geometry.topLeft() == sourceAt;
        },
        60s);
    if (!window) {
        ADD_FAILURE() << "the drag source did not appear";
        return false;
    }
    x_.drag(window->geometry.center(), target.geometry.center());
    const bool delivered =
        waitUntil([&] { return s.standardOutput().contains(QStringLiteral("delivered")); }, 60s);
    // Two sources in one test must not stand in each other's way.
    s.waitForExit(30s);
    return delivered;
}

namespace {

// Popup menus are viewable windows of the program's that the window manager does not manage
// (console windows are managed).
WindowPredicate programMenu(const XSession& x, const Window& mainWindow) {
    // Captures the XSession by reference and the main window's id by value. The predicate is used
    // only while x_ is alive. A window with no WM_STATE is unmanaged, which tells a popup menu
    // from a managed console window.
    return [&x, id = mainWindow.id](const Window& w) {
        return w.instance == QStringLiteral("quaddle") && w.id != id &&
               x.wmState(w.id) == WmState::None;
    };
}

}  // namespace

bool ProgramTest::openMenu(const Window& window) {
    // Button 3 is the right button.
    x_.click(window.geometry.center(), 3);
    return x_.waitForWindow(programMenu(x_, window), 30s, Shown::Viewable).has_value();
}

bool ProgramTest::waitForMenuClosed(const Window& window) {
    return x_.waitForNoWindow(programMenu(x_, window), 30s, Shown::Viewable);
}

}  // namespace e2e
