#include "World.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <cctype>
#include <csignal>
#include <cstdio>

#include "BatchTexts.h"
#include "Files.h"
#include "SourceTags.h"
#include "Trace.h"
#include "TraceLines.h"

namespace soak {

namespace {

const QString kQuestionTitle = QString::fromLatin1(quaddle::batch_text::kDeleteCaption);
const QString kReplaceTitle = QString::fromLatin1(quaddle::batch_text::kReplaceCaption);
const QString kAboutTitle = QStringLiteral("About Quaddle");
const QPoint kSourceAt(640, 480);

volatile std::sig_atomic_t g_interrupted = 0;

QString Text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

}  // namespace

bool Interrupted() {
    return g_interrupted != 0;
}

bool WaitFor(const std::function<bool()>& condition, Millis timeout, Millis interval) {
    return e2e::waitUntil(
        [&] {
            if (Interrupted()) {
                throw Failure("interrupted");
            }
            return condition();
        },
        timeout, interval);
}

World::World(bool keep, bool smallDisk) : keep_(keep) {
    struct sigaction action {};
    action.sa_handler = [](int) { g_interrupted = 1; };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    char folder[] = "/tmp/quaddle-soak-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        throw Failure("cannot make the soak's folder");
    }
    root_ = folder;
    try {
        setUp(smallDisk);
    } catch (...) {
        x_.reset();
        RemoveTree(root_);
        throw;
    }
}

void World::setUp(bool smallDisk) {
    for (const char* dir :
         {"/bin", "/home", "/enc/tmp", "/templates", "/work", "/out", "/scratch", "/traces"}) {
        MakeDirectories(root_ + dir);
    }
    if (!QFile::copy(QStringLiteral(QUADDLE_EXECUTABLE), Text(root_ + "/bin/quaddle")) ||
        !QFile::copy(QStringLiteral(SOAK_ENCODER), Text(encoder()))) {
        throw Failure("cannot copy the program and the stand-in encoder");
    }
    for (const std::string& exe : {root_ + "/bin/quaddle", encoder()}) {
        ::chmod(exe.c_str(), 0755);
    }
    x_ = std::make_unique<e2e::XSession>();
    e2e::setToolFailureHandler(
        [](const QString& failure) { throw Failure(failure.toStdString()); });
    makeTemplates();

    if (smallDisk) {
        const std::string mountPoint = root_ + "/small";
        MakeDirectories(mountPoint);
        const e2e::ToolResult r =
            e2e::runTool(QStringLiteral("mount"),
                         {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                          QStringLiteral("size=1536k"), QStringLiteral("tmpfs"), Text(mountPoint)},
                         toolEnvironment());
        if (r.ok()) {
            smallDisk_ = mountPoint;
        } else {
            std::printf(
                "note: no nearly full disk steps, the small file system cannot be "
                "mounted here (%s)\n",
                r.describe().toStdString().c_str());
        }
    }
}

World::~World() {
    program_.reset();
    e2e::reapStrayChildren();
    x_.reset();
    if (!smallDisk_.empty()) {
        e2e::runTool(QStringLiteral("umount"), {Text(smallDisk_)},
                     QProcessEnvironment::systemEnvironment());
    }
    if (keep_) {
        std::printf("the soak's folder is kept: %s\n", root_.c_str());
    } else if (!root_.empty()) {
        RemoveTree(root_);
    }
}

