// The engine with real processes end to end: Debian's lame, the fake encoder, the trash.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Batch.h"
#include "EncoderCommand.h"
#include "FileServices.h"
#include "ProcessServices.h"
#include "ProcessTestSupport.h"
#include "WavFile.h"

extern char** environ;

namespace quaddle {
namespace {

double WavSeconds(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const auto get = [&bytes](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value =
                value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return -1;
    }
    std::uint32_t byteRate = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = get(at + 4, 4);
        if (id == "fmt " && at + 16 <= bytes.size()) {
            byteRate = get(at + 8 + 8, 4);
        } else if (id == "data" && byteRate > 0) {
            return static_cast<double>(size) / byteRate;
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

class DiscardingSink : public OutputSink {
public:
    void Append(std::string_view text) override { All += text; }
    std::string All;
};

std::string Lame() {
    return ResolveProgram("lame");
}

struct ProcessInfo {
    pid_t pid;
    std::string name;
    char state;
};

// The children of this process, from /proc.
std::vector<ProcessInfo> Children() {
    std::vector<ProcessInfo> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks, so it ends at the last ")".
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        char state = '?';
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) {
            children.push_back({pid, line.substr(open + 1, close - open - 1), state});
        }
    }
    return children;
}

class RealEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_FALSE(Lame().empty()) << "lame is not installed";
    }
    std::string PathOf(const std::string& name) const {
        return Dir.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir Dir;
};

TEST_F(RealEncoderTest, WavBecomesMp3AndDecodesBackToTheSameLength) {
    const std::string wav = PathOf("Tone 曲.wav");
    const std::string mp3 = PathOf("Tone 曲.mp3");
    const std::string decoded = PathOf("Decoded.wav");
    WriteWav(wav, 1.5);
    ProcessServices services;
    ASSERT_TRUE(services.EncoderExists("lame"));

    DiscardingSink encodeSink;
    const RunOutcome encoded = services.ExecAppWait(
        EncodeCommand("lame", "--alt-preset fast standard", wav, mp3), encodeSink);
    ASSERT_TRUE(encoded.Succeeded()) << encodeSink.All;
    EXPECT_GT(QFileInfo(QString::fromStdString(mp3)).size(), 1000);
    EXPECT_FALSE(encodeSink.All.empty()) << "lame's console output should reach the sink";

    DiscardingSink decodeSink;
    const RunOutcome decodedOutcome =
        services.ExecAppWait(DecodeCommand("lame", mp3, decoded), decodeSink);
    ASSERT_TRUE(decodedOutcome.Succeeded()) << decodeSink.All;
    EXPECT_NEAR(WavSeconds(decoded), 1.5, 0.1);
}

TEST_F(RealEncoderTest, FailingEncoderReportsItsStatus) {
    DiscardingSink sink;
    ProcessServices services;
    const RunOutcome outcome = services.ExecAppWait(
        EncodeCommand("lame", "--no-such-switch", PathOf("missing.wav"), PathOf("x.mp3")), sink);
    EXPECT_EQ(outcome.state, RunOutcome::State::Exited);
    EXPECT_NE(outcome.exitStatus, 0);
    EXPECT_FALSE(sink.All.empty());
}

TEST_F(RealEncoderTest, UnknownEncoderIsNotStarted) {
    DiscardingSink sink;
    ProcessServices services;
    EXPECT_FALSE(services.EncoderExists("quaddle-no-such-encoder"));
    const RunOutcome outcome =
        services.ExecAppWait(EncodeCommand("quaddle-no-such-encoder", "", "a.wav", "a.mp3"), sink);
    EXPECT_EQ(outcome.state, RunOutcome::State::NotStarted);
    EXPECT_EQ(outcome.error, "No such file or directory");
}

// The encoder as it is, and started through a shell script, which sets up its own signal mask.
class EncoderOutlivesFrontEndTest : public RealEncoderTest,
                                    public testing::WithParamInterface<bool> {};

TEST_P(EncoderOutlivesFrontEndTest, EncoderOutlivesAFrontEndThatQuitsMidRun) {
    // Orphans of the front end become this process's children, so the encoder can be found and
    // its end awaited once the front end is gone.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct SubreaperOff {
        ~SubreaperOff() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } subreaperOff;

    // Long enough that lame needs well over the front end's 100 ms.
    constexpr double kSeconds = 120;
    const std::string wav = PathOf("Long.wav");
    const std::string mp3 = PathOf("Long.mp3");
    WriteWav(wav, kSeconds);

