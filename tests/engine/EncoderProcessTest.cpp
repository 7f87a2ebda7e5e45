// ExecAppWait with real processes: the fake encoder records what it was given and behaves as told
// by its switches (see FakeEncoder.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AudioBytes.h"
#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "ProcessTestSupport.h"

namespace quaddle {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Keeps each Append call as its own chunk, so tests can inspect where reads split the output, and
// the concatenation for checking content.
class RecordingSink : public OutputSink {
public:
    void Append(std::string_view text) override {
        Chunks.emplace_back(text);
        All += text;
    }
    std::vector<std::string> Chunks;
    std::string All;
};

// An unreadable or missing file gives an empty string, which callers treat as "nothing recorded
// yet".
std::string ReadAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

// The fake encoder ends every argument with a NUL, so each word runs up to its NUL; an empty
// argument gives an empty word.
std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> words;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Output goes to /dev/null by default, so the small audio file the fake writes is thrown away.
EncoderCommand FakeCommand(const std::string& switches, const std::string& input = "in.wav",
                           const std::string& output = "/dev/null") {
    return EncodeCommand(QUADDLE_FAKE_ENCODER, switches, input, output);
}

// Runs `body` inside the application's event loop, as the window runs a batch. A guard ends the
// loop if the body hangs, so a fault fails the test instead of blocking it.
void RunInApplicationLoop(const std::function<void()>& body) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, QCoreApplication::instance(),
                     &QCoreApplication::quit);
    guard.start(std::chrono::seconds(60));
    // A zero-delay shot runs the body only once exec below has started, so the body really runs
    // inside the loop; its own quit then ends exec before the guard fires.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        body();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
}

class EncoderProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    // Later tests must not have the fake encoder write a record.
    void TearDown() override { ::unsetenv("QUADDLE_FAKE_RECORD"); }

    std::string PathOf(const std::string& name) const {
        return Dir.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir Dir;
};

struct ArgumentCase {
    const char* label;
    std::string input;
    std::string output;
};

// A path of over 4,000 bytes, made of many directories.
std::string LongPath() {
    // Each step adds 101 bytes, so 41 steps give 4141 bytes and the whole path is 4150, while
    // every single name stays at 100 bytes.
    std::string path;
    while (path.size() < 4100) {
        path += "/" + std::string(100, 'd');
    }
    return path + "/Long.wav";
}

TEST_F(EncoderProcessTest, EveryPathArrivesIntactAsOneArgument) {
    // Paths in a directory that does not exist, so that the fake encoder writes no output.
    const std::string m = PathOf("nowhere");
    // Were a shell involved, the expansions and separators would run "touch pwned", checked below.
    // The relative leading-dash output must be created as a file, which shows it was taken as the
    // output path and not as a switch.
    const std::vector<ArgumentCase> cases = {
        {"spaces", m + "/My Song .wav", m + "/out dir/My Song .mp3"},
        {"quotes", m + "/It's \"live\".wav", m + "/It's \"live\".mp3"},
        {"expansions", m + "/$(touch pwned) `touch pwned` $HOME ~.wav", m + "/$(x)`y`.mp3"},
        {"separators", m + "/a; touch pwned & c | d > e.wav", m + "/a;b.mp3"},
        {"newline", m + "/line\nbreak.wav", m + "/line\nbreak.mp3"},
        {"leading dash", "-h.wav", "--decode.mp3"},
        {"non-ASCII", m + "/Ærø ñandú 曲.wav", m + "/música/Ærø 曲.mp3"},
        {"glob and backslash", m + "/*?[a]\\ \t.wav", m + "/*.mp3"},
        {"long", m + LongPath(), m + LongPath() + ".mp3"},
    };
    const std::string record = PathOf("argv");
    ::setenv("QUADDLE_FAKE_RECORD", record.c_str(), 1);
    // Relative names land here.
    const QString previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Removing the record first keeps a previous case's record from passing for this one.
        QFile::remove(QString::fromStdString(record));
        RecordingSink sink;
        const RunOutcome outcome =
            ExecAppWait(FakeCommand("--alt-preset fast standard", c.input, c.output), sink);
        EXPECT_TRUE(outcome.Succeeded()) << outcome.error;
        EXPECT_THAT(SplitAtNul(ReadAll(record)),
                    ElementsAre("--alt-preset", "fast", "standard", c.input, c.output));
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("--decode.mp3")));
    QDir::setCurrent(previousDir);
}