void World::makeTemplates() {
    int tone = 0;
    for (const AudioTemplate& t : AudioTemplates()) {
        const std::string path = templates() + '/' + t.name;
        const std::string wav = t.mp3 ? scratch() + "/template.wav" : path;
        const e2e::ToolResult made =
            e2e::runTool(QStringLiteral("sox"),
                         {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(t.rate),
                          QStringLiteral("-c"), QString::number(t.channels), QStringLiteral("-b"),
                          QStringLiteral("16"), QStringLiteral("-t"), QStringLiteral("wav"),
                          Text(wav), QStringLiteral("synth"), QString::number(t.seconds),
                          QStringLiteral("sine"), QString::number(220 + 110 * ++tone)},
                         toolEnvironment(), 120s);
        if (!made.ok()) {
            throw Failure("sox: " + made.describe().toStdString());
        }
        if (!t.mp3 && t.rate >= 32000) {
            // The MP3 made from it, for converted pairs.
            const e2e::ToolResult paired = e2e::runTool(
                QStringLiteral("lame"),
                {QStringLiteral("--quiet"), Text(path), Text(templates() + '/' + PairedMp3(t))},
                toolEnvironment(), 120s);
            if (!paired.ok()) {
                throw Failure("lame: " + paired.describe().toStdString());
            }
        } else if (t.mp3) {
            QStringList args{QStringLiteral("--quiet")};
            if (t.id3) {
                args << QStringLiteral("--add-id3v2") << QStringLiteral("--tt")
                     << QStringLiteral("soak");
            }
            args << Text(wav) << Text(path);
            const e2e::ToolResult encoded =
                e2e::runTool(QStringLiteral("lame"), args, toolEnvironment(), 120s);
            if (!encoded.ok()) {
                throw Failure("lame: " + encoded.describe().toStdString());
            }
        }
        // After the pair is made: the MP3 beside a tagged WAV is lame's own, without tags.
        if (!TagTemplate(path, t.tags)) {
            throw Failure("the soak could not tag its template " + path);
        }
    }
}

std::vector<std::pair<std::string, std::string>> World::trashes() const {
    std::vector<std::pair<std::string, std::string>> all{{homeTrash(), {}}};
    if (!smallDisk_.empty()) {
        all.emplace_back(smallDisk_ + "/.Trash-0", smallDisk_);
        all.emplace_back(smallDisk_ + "/.Trash/0", smallDisk_);
    }
    return all;
}

QProcessEnvironment World::toolEnvironment() const {
    return x_->clientEnvironment(Text(home()));
}

// ---- The program ----

void World::start(const Config& config, int instance) {
    std::string ini = "[Options]\nEncoder=" + encoder() + "\n";
    ini += std::string("DeleteSource=") + (config.deleteSource ? "1" : "0") + "\n";
    ini += std::string("Minimize=") + (config.minimize ? "1" : "0") + "\n";
    if (!config.outputDir.empty()) {
        ini += "OutputDir=" + config.outputDir + "\n";
    }
    if (!config.switches.empty()) {
        ini += "Switches=" + config.switches + "\n";
    }
    if (config.runsAtOnce) {
        ini += "RunsAtOnce=" + std::to_string(*config.runsAtOnce) + "\n";
    }
    if (!WriteBytes(root_ + "/bin/Quaddle.ini", ini)) {
        throw Failure("cannot write the settings file");
    }
    // The last copy's trace has been checked; a long soak keeps only the running one's.
    if (!keep_ && !trace_.empty()) {
        ::unlink(trace_.c_str());
    }
    trace_ = root_ + "/traces/instance" + std::to_string(instance) + ".log";
    traceLines_.clear();
    traceRead_ = 0;
    QProcessEnvironment env = toolEnvironment();
    env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"), Text(trace_));
    // On one core, the program and every encoder it starts run on CPU 0 alone.
    const QString program = Text(root_ + "/bin/quaddle");
    program_ = config.oneCore
                   ? std::make_unique<e2e::ChildProcess>(
                         QStringLiteral("taskset"),
                         QStringList{QStringLiteral("-c"), QStringLiteral("0"), program}, env,
                         e2e::ChildProcess::Options{Text(work()), -1})
                   : std::make_unique<e2e::ChildProcess>(
                         program, QStringList{}, env, e2e::ChildProcess::Options{Text(work()), -1});
    const auto shown = x_->waitForWindow(e2e::nameIs(QStringLiteral("Quaddle")), 60s);
    if (!shown) {
        throw Failure("the program's window did not appear: " + programErrors());
    }
    window_ = *shown;
}

bool World::running() {
    return program_ && program_->running();
}

pid_t World::pid() const {
    return program_ ? program_->pid() : -1;
}

bool World::waitForExit(Millis timeout) {
    return WaitFor([&] { return !running(); }, timeout, 20ms);
}