    const std::string frontEnd = QUADDLE_QUIT_MID_RUN;
    std::string encoder = "lame";
    if (GetParam()) {
        // lame runs as the shell's child; the shell ends with lame's status.
        encoder = PathOf("lame-wrapper");
        std::ofstream(encoder) << "#!/bin/sh\nlame \"$@\"\n";
        ASSERT_EQ(::chmod(encoder.c_str(), 0755), 0);
    }
    std::vector<char*> argv = {const_cast<char*>(frontEnd.c_str()), const_cast<char*>(wav.c_str()),
                               const_cast<char*>(mp3.c_str()), encoder.data(), nullptr};
    pid_t frontEndPid = 0;
    ASSERT_EQ(::posix_spawn(&frontEndPid, frontEnd.c_str(), nullptr, nullptr, argv.data(), environ),
              0);
    int status = 0;
    ASSERT_TRUE(WaitForChild(frontEndPid, status, std::chrono::seconds(60)));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the front end's wait should end with the quit";

    std::optional<ProcessInfo> lame;
    for (const ProcessInfo& child : Children()) {
        if (child.name == (GetParam() ? "lame-wrapper" : "lame")) {
            lame = child;
        }
    }
    ASSERT_TRUE(lame.has_value()) << "lame should have outlived the front end";
    EXPECT_NE(lame->state, 'Z') << "lame should still run when the front end has gone";

