#include "Program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "TraceLines.h"

namespace bench {

namespace trace = quaddle::trace;

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Where the drag source shows its window, away from the program's.
const QPoint kSourceAt(640, 480);

}  // namespace

void OnSignal(int) {
    g_interrupted = 1;
}

void CheckInterrupted() {
    if (g_interrupted != 0) {
        throw Interrupted{};
    }
}

bool WaitFor(const std::function<bool()>& done, Millis timeout, Millis interval) {
    return e2e::waitUntil(
        [&] {
            CheckInterrupted();
            return done();
        },
        timeout, interval);
}

// ---- The program's trace ----

void TraceReader::Update() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_)) {
        return;
    }
    const QByteArray data = file.readAll();
    offset_ += data.size();
    partial_ += data;
    qsizetype from = 0;
    for (qsizetype nl = partial_.indexOf('\n'); nl >= 0; nl = partial_.indexOf('\n', from)) {
        Line(partial_.mid(from, nl - from));
        from = nl + 1;
    }
    partial_.remove(0, from);
}

std::string TraceReader::Tail() const {
    std::string text;
    for (const std::string& line : tail_) {
        text += "      " + line + "\n";
    }
    return text;
}

void TraceReader::Line(const QByteArray& line) {
    ++lines_;
    tail_.push_back(line.toStdString());
    if (tail_.size() > 8) {
        tail_.erase(tail_.begin());
    }
    const auto is = [&](std::string_view text) {
        return line == QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    };
    const auto startsWith = [&](std::string_view text) {
        return line.startsWith(
            QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    };
    if (is(trace::kPainted)) {
        painted_ = true;
    } else if (is(trace::kBusy)) {
        ++busy_;
    } else if (is(trace::kBatchEnded)) {
        ++batchesEnded_;
    } else if (startsWith(trace::kConsolesAlive)) {
        consolesAlive_ = line.mid(static_cast<qsizetype>(trace::kConsolesAlive.size())).toInt();
    } else if (startsWith(trace::kProblem)) {
        ++problems_;
    }
}

// ---- The program under test ----

void Encoder::AddTo(QProcessEnvironment& env) const {
    if (mode.isEmpty()) {
        return;
    }
    env.insert(QStringLiteral("QUADDLE_BENCH_MODE"), mode);
    env.insert(QStringLiteral("QUADDLE_BENCH_LOG"), log);
    for (const auto& [name, value] : more) {
        env.insert(name, value);
    }
}

int ProgramSettings::Slots() const {
    if (!runsAtOnce) {
        return 1;
    }
    return *runsAtOnce == 0 ? static_cast<int>(std::max(1U, std::thread::hardware_concurrency()))
                            : *runsAtOnce;
}

Program::Program(const e2e::XSession& x, const QString& folder, const QString& executable,
                 const Encoder& encoder, const ProgramSettings& settings)
    : x_(x), folder_(folder), trace_(folder + QStringLiteral("/trace.log")) {
    const QString bin = folder + QStringLiteral("/bin");
    if (!QDir().mkpath(bin) || !QDir().mkpath(Home())) {
        throw std::runtime_error("cannot make " + folder.toStdString());
    }
    const QString copy = bin + QStringLiteral("/quaddle");
    if (!QFile::copy(executable, copy) ||
        !QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner)) {
        throw std::runtime_error("cannot copy " + executable.toStdString());
    }
    QFile ini(bin + QStringLiteral("/Quaddle.ini"));
    QString text = QStringLiteral("[Options]\nEncoder=") + encoder.program + QLatin1Char('\n');
    if (settings.minimized) {
        text += QStringLiteral("Minimize=1\n");
    }
    if (settings.runsAtOnce) {
        text += QStringLiteral("RunsAtOnce=%1\n").arg(*settings.runsAtOnce);
    }
    if (!ini.open(QIODevice::WriteOnly) || ini.write(text.toUtf8()) < 0) {
        throw std::runtime_error("cannot write the settings file");
    }
    ini.close();

    QProcessEnvironment env = x.clientEnvironment(Home());
    env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"), folder + QStringLiteral("/trace.log"));
    encoder.AddTo(env);
    process_ = std::make_unique<e2e::ChildProcess>(copy, QStringList{}, env,
                                                   e2e::ChildProcess::Options{folder, -1});
    const auto window = x.waitForWindow(e2e::nameIs(QStringLiteral("Quaddle")), 60s);
    if (!window || !WaitFor(
                       [&] {
                           trace_.Update();
                           return trace_.Painted();
                       },
                       30s, 20ms)) {
        throw std::runtime_error("the program's window did not appear: " +
                                 process_->standardError().toStdString());
    }
    window_ = *window;
    // Let start-up work settle before anything is measured.
    e2e::pause(1s);
}