std::optional<int> World::exitStatus() const {
    return program_ ? program_->exitStatus() : std::nullopt;
}

std::string World::programErrors() const {
    return program_ ? program_->standardError().toStdString() : std::string();
}

std::vector<std::string> World::trace() const {
    // Read on from where the last call stopped: a trace grows long in a long soak.
    ReadLines(trace_, traceRead_, traceLines_);
    return traceLines_;
}

long World::traceCount(std::string_view line) const {
    return CountOf(trace(), line);
}

bool World::busyLook() const {
    const std::vector<std::string> lines = trace();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (*it == quaddle::trace::kBusy || *it == quaddle::trace::kIdle) {
            return *it == quaddle::trace::kBusy;
        }
    }
    return false;
}

// ---- A user's actions ----

void World::drop(const std::vector<std::string>& paths) {
    QStringList args{QString::number(kSourceAt.x()), QString::number(kSourceAt.y())};
    for (const std::string& path : paths) {
        args << QString::fromLatin1(FileUrl(path));
    }
    e2e::ChildProcess source(QStringLiteral(QUADDLE_DRAG_SOURCE), args, toolEnvironment());
    const auto sourceWindow = x_->waitForWindow(
        [](const e2e::Window& w) {
            return w.name == e2e::kDragSourceTitle && w.geometry.topLeft() == kSourceAt;
        },
        60s);
    if (!sourceWindow) {
        throw Failure("the drag source did not appear: " + source.standardError().toStdString());
    }
    x_->drag(sourceWindow->geometry.center(), window_.geometry.center());
    if (!WaitFor([&] { return source.standardOutput().contains(QStringLiteral("delivered")); },
                 60s)) {
        throw Failure("the drop was not delivered; the drag source said: " +
                      source.standardOutput().toStdString());
    }
    // The next drag source must not stand in this one's way.
    source.waitForExit(30s);
}

void World::handOver(const std::vector<std::string>& paths) {
    QProcessEnvironment env = toolEnvironment();
    env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"), Text(trace_));
    e2e::ChildProcess second(Text(root_ + "/bin/quaddle"), paths, env,
                             e2e::ChildProcess::Options{Text(work()), -1});
    if (!second.waitForExit(60s) || second.exitStatus() != 0) {
        throw Failure("`quaddle FILE...` did not hand its files over: " +
                      second.standardError().toStdString());
    }
}

std::optional<World::Question> World::question() const {
    for (const e2e::Window& w : x_->windows()) {
        if ((w.name == kQuestionTitle || w.name == kReplaceTitle) &&
            x_->isShown(w, e2e::Shown::Managed)) {
            return Question{w.name == kQuestionTitle ? Question::Kind::DeleteSources
                                                     : Question::Kind::ReplaceFiles,
                            w};
        }
    }
    return std::nullopt;
}

e2e::Window World::waitForQuestion() {
    const auto shown = x_->waitForWindow(e2e::nameIs(kQuestionTitle), 60s);
    if (!shown) {
        throw Failure("the delete-sources question did not appear");
    }
    return *shown;
}

void World::answer(const e2e::Window& question, Answer answer) {
    answerWith(question, answer == Answer::Yes  ? QStringLiteral("alt+y")
                         : answer == Answer::No ? QStringLiteral("alt+n")
                                                : QStringLiteral("Escape"));
}

void World::answer(const e2e::Window& question, ReplaceAnswer answer) {
    answerWith(question, answer == ReplaceAnswer::Replace     ? QStringLiteral("alt+r")
                         : answer == ReplaceAnswer::SkipThose ? QStringLiteral("alt+s")
                                                              : QStringLiteral("Escape"));
}

void World::answerWith(const e2e::Window& question, const QString& key) {
    // The keys go to the focused window: a question shown a moment ago may not have the focus
    // yet, and then the keys are lost and given again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        x_->tool(QStringLiteral("xdotool"),
                 {QStringLiteral("windowactivate"), QStringLiteral("--sync"), question.id});
        x_->keys({key});
        if (x_->waitForNoWindow([&](const e2e::Window& w) { return w.id == question.id; }, 10s)) {
            return;
        }
    }
    throw Failure("the question \"" + question.name.toStdString() + "\" did not take its answer");
}