TEST_F(EncoderProcessTest, DecodingAndQuotedSwitchesArriveAsWords) {
    const std::string record = PathOf("argv");
    ::setenv("QUADDLE_FAKE_RECORD", record.c_str(), 1);
    RecordingSink sink;

    ASSERT_TRUE(
        ExecAppWait(DecodeCommand(QUADDLE_FAKE_ENCODER, "/a b.mp3", PathOf("a b.wav")), sink)
            .Succeeded());
    EXPECT_THAT(SplitAtNul(ReadAll(record)),
                ElementsAre("--decode", "/a b.mp3", PathOf("a b.wav")));

    // The double space yields no empty word, the double quotes group "Two words" and are dropped,
    // and $USER stays literal.
    ASSERT_TRUE(
        ExecAppWait(FakeCommand("-b 128  --tt \"Two words\" --ta $USER", "i", "/dev/null"), sink)
            .Succeeded());
    EXPECT_THAT(SplitAtNul(ReadAll(record)),
                ElementsAre("-b", "128", "--tt", "Two words", "--ta", "$USER", "i", "/dev/null"));
}

TEST_F(EncoderProcessTest, ReportsHowTheEncoderEnded) {
    struct Case {
        std::string switches;
        RunOutcome::State state;
        int exitStatus;
        int signal;
    };
    // Only a normal exit with status 0 counts as success; a kill reports the signal with exit
    // status 0.
    const std::vector<Case> cases = {
        {"", RunOutcome::State::Exited, 0, 0},
        {"--fake-exit 1", RunOutcome::State::Exited, 1, 0},
        {"--fake-kill", RunOutcome::State::Killed, 0, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        RecordingSink sink;
        const RunOutcome outcome = ExecAppWait(FakeCommand(c.switches), sink);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.exitStatus, c.exitStatus);
        EXPECT_EQ(outcome.signal, c.signal);
        EXPECT_TRUE(outcome.Started());
        EXPECT_EQ(outcome.Succeeded(), c.switches.empty());
    }
}