Program::~Program() {
    process_.reset();
    // An encoder left running when the program ended is ours now (child subreaper).
    e2e::reapStrayChildren();
}

std::optional<std::int64_t> Program::Drop(const QStringList& files,
                                          const std::function<void()>& onReleased) {
    QStringList arguments{QString::number(kSourceAt.x()), QString::number(kSourceAt.y())};
    arguments += files;
    for (int attempt = 0; attempt < 3; ++attempt) {
        e2e::ChildProcess source(QStringLiteral(QUADDLE_DRAG_SOURCE), arguments,
                                 x_.clientEnvironment(Home()));
        const auto window = x_.waitForWindow(
            [](const e2e::Window& w) {
                return w.name.startsWith(e2e::kDragSourceTitle) &&
                       w.geometry.topLeft() == kSourceAt;
            },
            60s);
        if (!window) {
            continue;
        }
        const QPoint from = window->geometry.center();
        const QPoint to = window_.geometry.center();
        x_.mouseMove(from);
        e2e::pause(200ms);
        x_.mouseDown(1);
        e2e::pause(200ms);
        constexpr int kSteps = 20;
        for (int i = 1; i <= kSteps; ++i) {
            x_.mouseMove(from + (to - from) * i / kSteps);
            e2e::pause(30ms);
        }
        const bool accepted = WaitFor(
            [&] {
                const e2e::ToolResult r =
                    x_.tool(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), window->id, QStringLiteral("WM_NAME")});
                if (r.out.contains(QStringLiteral("drag source: "))) {
                    s_titleShowsAction = true;
                    return true;
                }
                return false;
            },
            s_titleShowsAction ? 2000ms : 100ms, 5ms);
        if (!accepted) {
            e2e::pause(s_titleShowsAction ? 0ms : 50ms);
        }
        const std::int64_t released = ReleaseButton();
        if (onReleased) {
            onReleased();
        }
        // The target reads the list from the source after the drop, so the source is left to
        // end by itself (once the target has finished the drop) rather than ended here. It
        // prints the action when the drop is sent, "delivered" once the list was read.
        source.waitForExit(30s);
        const QString out = source.standardOutput();
        if (out.contains(QStringLiteral("copy")) && out.contains(QStringLiteral("delivered"))) {
            return released;
        }
        std::printf("    (drop not taken: \"%s\"; again)\n", qPrintable(out.simplified()));
        std::fflush(stdout);
        x_.mouseMove(QPoint(900, 700));
    }
    return std::nullopt;
}

std::int64_t Program::ReleaseButton() const {
    const QProcessEnvironment env = x_.clientEnvironment(Home());
    e2e::ExecStrings envp(env.toStringList());
    char program[] = "xdotool";
    char up[] = "mouseup";
    char button[] = "1";
    char* argv[] = {program, up, button, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
        throw std::runtime_error("cannot start xdotool");
    }
    const std::int64_t deadline = NowNs() + 30'000'000'000;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        const std::int64_t now = NowNs();
        if (r == pid || (r < 0 && errno != EINTR)) {
            return now;
        }
        if (now > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return now;
        }
        std::this_thread::sleep_for(100us);
    }
}

std::optional<Program::BatchTimes> Program::DropBatch(const QStringList& files, Millis timeout,
                                                      Millis poll,
                                                      const std::function<void()>& onPoll,
                                                      const std::function<void()>& onReleased) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        trace_.Update();
        const int ended = trace_.BatchesEnded();
        const int runs = trace_.Busy();
        const std::optional<std::int64_t> dropped = Drop(files, onReleased);
        if (!dropped) {
            return std::nullopt;
        }
        BatchTimes times{*dropped, 0};
        WaitFor(
            [&] {
                trace_.Update();
                if (onPoll) {
                    onPoll();
                }
                if (trace_.BatchesEnded() > ended) {
                    times.ended = NowNs();
                    return true;
                }
                return !process_->running();
            },
            timeout, poll);
        if (times.ended == 0 || trace_.Busy() > runs) {
            return times;
        }
        std::printf("    (the drop ended a batch without a run; again)\n");
        std::fflush(stdout);
    }
    return std::nullopt;
}

}  // namespace bench