    ASSERT_TRUE(WaitForChild(lame->pid, status, std::chrono::seconds(240)));
    ASSERT_TRUE(WIFEXITED(status)) << "lame ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string decoded = PathOf("Decoded.wav");
    DiscardingSink sink;
    ASSERT_TRUE(
        ProcessServices().ExecAppWait(DecodeCommand("lame", mp3, decoded), sink).Succeeded())
        << sink.All;
    EXPECT_NEAR(WavSeconds(decoded), kSeconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Directly, EncoderOutlivesFrontEndTest, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(ThroughAShellScript, EncoderOutlivesFrontEndTest, testing::Values(true));

// A window that answers the delete-sources question with No and notes how each file ended.
class QuietWindow : public BatchWindow {
public:
    class Console : public RunConsole {
    public:
        void Append(std::string_view) override {}
        std::vector<std::string> LastLines(int) const override { return {}; }
        void Finish() override {}
    };

    void ShowBusyLook(const std::string&, int, int) override {}
    void ShowIdleLook() override {}
    Answer AskQuestion(const std::string&, const std::string&) override { return Answer::No; }
    ReplaceAnswer AskReplace(const std::string&, const std::string&) override {
        return ReplaceAnswer::SkipThose;
    }
    void ShowDeleteSourceMark(bool) override {}
    void ShowInformation(const std::string& text, const std::string&) override {
        Messages.push_back(text);
    }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void DropStarted(unsigned, const std::vector<std::string>&) override {}
    std::unique_ptr<RunConsole> OpenEncoderConsole(const std::string&, const std::string&,
                                                   bool) override {
        ++Consoles;
        return std::make_unique<Console>();
    }
    void FileEnded(const FileEnd& end) override {
        Finished.push_back(end.how == FileEnd::How::Converted);
        if (!end.reason.empty()) {
            Reasons.push_back(end.reason);
        }
    }
    void ReportFileProblem(const std::string& path, const std::string& reason) override {
        Messages.push_back(path + ": " + reason);
    }
    void ReportNote(const std::string&, const std::string&) override {}
    void BatchEnded(const BatchSummary&) override {}
    void ShowErrorReport(const std::string& text) override { Messages.push_back(text); }
    bool HoldForModalDialog(std::function<void()>) override { return false; }

    int Consoles = 0;
    std::vector<bool> Finished;
    std::vector<std::string> Reasons;
    std::vector<std::string> Messages;
};

TEST_F(RealEncoderTest, BatchTrashesOnlySourcesWhoseRunSucceeded) {
    // The test process's own home (see main.cpp).
    const QDir home = QDir::home();

    struct Case {
        std::string encoder;
        std::string switches;
        bool decode;
        bool trashed;
    };
    // The failing runs still write their output file, so only the way the run ended decides; the
    // output of a failed run is removed. The real lame writes into the output file that the batch
    // made for it, both ways, so its results count.
    const std::vector<Case> cases = {
        {QUADDLE_FAKE_ENCODER, "--fake-exit 1", false, false},
        {QUADDLE_FAKE_ENCODER, "--fake-kill", false, false},
        {QUADDLE_FAKE_ENCODER, "", false, true},
        {"lame", "--quiet", false, true},
        {"lame", "", true, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.encoder + " " + c.switches);
        const std::string name = "Song" + std::to_string(i);
        const std::string wav = PathOf(name + ".wav");
        WriteWav(wav, 0.1);
        std::string source = wav;
        if (c.decode) {
            source = PathOf(name + ".mp3");
            DiscardingSink sink;
            ASSERT_TRUE(ProcessServices()
                            .ExecAppWait(EncodeCommand("lame", "--quiet", wav, source), sink)
                            .Succeeded());
            std::filesystem::remove(wav);
        }
        const std::string output = PathOf(name + (c.decode ? ".wav" : ".mp3"));

        TOptions options;
        options.Encoder = c.encoder;
        options.Switches = c.switches;
        options.DeleteSource = true;
        QuietWindow window;
        ProcessServices services;
        TBatch batch(options, window, services);
        batch.Drop({source});
        // The runs end from the event loop.
        while (batch.Busy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }

        EXPECT_EQ(FileExists(output), c.trashed);
        EXPECT_EQ(window.Finished, std::vector<bool>{c.trashed})
            << testing::PrintToString(window.Reasons);
        EXPECT_TRUE(window.Messages.empty()) << testing::PrintToString(window.Messages);
        EXPECT_EQ(FileExists(source), !c.trashed);
        EXPECT_EQ(
            FileExists(home.filePath(QStringLiteral(".local/share/Trash/files/")).toStdString() +
                       ExtractFileName(source)),
            c.trashed);
    }
}

TEST_F(RealEncoderTest, QuitWithRunsGoingLeavesEachEncoderToFinishItsFile) {
    TOptions options;
    options.Encoder = QUADDLE_FAKE_ENCODER;
    options.Switches = "--fake-sleep 1000";
    options.RunsAtOnce = 2;
    options.DeleteSource = true;
    QuietWindow window;
    ProcessServices services;
    TBatch batch(options, window, services);
    const std::vector<std::string> sources{PathOf("One.wav"), PathOf("Two.wav"),
                                           PathOf("Three.wav")};
    for (const std::string& source : sources) {
        WriteWav(source, 0.1);
    }
    batch.Drop(sources);
    ASSERT_EQ(window.Consoles, 2) << "two runs going";

    batch.Quit();

    EXPECT_FALSE(batch.Busy());
    EXPECT_EQ(window.Reasons,
              (std::vector<std::string>{batch_text::kClosedWhileRunning,
                                        batch_text::kClosedWhileRunning, batch_text::kClosed}));
    // The encoders run on by themselves to the end of their files; no source goes to the trash.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto finished = [&] {
        return FileExists(PathOf("One.mp3")) && FileExists(PathOf("Two.mp3")) &&
               std::filesystem::file_size(PathOf("One.mp3")) > 0 &&
               std::filesystem::file_size(PathOf("Two.mp3")) > 0;
    };
    while (!finished() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(finished());
    for (const std::string& source : sources) {
        EXPECT_TRUE(FileExists(source)) << source;
    }
    EXPECT_FALSE(FileExists(PathOf("Three.mp3")));
}

TEST_F(RealEncoderTest, QuitAfterAnEncoderEndedUntoldStillVerifiesItsRun) {
    TOptions options;
    options.Encoder = QUADDLE_FAKE_ENCODER;
    const std::string pidFile = PathOf("encoder.pid");
    options.Switches = "--fake-pid-file " + pidFile;
    options.DeleteSource = true;
    QuietWindow window;
    ProcessServices services;
    TBatch batch(options, window, services);
    const std::string source = PathOf("Ended.wav");
    WriteWav(source, 0.1);
    batch.Drop({source});

    // The encoder has ended, and the event loop has not told the batch yet.
    const auto ended = [&] {
        std::ifstream pid(pidFile);
        std::string number;
        std::ifstream stat;
        if (pid >> number) {
            stat.open("/proc/" + number + "/stat");
        }
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended());

    batch.Quit();

    EXPECT_EQ(window.Finished, std::vector<bool>{true}) << testing::PrintToString(window.Reasons);
    EXPECT_TRUE(FileExists(PathOf("Ended.mp3")));
    EXPECT_TRUE(FileExists(source)) << "the program is ending: no source goes to the trash";
}

}  // namespace
}  // namespace quaddle