void World::openAboutBox() {
    chooseFromMenu(QStringLiteral("a"));
    about_ = x_->waitForWindow(e2e::nameIs(kAboutTitle), 60s);
    if (!about_) {
        throw Failure("the About box did not open");
    }
}

void World::closeAboutBox() {
    for (int attempt = 0; about_ && attempt < 5; ++attempt) {
        x_->tool(QStringLiteral("xdotool"),
                 {QStringLiteral("windowactivate"), QStringLiteral("--sync"), about_->id});
        x_->keys({QStringLiteral("Escape")});
        if (x_->waitForNoWindow([&](const e2e::Window& w) { return w.id == about_->id; }, 10s)) {
            about_.reset();
        }
    }
    if (about_) {
        throw Failure("the About box did not close");
    }
}

namespace {

// The program's popup menu: a viewable window of its own that the window manager does not manage.
// A tooltip is such a window too, but of one line: the menu has four items or five.
e2e::WindowPredicate PopupMenu(const e2e::XSession& x, const QString& mainId) {
    return [&x, mainId](const e2e::Window& w) {
        return w.instance == QStringLiteral("quaddle") && w.id != mainId &&
               w.geometry.height() >= 60 && x.wmState(w.id) == e2e::WmState::None;
    };
}

}  // namespace

void World::chooseFromMenu(const QString& accessKey) {
    x_->click(window_.geometry.center(), 3);
    const auto menu = x_->waitForWindow(PopupMenu(*x_, window_.id), 30s, e2e::Shown::Viewable);
    if (!menu) {
        throw Failure("the popup menu did not open");
    }
    const auto closed = [&](Millis timeout) {
        return x_->waitForNoWindow([&](const e2e::Window& w) { return w.id == menu->id; }, timeout,
                                   e2e::Shown::Viewable);
    };
    x_->keys({accessKey});
    // An item that is not there (Cancel, once the batch has ended) leaves the menu open.
    if (!closed(5s)) {
        x_->keys({QStringLiteral("Escape")});
        if (!closed(30s)) {
            throw Failure("the popup menu did not close");
        }
    }
}

std::string World::describeState(const e2e::Window& w) const {
    static const char* const kStates[] = {"no WM_STATE", "withdrawn", "normal", "iconic"};
    return std::string(kStates[static_cast<int>(x_->wmState(w.id))]) +
           (x_->isViewable(w.id) ? ", viewable" : ", not viewable") + ", " +
           std::to_string(w.geometry.width()) + "x" + std::to_string(w.geometry.height()) + "+" +
           std::to_string(w.geometry.x()) + "+" + std::to_string(w.geometry.y());
}

void World::doubleClick() {
    x_->doubleClick(window_.geometry.center());
}

void World::terminate() {
    ::kill(pid(), SIGTERM);
}

void World::waitForConsole(const std::string& source) {
    // The title begins with the file's name; its plain leading part is enough to know it.
    std::string plain;
    for (const char c : BaseName(source)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            break;
        }
        plain += c;
    }
    const QString prefix = Text(plain);
    const auto console = x_->waitForWindow(
        [&](const e2e::Window& w) {
            return w.name.startsWith(prefix) && w.name.endsWith(QStringLiteral(" - Quaddle")) &&
                   w.name.contains(QStringLiteral(" of "));
        },
        60s);
    if (!console) {
        throw Failure("the console of the held run did not appear");
    }
}

// ---- The stand-in encoder ----

void World::release(bool released) {
    const std::string gate = root_ + "/enc/release";
    if (released) {
        WriteBytes(gate, {});
    } else {
        ::unlink(gate.c_str());
    }
}

std::vector<std::string> World::encoderLog(std::size_t& offset) const {
    std::vector<std::string> lines;
    ReadLines(root_ + "/enc/encoder.log", offset, lines);
    return lines;
}

void World::restartEncoderLog() {
    WriteBytes(root_ + "/enc/encoder.log", {});
}

}  // namespace soak