TEST_F(EncoderProcessTest, ProgramThatCannotStartIsNotWaitedFor) {
    const std::string plainFile = PathOf("not-a-program");
    QFile file(QString::fromStdString(plainFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // A script without execute permission cannot be started and fails with EACCES.
    ASSERT_EQ(::chmod(plainFile.c_str(), 0644), 0);

    struct Case {
        std::string program;
        std::string error;
    };
    // A missing program and an empty name give ENOENT, while a non-executable file and a directory
    // give EACCES. In every case nothing runs, so the sink stays empty.
    const std::vector<Case> cases = {
        {PathOf("missing"), "No such file or directory"},
        {plainFile, "Permission denied"},
        {Dir.path().toStdString(), "Permission denied"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        RecordingSink sink;
        const RunOutcome outcome =
            ExecAppWait(EncodeCommand(c.program, "", "i.wav", "o.mp3"), sink);
        EXPECT_EQ(outcome.state, RunOutcome::State::NotStarted);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_FALSE(outcome.Started());
        EXPECT_TRUE(sink.All.empty());
    }
}

TEST_F(EncoderProcessTest, OutputReachesTheSinkInWholeCharacters) {
    // Far more than one read takes (but within one argument's limit), in three-byte characters, so
    // that reads end inside characters.
    std::string text;
    // 40,000 three-byte characters plus a newline come to 120,001 bytes.
    for (int i = 0; i < 40000; ++i) {
        text += "曲";
    }
    text += "\n";
    // Built directly, not through the switch string, so the text reaches the fake as a single
    // argument.
    const EncoderCommand command{
        QUADDLE_FAKE_ENCODER, {"--fake-say", text, "i.wav", "/dev/null"}, ""};
    RecordingSink sink;
    ASSERT_TRUE(ExecAppWait(command, sink).Succeeded());

    // The fake writes the text to standard output and then standard error, and both reach this one
    // sink.
    EXPECT_EQ(sink.All, text + text);
    int splitChunks = 0;
    for (const std::string& chunk : sink.Chunks) {
        const QByteArray bytes(chunk.data(), static_cast<qsizetype>(chunk.size()));
        // A chunk that ends or starts inside a character does not survive a round trip through
        // QString, because its broken bytes are replaced.
        splitChunks += QString::fromUtf8(bytes).toUtf8() != bytes ? 1 : 0;
    }
    // More than two chunks shows that the output really came in several reads, which is what gives
    // the split check its meaning.
    EXPECT_GT(sink.Chunks.size(), 2U);
    EXPECT_EQ(splitChunks, 0);
}

TEST_F(EncoderProcessTest, EncoderGetsNoDescriptorButItsStandardStreams) {
    // A descriptor that any child would inherit unless the launch closes it.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    RecordingSink sink;
    const RunOutcome outcome = ExecAppWait(FakeCommand("--fake-say-descriptors"), sink);
    ::close(leaky);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.error;

    // Lines "fd N -> target", written to standard output and standard error alike.
    std::set<int> descriptors;
    std::istringstream lines(sink.All);
    for (std::string line; std::getline(lines, line);) {
        // substr(3) skips "fd " and atoi stops at the following space. Each line appears twice,
        // once per stream, and the set merges them.
        descriptors.insert(std::atoi(line.substr(3).c_str()));
    }
    // Only standard input, output and error remain, so the extra descriptor was not inherited.
    EXPECT_THAT(descriptors, ElementsAre(0, 1, 2));
    EXPECT_THAT(sink.All, HasSubstr("fd 0 -> /dev/null\n"));
    EXPECT_THAT(sink.All, HasSubstr("fd 1 -> pipe:"));
    EXPECT_THAT(sink.All, HasSubstr("fd 2 -> pipe:"));
}

TEST_F(EncoderProcessTest, EventsAreHandledWhileWaiting) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The ticks must arrive during the 400 ms encoder sleep, which proves that ExecAppWait keeps
    // handling events while it waits.
    timer.start(10);
    RunOutcome outcome;
    RunInApplicationLoop([&] {
        RecordingSink sink;
        outcome = ExecAppWait(FakeCommand("--fake-sleep 400"), sink);
    });
    EXPECT_TRUE(outcome.Succeeded()) << outcome.error;
    EXPECT_GT(ticks, 0);
}

TEST_F(EncoderProcessTest, NestedWaitsEachSeeTheirOwnEncoder) {
    // As when a drop arrives during a run: the second run starts inside the first one's wait and
    // outlasts it, so the first wait can only return after the second.
    RunOutcome outer;
    RunOutcome inner;
    RunInApplicationLoop([&] {
        // Starts 50 ms into the outer wait and sleeps 600 ms, so it ends after the outer encoder's
        // 200 ms.
        QTimer::singleShot(50, [&] {
            RecordingSink sink;
            inner = ExecAppWait(FakeCommand("--fake-sleep 600 --fake-exit 2"), sink);
        });
        RecordingSink sink;
        outer = ExecAppWait(FakeCommand("--fake-sleep 200 --fake-exit 3"), sink);
    });
    // Each wait gets its own exit status, 3 and 2, so neither took the other's child.
    EXPECT_EQ(outer.state, RunOutcome::State::Exited);
    EXPECT_EQ(outer.exitStatus, 3);
    EXPECT_EQ(inner.state, RunOutcome::State::Exited);
    EXPECT_EQ(inner.exitStatus, 2);
}

TEST_F(EncoderProcessTest, QuitEndsTheWaitAndTheEncoderRunsOn) {
    const std::string pidFile = PathOf("pid");
    const std::string output = PathOf("out.mp3");
    RunOutcome outcome;
    RunInApplicationLoop([&] {
        // The quit comes at 100 ms, well before the 4000 ms sleep ends.
        QTimer::singleShot(100, QCoreApplication::instance(), &QCoreApplication::quit);
        RecordingSink sink;
        outcome = ExecAppWait(
            FakeCommand("--fake-pid-file " + pidFile + " --fake-sleep 4000", "in.wav", output),
            sink);
    });
    ASSERT_EQ(outcome.state, RunOutcome::State::LeftRunning);
    EXPECT_TRUE(outcome.Started());

    const pid_t pid = std::atoi(ReadAll(pidFile).c_str());
    ASSERT_GT(pid, 0);
    int status = 0;
    // A zero return means the child is still running and has not been reaped by the wait.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the encoder should still run";
    EXPECT_EQ(::getsid(pid), pid) << "the encoder should lead a session of its own";
    // The fake writes its output only after sleeping, so nothing exists yet.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(output)));

    // Its console is gone, yet it writes to it and still finishes its file.
    ASSERT_TRUE(WaitForChild(pid, status, std::chrono::seconds(60)));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(output), MinimalMp3());
}

// ---- Runs that report their end, without a wait ----

// Handles events until `done` or a minute has passed.
bool HandleEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // The 50 ms limit makes `done` get checked again even when no event arrives.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // It reports false only when the minute ran out before `done` held.
    return done();
}

TEST_F(EncoderProcessTest, RunsGoOnSideBySideAndEachEndIsToldOnce) {
    RecordingSink firstSink;
    RecordingSink secondSink;
    std::vector<int> ends;
    // Each TEncoderRun starts its encoder without waiting and reports its end through the
    // callback, here by storing the exit status.
    TEncoderRun first(FakeCommand("--fake-say one --fake-sleep 300 --fake-exit 3"), firstSink,
                      [&](const RunOutcome& end) { ends.push_back(end.exitStatus); });
    TEncoderRun second(FakeCommand("--fake-say two --fake-exit 4"), secondSink,
                       [&](const RunOutcome& end) { ends.push_back(end.exitStatus); });
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());

    ASSERT_TRUE(HandleEventsUntil([&] { return ends.size() == 2; }));
    // The shorter run is told first; each run's output reached its own sink before its end.
    EXPECT_EQ(ends, (std::vector<int>{4, 3}));
    EXPECT_THAT(firstSink.All, HasSubstr("one"));
    EXPECT_THAT(secondSink.All, HasSubstr("two"));
    EXPECT_THAT(secondSink.All, ::testing::Not(HasSubstr("one")));
}

TEST_F(EncoderProcessTest, AProgramThatCannotStartIsToldFromTheEventLoop) {
    RecordingSink sink;
    std::vector<RunOutcome> ends;
    const TEncoderRun run(EncodeCommand(PathOf("missing"), "", "i.wav", "o.mp3"), sink,
                          [&](const RunOutcome& end) { ends.push_back(end); });
    EXPECT_FALSE(run.Started());
    EXPECT_EQ(run.StartFailure().error, std::strerror(ENOENT));
    // The failure is kept in StartFailure at once, but the callback fires only later from the
    // event loop, never within the constructor.
    EXPECT_TRUE(ends.empty()) << "never from inside the start";

    ASSERT_TRUE(HandleEventsUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends.front().state, RunOutcome::State::NotStarted);
}

TEST_F(EncoderProcessTest, ARunDestroyedBeforeItsEndLeavesTheEncoderToFinish) {
    const std::string pidFile = PathOf("pid");
    const std::string output = PathOf("out.mp3");
    bool told = false;
    {
        RecordingSink sink;
        const TEncoderRun run(
            FakeCommand("--fake-pid-file " + pidFile + " --fake-sleep 300", "in.wav", output), sink,
            [&](const RunOutcome&) { told = true; });
        ASSERT_TRUE(run.Started());
        // Waiting for the pid file ensures the encoder is running before the run is destroyed at
        // the end of this block.
        ASSERT_TRUE(HandleEventsUntil([&] { return !ReadAll(pidFile).empty(); }));
    }
    const pid_t pid = std::atoi(ReadAll(pidFile).c_str());
    ASSERT_GT(pid, 0);
    int status = 0;
    // The test reaps the encoder itself; a clean exit and a complete file show it finished after
    // its run was gone.
    ASSERT_TRUE(WaitForChild(pid, status, std::chrono::seconds(60)));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(output), MinimalMp3());
    // Lets any queued end notice be delivered before checking that none reached the callback.
    QCoreApplication::processEvents();
    EXPECT_FALSE(told) << "a run that is gone tells nobody";
}

}  // namespace
}  // namespace quaddle
