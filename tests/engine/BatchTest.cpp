#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "AudioBytes.h"
#include "Batch.h"
#include "Error.h"

namespace quaddle {
namespace {

namespace fs = std::filesystem;

// Records what the batch shows, in order, as short lines. Files not converted are listed as the
// window lists them: "problem NAME: Skipped: reason." or "problem NAME: Reason.".
class FakeWindow : public BatchWindow {
public:
    class Console : public RunConsole {
    public:
        explicit Console(std::vector<std::string>& log) : m_log(log) {}
        void Append(std::string_view text) override {
            m_log.push_back("output " + std::string(text));
        }
        std::vector<std::string> LastLines(int) const override { return {"last line"}; }
        void Finish() override { m_log.push_back("console closed"); }

    private:
        std::vector<std::string>& m_log;
    };

    void ShowBusyLook(const std::string&, int number, int count) override {
        Log.push_back("busy " + std::to_string(number) + " of " + std::to_string(count));
    }
    void ShowIdleLook() override { Log.push_back("idle"); }
    Answer AskQuestion(const std::string& text, const std::string& caption) override {
        Log.push_back("question " + caption);
        EXPECT_EQ(text, batch_text::kDeleteQuestion);
        return NextAnswer;
    }
    ReplaceAnswer AskReplace(const std::string& text, const std::string& caption) override {
        Log.push_back("question " + caption + ": " + text);
        return NextReplaceAnswer;
    }
    void ShowDeleteSourceMark(bool marked) override {
        Log.push_back(marked ? "mark on" : "mark off");
    }
    void ShowInformation(const std::string& text, const std::string& caption) override {
        EXPECT_EQ(text, batch_text::kEncoderMissing);
        Log.push_back("information " + caption);
    }
    void ShowMessage(const std::string& text) override { Log.push_back("message " + text); }
    void DropStarted(unsigned drop, const std::vector<std::string>& files) override {
        Log.push_back("drop " + std::to_string(drop) + ": " + std::to_string(files.size()) +
                      " files");
    }
    std::unique_ptr<RunConsole> OpenEncoderConsole(const std::string&, const std::string& title,
                                                   bool minimized) override {
        Log.push_back(std::string(minimized ? "minimized " : "") + "console " + title);
        return std::make_unique<Console>(Log);
    }
    void FileEnded(const FileEnd& end) override {
        const std::string name = fs::path(end.path).filename().string();
        Ends.push_back(end);
        switch (end.how) {
            case FileEnd::How::Converted:
                Log.push_back("converted " + name);
                break;
            case FileEnd::How::Skipped:
                Log.push_back("problem " + name + ": Skipped: " + end.reason + ".");
                break;
            case FileEnd::How::NotConverted: {
                std::string reason = end.reason;
                reason.front() = static_cast<char>(std::toupper(reason.front()));
                Log.push_back("problem " + name + ": " + reason + ".");
                break;
            }
        }
    }
    void ReportFileProblem(const std::string& path, const std::string& reason) override {
        Log.push_back("problem " + fs::path(path).filename().string() + ": " + reason);
    }
    void ReportNote(const std::string& path, const std::string& note) override {
        Log.push_back("note " + fs::path(path).filename().string() + ": " + note);
    }
    void BatchEnded(const BatchSummary& summary) override {
        Log.push_back("summary " + std::to_string(summary.drop) + ": " + SummaryText(summary));
    }
    void ShowErrorReport(const std::string& text) override { Log.push_back("error " + text); }
    bool HoldForModalDialog(std::function<void()>) override { return Holding; }

    bool Holding = false;  // as while a modal dialog is open
    Answer NextAnswer = Answer::No;
    ReplaceAnswer NextReplaceAnswer = ReplaceAnswer::Replace;
    std::vector<std::string> Log;
    std::vector<FileEnd> Ends;
};

// Stands in for the encoder: records each run, writes its output file unless told otherwise and
// ends it from the event loop, and for the trash: moves what it trashes into a folder of its own.
// What DuringRun does happens while the run is going, so a drop there is a drop during a run.
class FakeServices : public EncoderServices {
public:
    struct FakeRun : EncoderRun {
        QObject context;
    };

    bool EncoderExists(const std::string& encoder) override { return encoder == "lame"; }
    std::unique_ptr<EncoderRun> StartEncoder(
        const EncoderCommand& command, OutputSink&,
        std::function<void(const RunOutcome&)> ended) override {
        Runs.push_back(command);
        RunOutcome outcome = NextOutcome;
        if (outcome.Started() && WriteOutput) {
            std::ofstream(command.arguments.back(), std::ios::binary)
                << Output.value_or(MinimalAudioFor(command.arguments.back()));
        }
        if (DuringRun) {
            // Taken before the call, so that a nested drop's runs don't call it again.
            auto during = std::exchange(DuringRun, nullptr);
            during(command);
        }
        // Told from the event loop, as a real run's end is; a run dropped first tells nobody.
        MostRunning = std::max(MostRunning, ++Running);
        auto run = std::make_unique<FakeRun>();
        QMetaObject::invokeMethod(
            &run->context,
            [this, ended, outcome] {
                --Running;
                ended(outcome);
            },
            Qt::QueuedConnection);
        return run;
    }
    WhyNot RecycleFile(const std::string& path) override {
        if (!TrashWorks) {
            return "no trash here";
        }
        Recycled.push_back(path);
        std::error_code ignored;
        fs::create_directories(TrashDir, ignored);
        fs::rename(
            path,
            TrashDir / (std::to_string(Recycled.size()) + "-" + fs::path(path).filename().string()),
            ignored);
        return {};
    }

    RunOutcome NextOutcome{RunOutcome::State::Exited, 0, 0, {}};
    bool WriteOutput = true;
    // What a run writes; none: the smallest file of the output's kind.
    std::optional<std::string> Output;
    bool TrashWorks = true;
    fs::path TrashDir;
    std::function<void(const EncoderCommand&)> DuringRun;
    std::vector<EncoderCommand> Runs;
    std::vector<std::string> Recycled;
    int Running = 0;      // runs started and not yet ended
    int MostRunning = 0;  // the most that ran side by side
};

class BatchTest : public testing::Test {
protected:
    // A drop on the window: the batch goes on from the event loop until it has ended.
    void Drop(std::vector<std::string> files) {
        Batch.Drop(std::move(files));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (Batch.Busy() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_FALSE(Batch.Busy()) << "the batch did not end";
    }

    std::string Path(const std::string& name) const {
        return (fs::path(Dir.path().toStdString()) / name).string();
    }
    void SetUp() override { Services.TrashDir = Path("trash"); }

    // Creates source files, returns their paths: an MP3 for a name ending in ".mp3", else a WAV.
    std::vector<std::string> Sources(std::initializer_list<const char*> names) const {
        std::vector<std::string> paths;
        for (const char* name : names) {
            paths.push_back(Path(name));
            const bool mp3 = AsciiLowerCase(fs::path(name).extension().string()) == ".mp3";
            std::ofstream(paths.back(), std::ios::binary) << (mp3 ? MinimalMp3() : MinimalWav());
        }
        return paths;
    }
    std::vector<std::string> Problems() const {
        std::vector<std::string> problems;
        for (const std::string& line : Window.Log) {
            if (line.rfind("problem ", 0) == 0) {
                problems.push_back(line.substr(8));
            }
        }
        return problems;
    }
    std::vector<std::string> RunInputs() const {
        std::vector<std::string> inputs;
        for (const EncoderCommand& run : Services.Runs) {
            inputs.push_back(fs::path(run.arguments[run.arguments.size() - 2]).filename().string());
        }
        return inputs;
    }
    std::vector<std::string> RecycledNames() const {
        std::vector<std::string> names;
        for (const std::string& path : Services.Recycled) {
            names.push_back(fs::path(path).filename().string());
        }
        return names;
    }

    QTemporaryDir Dir;
    TOptions Options;
    FakeWindow Window;
    FakeServices Services;
    TBatch Batch{Options, Window, Services};
};

TEST_F(BatchTest, EncodesEachFileInDropOrder) {
    Options.OutputDir = Path("out/mp3");  // created when missing
    Drop(Sources({"b.wav", "a.WAV", "c.flac"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"b.wav", "a.WAV", "c.flac"}));
    ASSERT_EQ(Services.Runs.size(), 3u);
    EXPECT_EQ(Services.Runs[1].program, "lame");
    EXPECT_EQ(Services.Runs[1].arguments,
              (std::vector<std::string>{"--alt-preset", "fast", "standard", Path("a.WAV"),
                                        Path("out/mp3") + "/a.mp3"}));
    EXPECT_EQ(Services.Runs[2].arguments.back(), Path("out/mp3") + "/c.fmp3");
    EXPECT_TRUE(fs::is_directory(Path("out/mp3")));
    EXPECT_EQ(Batch.FileIndex(), 3);
    EXPECT_TRUE(Services.Recycled.empty());
    EXPECT_EQ(Window.Log.front(), "drop 1: 3 files");
    EXPECT_EQ(Window.Log[1], "busy 1 of 3");
    EXPECT_EQ(Window.Log.back(), "summary 1: 3 converted");
    // Each file's end names its result, for the report and the file manager.
    ASSERT_EQ(Window.Ends.size(), 3u);
    EXPECT_EQ(Window.Ends[1].output, Path("out/mp3") + "/a.mp3");
}

TEST_F(BatchTest, DecodesWithoutSwitches) {
    Options.Minimize = true;
    Drop(Sources({"a.MP3"}));

    ASSERT_EQ(Services.Runs.size(), 1u);
    EXPECT_EQ(Services.Runs[0].arguments,
              (std::vector<std::string>{"--decode", Path("a.MP3"), Path("a.wav")}));
    // The console is titled with the file and how far the batch is; the command is its first line.
    EXPECT_EQ(Window.Log,
              (std::vector<std::string>{
                  "drop 1: 1 files", "busy 1 of 1", "minimized console a.MP3 - 1 of 1 - Quaddle",
                  "output lame" + Services.Runs[0].display + "\n", "console closed",
                  "converted a.MP3", "idle", "summary 1: 1 converted"}));
}

TEST_F(BatchTest, FirstPathOfNeitherKindConvertsNothingAndSaysSo) {
    Drop(Sources({"cover.jpg", "b.wav"}));
    Drop({});
    EXPECT_TRUE(Services.Runs.empty());
    const std::string why =
        ": The drop's first file, cover.jpg, is neither a WAV nor an MP3 file, so nothing in the "
        "drop was converted.";
    EXPECT_EQ(Problems(), (std::vector<std::string>{"cover.jpg" + why, "b.wav" + why}));
}

TEST_F(BatchTest, MissingEncoderShowsOnlyItsBox) {
    Options.Encoder = "no-such-encoder";
    Options.DeleteSource = true;
    Drop(Sources({"a.wav"}));
    Drop(Sources({"a.mp3"}));

    const std::string why =
        ": The encoder could not be found (its location is set with Options/LAME...).";
    EXPECT_EQ(Window.Log, (std::vector<std::string>{
                              "question Warning - Source Files Will Be Deleted", "drop 1: 1 files",
                              "information Encoder Not Available", "problem a.wav" + why,
                              "summary 1: 0 converted, 1 not converted",
                              "question Warning - Source Files Will Be Deleted", "drop 2: 1 files",
                              "information Decoder Not Available", "problem a.mp3" + why,
                              "summary 2: 0 converted, 1 not converted"}));
    EXPECT_TRUE(Services.Runs.empty());
    EXPECT_EQ(Batch.FileIndex(), 0);
}

struct QuestionCase {
    Answer answer;
    bool runs;
    bool deleteSourceAfter;
    bool recycled;
};

void PrintTo(const QuestionCase& c, std::ostream* out) {
    *out << (c.answer == Answer::Yes ? "Yes" : c.answer == Answer::No ? "No" : "Cancel");
}

class DeleteQuestionTest : public BatchTest, public testing::WithParamInterface<QuestionCase> {};

TEST_P(DeleteQuestionTest, AnswerDecidesTheBatch) {
    const QuestionCase& c = GetParam();
    // A batch before leaves its state behind: one file done, and Cancel chosen.
    Drop(Sources({"earlier.wav"}));
    Batch.Cancel();
    Options.DeleteSource = true;
    Window.NextAnswer = c.answer;

    Drop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(Services.Runs.size(), c.runs ? 3u : 1u);
    EXPECT_EQ(Options.DeleteSource, c.deleteSourceAfter);
    EXPECT_EQ(RecycledNames(), c.recycled ? (std::vector<std::string>{"a.wav", "b.wav"})
                                          : std::vector<std::string>{});
    EXPECT_EQ(Batch.FileIndex(), c.runs ? 2 : 1);  // Cancel leaves the batch state alone
    EXPECT_EQ(Batch.CancelRequested(), !c.runs);
    const bool markCleared =
        std::find(Window.Log.begin(), Window.Log.end(), "mark off") != Window.Log.end();
    EXPECT_EQ(markCleared, c.answer == Answer::Yes);
    if (!c.runs) {
        // Not converted, and the user is told why.
        EXPECT_EQ(
            Problems(),
            (std::vector<std::string>{
                "a.wav: Cancel was the answer to the question about deleting source files.",
                "b.wav: Cancel was the answer to the question about deleting source files."}));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteQuestionTest,
                         testing::Values(QuestionCase{Answer::Yes, true, false, false},
                                         QuestionCase{Answer::No, true, true, true},
                                         QuestionCase{Answer::Cancel, false, true, false}));

// A WAV whose header announces more samples than the file holds, as a decode onto a full disk
// leaves it.
std::string TruncatedWav() {
    return MinimalWav(1000).substr(0, 1000);
}

struct FailureCase {
    const char* name;
    RunOutcome outcome;
    bool writesOutput;
    std::optional<std::string> output;  // what the run writes; none: a proper file of its kind
    const char* message;                // the plain message, or nullptr
    const char* reason;                 // the start of what the user is told of the file
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedRunTest : public BatchTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRunTest, SourceStaysOutputGoesAndTheUserIsToldWhy) {
    const FailureCase& c = GetParam();
    Options.DeleteSource = true;
    Services.NextOutcome = c.outcome;
    Services.WriteOutput = c.writesOutput;
    Services.Output = c.output;
    const bool decode = std::string(c.name).find("Wav") != std::string::npos;

    Drop(decode ? Sources({"a.mp3", "b.mp3"}) : Sources({"a.wav", "b.wav"}));

    // A failed file does not stop its batch; an encoder that cannot be started does, with one
    // message for the batch.
    const bool started = c.outcome.Started();
    EXPECT_EQ(Services.Runs.size(), started ? 2u : 1u);
    EXPECT_TRUE(Services.Recycled.empty());
    const auto messages = std::count(Window.Log.begin(), Window.Log.end(),
                                     std::string("message ") + (c.message ? c.message : ""));
    EXPECT_EQ(messages, c.message ? 1 : 0);
    const std::vector<std::string> problems = Problems();
    ASSERT_EQ(problems.size(), 2u) << testing::PrintToString(Window.Log);
    const std::string a = decode ? "a.mp3: " : "a.wav: ";
    const std::string b = decode ? "b.mp3: " : "b.wav: ";
    EXPECT_EQ(problems[0].rfind(a + c.reason, 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind(b + (started ? c.reason : "The encoder could not be started."), 0),
              0u)
        << problems[1];
    // The entry shows the last lines of the run's output, and names no result.
    EXPECT_EQ(Window.Ends[0].outputTail, std::vector<std::string>{"last line"});
    EXPECT_TRUE(Window.Ends[0].output.empty());
    // What a failed run left at its output path was its own, and is no result.
    EXPECT_FALSE(fs::exists(Path(decode ? "a.wav" : "a.mp3")));
    EXPECT_FALSE(fs::exists(Path(decode ? "b.wav" : "b.mp3")));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedRunTest,
    testing::Values(
        FailureCase{"NotStarted",
                    {RunOutcome::State::NotStarted, 0, 0, "No such file"},
                    false,
                    {},
                    batch_text::kEncodingFailed,
                    "The encoder could not be started: No such file."},
        FailureCase{"ExitStatus1",
                    {RunOutcome::State::Exited, 1, 0, {}},
                    true,
                    {},
                    nullptr,
                    "The encoder ended with status 1; the incomplete output was removed."},
        FailureCase{"Killed",
                    {RunOutcome::State::Killed, 0, 9, {}},
                    true,
                    {},
                    nullptr,
                    "The encoder was stopped by signal 9; the incomplete output was removed."},
        FailureCase{"NoOutput",
                    {RunOutcome::State::Exited, 0, 0, {}},
                    false,
                    {},
                    nullptr,
                    "The encoder wrote no output file."},
        FailureCase{"TextInsteadOfMp3",
                    {RunOutcome::State::Exited, 0, 0, {}},
                    true,
                    "not audio\n",
                    nullptr,
                    "The output is not an MP3 file; the incomplete output was removed."},
        FailureCase{"TruncatedWav",
                    {RunOutcome::State::Exited, 0, 0, {}},
                    true,
                    TruncatedWav(),
                    nullptr,
                    "The output WAV file is incomplete: its header announces 4044 bytes, the "
                    "file holds 1000"},
        FailureCase{"EmptyWav",
                    {RunOutcome::State::Exited, 0, 0, {}},
                    true,
                    std::string(),
                    nullptr,
                    "The encoder wrote no output file."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BatchTest, SourceThatWouldBeItsOwnOutputIsSkipped) {
    Options.DeleteSource = true;
    Drop(Sources({"a.wav", "b.mp3", "c.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "c.wav"}));
    EXPECT_EQ(RecycledNames(), (std::vector<std::string>{"a.wav", "c.wav"}));
    EXPECT_EQ(Batch.FileIndex(), 3);
    // Said as a person understands it.
    EXPECT_EQ(Problems(), (std::vector<std::string>{
                              "b.mp3: Skipped: an MP3 in a drop that makes MP3s from WAV files."}));
}

// ---- Sources that are not run ----

struct SkipCase {
    const char* name;
    std::function<void(const std::string& path)> make;  // makes the first source
    const char* switches;
    const char* reason;  // the start of what the user is told; nullptr: the file runs
};

void PrintTo(const SkipCase& c, std::ostream* out) {
    *out << c.name;
}

class SkippedSourceTest : public BatchTest, public testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedSourceTest, IsReportedNeverRunNeverTrashedAndTheBatchGoesOn) {
    const SkipCase& c = GetParam();
    Options.DeleteSource = true;
    Options.Switches = c.switches;
    const std::string first = Path("x.wav");
    c.make(first);
    Drop({first, Sources({"b.wav"}).front()});

    if (c.reason == nullptr) {
        EXPECT_EQ(RunInputs(), (std::vector<std::string>{"x.wav", "b.wav"}));
        EXPECT_TRUE(Problems().empty()) << testing::PrintToString(Problems());
        return;
    }
    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"b.wav"}));
    EXPECT_EQ(RecycledNames(), (std::vector<std::string>{"b.wav"}));
    ASSERT_EQ(Problems().size(), 1u);
    EXPECT_EQ(Problems()[0].rfind(std::string("x.wav: Skipped: ") + c.reason, 0), 0u)
        << Problems()[0];
    EXPECT_FALSE(fs::exists(Path("x.mp3")));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SkippedSourceTest,
    testing::Values(
        SkipCase{"Text", [](const std::string& p) { std::ofstream(p) << "hello world\n"; }, "",
                 "it is not a WAV file"},
        SkipCase{"Empty", [](const std::string& p) { std::ofstream{p}; }, "", "it is empty"},
        SkipCase{"NamedPipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "",
                 "it is not a regular file"},
        // A folder stands for the audio files in it; this one holds none.
        SkipCase{"Directory", [](const std::string& p) { fs::create_directory(p); }, "",
                 "the folder holds no WAV or MP3 files"},
        SkipCase{"Missing", [](const std::string&) {}, "", "it cannot be read"},
        SkipCase{"Mp3NamedWav",
                 [](const std::string& p) { std::ofstream(p, std::ios::binary) << MinimalMp3(); },
                 "", "it is not a WAV file"},
        // Raw samples have no header: with "-r" the switches say what they are.
        SkipCase{"RawSamplesAsked", [](const std::string& p) { std::ofstream(p) << "raw samples"; },
                 "-r -s 44.1", nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BatchTest, Mp3SourceMustStartLikeOne) {
    const std::vector<std::string> sources = Sources({"a.mp3", "b.mp3"});
    std::ofstream(sources[0], std::ios::binary) << MinimalWav();
    Drop(sources);

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"b.mp3"}));
    EXPECT_EQ(Problems(),
              (std::vector<std::string>{"a.mp3: Skipped: it is not an MP3 file (it starts with "
                                        "neither an ID3 tag nor an MPEG audio frame)."}));
}

// ---- What lies at the output path ----

TEST_F(BatchTest, WhateverLiesAtTheOutputPathGoesToTheTrashFirst) {
    Options.DeleteSource = true;
    const std::vector<std::string> sources = Sources({"a.wav", "b.wav", "c.wav"});
    std::ofstream(Path("a.mp3")) << "an older a.mp3";
    std::ofstream(Path("unrelated.txt")) << "not to be touched";
    fs::create_symlink(Path("unrelated.txt"), Path("b.mp3"));
    fs::create_symlink(Path("nowhere"), Path("c.mp3"));

    Drop(sources);

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    // Each output first, then its source once converted.
    EXPECT_EQ(RecycledNames(),
              (std::vector<std::string>{"a.mp3", "a.wav", "b.mp3", "b.wav", "c.mp3", "c.wav"}));
    std::ifstream unrelated(Path("unrelated.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unrelated), {}), "not to be touched");
    EXPECT_FALSE(fs::is_symlink(Path("b.mp3")));
    EXPECT_TRUE(fs::is_regular_file(Path("b.mp3")));
    EXPECT_TRUE(fs::is_symlink(Services.TrashDir / "3-b.mp3"));
    EXPECT_NE(
        std::find(Window.Log.begin(), Window.Log.end(),
                  "output The file already at " + Path("a.mp3") + " was moved to the trash.\n"),
        Window.Log.end());
    EXPECT_TRUE(Problems().empty());
    // Each earlier file is a note of its own, and the batch's summary counts them.
    EXPECT_EQ(std::count_if(Window.Log.begin(), Window.Log.end(),
                            [](const std::string& line) { return line.rfind("note ", 0) == 0; }),
              3);
    EXPECT_EQ(Window.Log.back(), "summary 1: 3 converted, 3 earlier files moved to the trash");
}

TEST_F(BatchTest, OutputThatCannotBeTrashedSkipsTheFile) {
    Options.DeleteSource = true;
    Services.TrashWorks = false;
    const std::vector<std::string> sources = Sources({"a.wav"});
    std::ofstream(Path("a.mp3")) << "an older a.mp3";

    Drop(sources);

    EXPECT_TRUE(Services.Runs.empty());
    EXPECT_EQ(Problems(),
              (std::vector<std::string>{"a.wav: Skipped: the file already at " + Path("a.mp3") +
                                        " could not be moved to the trash (no trash "
                                        "here)."}));
    EXPECT_TRUE(fs::exists(Path("a.wav")));
}

TEST_F(BatchTest, SourceThatCannotBeTrashedIsReportedAndStays) {
    Options.DeleteSource = true;
    Services.TrashWorks = false;
    Drop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(Problems(), (std::vector<std::string>{
                              "a.wav: Converted, but the source could not be moved to the trash: "
                              "no trash here. It stays where it is.",
                              "b.wav: Converted, but the source could not be moved to the trash: "
                              "no trash here. It stays where it is."}));
}

TEST_F(BatchTest, SourcesSharingAnOutputNameKeepBothResultsFindable) {
    Options.DeleteSource = true;
    fs::create_directories(Path("d1"));
    fs::create_directories(Path("d2"));
    Options.OutputDir = Path("out");
    Drop(Sources({"d1/take.wav", "d2/take.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"take.wav", "take.wav"}));
    // The second run trashes the first one's result like any other file in its way.
    EXPECT_EQ(RecycledNames(), (std::vector<std::string>{"take.wav", "take.mp3", "take.wav"}));
    EXPECT_EQ(Services.Recycled[1], Path("out") + "/take.mp3");
    EXPECT_TRUE(fs::exists(Path("out/take.mp3")));
}

TEST_F(BatchTest, NestedDropLeavesTheFilesOfARunStillGoingAlone) {
    // The interrupted run is still reading a.wav and writing a.mp3 when a.mp3 is dropped.
    const std::vector<std::string> nested{Path("a.mp3")};
    Services.DuringRun = [&](const EncoderCommand&) { Batch.Drop(nested); };
    Drop(Sources({"a.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav"}));
    const std::vector<std::string> problems = Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("a.mp3: Skipped: it or its output " + Path("a.wav") +
                                    " is in use by a run that is still going",
                                0),
              0u)
        << problems[0];
}

TEST_F(BatchTest, BareRelativeOutputDirectoryEndsTheBatchWithIdleLook) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(Dir.path());
    Options.OutputDir = "Output";
    Drop(Sources({"a.wav", "b.wav"}));
    QDir::setCurrent(previous);

    EXPECT_TRUE(Services.Runs.empty());
    EXPECT_FALSE(fs::exists(Path("Output")));
    EXPECT_EQ(Window.Log[1], "busy 1 of 2");
    EXPECT_EQ(Window.Log[2], "idle");
    const std::string why = ": An error ended the batch: Unable to create directory.";
    EXPECT_EQ(Problems(), (std::vector<std::string>{"a.wav" + why, "b.wav" + why}));
    // The error is reported once the batch has ended.
    EXPECT_EQ(Window.Log.back(), "error Unable to create directory");
}

TEST_F(BatchTest, OptionsChangedDuringAWaitApplyToTheNextFile) {
    Services.DuringRun = [&](const EncoderCommand&) {
        Options.Switches = "-V 0";
        Options.OutputDir = Path("later");
        Options.Minimize = true;
        Options.DeleteSource = true;  // no question now; the current file is trashed at its end
    };
    Drop(Sources({"a.wav", "b.wav"}));

    ASSERT_EQ(Services.Runs.size(), 2u);
    EXPECT_EQ(Services.Runs[0].arguments.front(), "--alt-preset");
    EXPECT_EQ(Services.Runs[0].arguments.back(), Path("a.mp3"));
    EXPECT_EQ(Services.Runs[1].arguments,
              (std::vector<std::string>{"-V", "0", Path("b.wav"), Path("later") + "/b.mp3"}));
    EXPECT_NE(std::find(Window.Log.begin(), Window.Log.end(),
                        "minimized console b.wav - 2 of 2 - Quaddle"),
              Window.Log.end());
    EXPECT_EQ(RecycledNames(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

TEST_F(BatchTest, CancelDuringARunEndsTheBatchAfterThatFile) {
    Options.DeleteSource = true;
    Services.DuringRun = [&](const EncoderCommand&) { Batch.Cancel(); };
    Drop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav"}));
    EXPECT_TRUE(Services.Recycled.empty()) << "a cancelled file's source is kept";
    EXPECT_EQ(Problems(),
              (std::vector<std::string>{"b.wav: Cancel ended the batch before this file."}));
}

TEST_F(BatchTest, QuittingDuringARunLeavesTheEncoderAndEndsQuietly) {
    // Ended by the quit alone, even when nothing asked the batch to cancel.
    Options.DeleteSource = true;
    Services.DuringRun = [&](const EncoderCommand&) {
        // Before the run's end, as an Exit chosen while the encoder runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { Batch.Quit(); }, Qt::QueuedConnection);
    };
    Drop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(Services.Runs.size(), 1u);
    EXPECT_TRUE(Services.Recycled.empty());
    for (const std::string& line : Window.Log) {
        EXPECT_EQ(line.rfind("message", 0), std::string::npos) << line;
    }
    EXPECT_EQ(Problems(),
              (std::vector<std::string>{
                  "a.wav: Quaddle was closed while the encoder ran; the encoder finishes the file "
                  "on its own, unchecked.",
                  "b.wav: Quaddle was closed before this file."}));
}

TEST_F(BatchTest, NestedDropRunsItsBatchAndTheInterruptedOneEnds) {
    Options.DeleteSource = true;
    const std::vector<std::string> nested = Sources({"x.mp3", "y.mp3"});
    Services.DuringRun = [&](const EncoderCommand&) { Batch.Drop(nested); };
    Drop(Sources({"a.wav", "b.wav", "c.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "x.mp3", "y.mp3"}));
    EXPECT_EQ(Services.Runs[1].arguments.front(), "--decode");
    // The interrupted batch finishes its own file, trashing its own source, and then ends; its
    // run and the nested batch's go on side by side, so either may end first.
    EXPECT_THAT(RecycledNames(), testing::UnorderedElementsAre("x.mp3", "y.mp3", "a.wav"));
    EXPECT_EQ(Batch.Files(), nested);
    // The files it leaves are listed, once each.
    const std::string why = ": A later drop replaced the batch before this file.";
    EXPECT_EQ(Problems(), (std::vector<std::string>{"b.wav" + why, "c.wav" + why}));
    EXPECT_EQ(Window.Ends.size(), 5u);
}

TEST_F(BatchTest, NestedDropWithoutABatchStillEndsTheInterruptedOne) {
    const std::vector<std::string> nested = Sources({"notes.txt", "d.wav", "e.wav"});
    Services.DuringRun = [&](const EncoderCommand&) { Batch.Drop(nested); };
    Drop(Sources({"a.wav", "b.wav"}));

    // Never goes on through the other drop's list as its own kind.
    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav"}));
}

TEST_F(BatchTest, CancelInANestedBatchEndsBoth) {
    const std::vector<std::string> nested = Sources({"x.wav", "y.wav"});
    Services.DuringRun = [&](const EncoderCommand&) {
        Services.DuringRun = [&](const EncoderCommand&) { Batch.Cancel(); };
        Batch.Drop(nested);
    };
    Drop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "x.wav"}));
}

// ---- Only the run's own output is touched ----

struct ForeignOutputCase {
    const char* name;
    int exitStatus;
    // What another program does to the output path while the run goes on.
    std::function<void(const std::string& output, const std::string& theirs)> meddle;
    const char* reason;  // what the user is told of the file, after "a.wav: "
    bool theirsStays;    // whether the other program's file is at the output path afterwards
};

void PrintTo(const ForeignOutputCase& c, std::ostream* out) {
    *out << c.name;
}

class ForeignOutputTest : public BatchTest,
                          public testing::WithParamInterface<ForeignOutputCase> {};

TEST_P(ForeignOutputTest, IsLeftAloneAndTheSourceStays) {
    const ForeignOutputCase& c = GetParam();
    Options.DeleteSource = true;
    Services.NextOutcome = {RunOutcome::State::Exited, c.exitStatus, 0, {}};
    const std::string theirs = Path("mine.mp3");
    std::ofstream(theirs, std::ios::binary) << "somebody else's file";
    Services.DuringRun = [&](const EncoderCommand& run) { c.meddle(run.arguments.back(), theirs); };

    Drop(Sources({"a.wav"}));

    EXPECT_TRUE(Services.Recycled.empty()) << "the source stays";
    EXPECT_TRUE(fs::exists(Path("a.wav")));
    std::string reason = c.reason;
    reason.replace(reason.find("..."), 3, Path("a.mp3"));
    EXPECT_EQ(Problems(), std::vector<std::string>{"a.wav: " + reason});
    if (c.theirsStays) {
        std::ifstream kept(Path("a.mp3"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "somebody else's file");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meddling, ForeignOutputTest,
    testing::Values(
        ForeignOutputCase{"MovedOverAFailingRun", 1,
                          [](const std::string& output, const std::string& theirs) {
                              fs::rename(theirs, output);
                          },
                          "The encoder ended with status 1; the file now at ... is another "
                          "program's and was left alone.",
                          true},
        ForeignOutputCase{"MovedOverASucceedingRun", 0,
                          [](const std::string& output, const std::string& theirs) {
                              fs::rename(theirs, output);
                          },
                          "The output file was replaced during the run; the file now at ... is "
                          "another program's and was left alone.",
                          true},
        ForeignOutputCase{"RemovedDuringTheRun", 0,
                          [](const std::string& output, const std::string&) { fs::remove(output); },
                          "Its output file ... was moved away or removed during the run.", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BatchTest, AnOutputThatCannotBeMadeSkipsTheFile) {
    std::ofstream(Path("not-a-folder")) << "a file";
    Options.OutputDir = Path("not-a-folder");
    Drop(Sources({"a.wav"}));

    EXPECT_TRUE(Services.Runs.empty());
    EXPECT_EQ(Problems(),
              (std::vector<std::string>{"a.wav: Skipped: its output file " + Path("not-a-folder") +
                                        "/a.mp3 could not be made: Not a directory."}));
}

// ---- Folders ----

TEST_F(BatchTest, AFolderStandsForItsAudioFilesWhereItWasDropped) {
    fs::create_directories(Path("album/cd 2"));
    fs::create_directories(Path("empty"));
    const std::vector<std::string> loose = Sources({"first.wav", "last.wav"});
    Sources({"album/track 10.wav", "album/track 2.wav", "album/cover.jpg", "album/cd 2/a.wav",
             "album/.hidden.wav"});

    Drop({loose[0], Path("album"), Path("empty"), loose[1]});

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"first.wav", "a.wav", "track 2.wav",
                                                     "track 10.wav", "last.wav"}));
    EXPECT_EQ(Problems(),
              (std::vector<std::string>{"empty: Skipped: the folder holds no WAV or MP3 files."}));
    EXPECT_NE(
        std::find(Window.Log.begin(), Window.Log.end(), "console track 10.wav - 4 of 5 - Quaddle"),
        Window.Log.end());
}

TEST_F(BatchTest, TheFirstFileInAFolderDecidesTheKind) {
    fs::create_directories(Path("mp3s"));
    Sources({"mp3s/b.mp3", "mp3s/a.mp3"});
    Drop({Path("mp3s")});

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(Services.Runs[0].arguments.front(), "--decode");
}

// ---- Runs at once ----

TEST_F(BatchTest, TwoAtOnceStartInDropOrderAndTrashEachSourceAfterItsOwnSuccess) {
    Options.RunsAtOnce = 2;
    Options.DeleteSource = true;
    Drop(Sources({"a.wav", "b.wav", "c.wav", "d.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "d.wav"}));
    EXPECT_EQ(Services.MostRunning, 2);
    EXPECT_THAT(RecycledNames(), testing::UnorderedElementsAre("a.wav", "b.wav", "c.wav", "d.wav"));
    // Each console counts the files started.
    for (const char* title :
         {"console c.wav - 3 of 4 - Quaddle", "console d.wav - 4 of 4 - Quaddle"}) {
        EXPECT_NE(std::find(Window.Log.begin(), Window.Log.end(), title), Window.Log.end())
            << title;
    }
    EXPECT_EQ(Window.Log.back(), "summary 1: 4 converted");
}

TEST_F(BatchTest, CancelStartsNothingNewAndLetsTheRunningOnesFinish) {
    Options.RunsAtOnce = 2;
    Options.DeleteSource = true;
    // Cancel once the second run is going.
    Services.DuringRun = [&](const EncoderCommand&) {
        Services.DuringRun = [&](const EncoderCommand&) { Batch.Cancel(); };
    };
    Drop(Sources({"a.wav", "b.wav", "c.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_TRUE(fs::exists(Path("a.mp3")) && fs::exists(Path("b.mp3")));
    EXPECT_TRUE(Services.Recycled.empty()) << "no source is trashed after Cancel";
    EXPECT_EQ(Problems(),
              (std::vector<std::string>{"c.wav: Cancel ended the batch before this file."}));
}

TEST_F(BatchTest, AnOutputClaimedByARunStillGoingIsNeverStartedTwice) {
    Options.RunsAtOnce = 4;
    fs::create_directories(Path("d1"));
    fs::create_directories(Path("d2"));
    Options.OutputDir = Path("out");
    Drop(Sources({"d1/take.wav", "d2/take.wav", "other.wav"}));

    // The second waits for the first, then puts its result in the trash as with one at a time;
    // the file after it waits its turn too, so files start in drop order.
    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"take.wav", "take.wav", "other.wav"}));
    EXPECT_EQ(Services.MostRunning, 2);
    EXPECT_EQ(RecycledNames(), std::vector<std::string>{"take.mp3"});
    EXPECT_TRUE(Problems().empty());
}

TEST_F(BatchTest, NestedDropsShareTheRunsAtOnce) {
    Options.RunsAtOnce = 2;
    const std::vector<std::string> nested = Sources({"x.wav", "y.wav"});
    const std::vector<std::string> again = Sources({"z.wav"});
    // Two drops come once the second run is going.
    Services.DuringRun = [&](const EncoderCommand&) {
        Services.DuringRun = [&](const EncoderCommand&) {
            Batch.Drop(nested);
            Batch.Drop(again);
        };
    };
    Drop(Sources({"a.wav", "b.wav", "c.wav"}));

    // a.wav and b.wav were running when the drops came; the interrupted batches started nothing
    // after, and the last drop's file waited for a free slot: never more than two encoders.
    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "b.wav", "z.wav"}));
    EXPECT_EQ(Services.MostRunning, 2);
    const std::string why = ": A later drop replaced the batch before this file.";
    EXPECT_EQ(Problems(), (std::vector<std::string>{"x.wav" + why, "y.wav" + why, "c.wav" + why}));
}

TEST_F(BatchTest, WithOneAtATimeANestedDropRunsBesideTheInterruptedRun) {
    const std::vector<std::string> nested = Sources({"x.wav", "y.wav"});
    Services.DuringRun = [&](const EncoderCommand&) { Batch.Drop(nested); };
    Drop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "x.wav", "y.wav"}));
    EXPECT_EQ(Services.MostRunning, 2);
}

TEST_F(BatchTest, CancelBelongsToTheBatchesGoingWhenItWasChosen) {
    Options.RunsAtOnce = 4;
    Options.DeleteSource = true;
    const std::vector<std::string> later = Sources({"later.wav"});
    // Cancel once the fourth run is going, then another drop while the four still run.
    int starts = 0;
    std::function<void(const EncoderCommand&)> during = [&](const EncoderCommand&) {
        if (++starts == 4) {
            Batch.Cancel();
            Batch.Drop(later);
            return;
        }
        Services.DuringRun = during;
    };
    Services.DuringRun = during;
    Drop(Sources({"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}));

    EXPECT_EQ(RunInputs(),
              (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "d.wav", "later.wav"}));
    // The cancelled runs keep their sources; the later drop's run is not cancelled.
    EXPECT_EQ(RecycledNames(), std::vector<std::string>{"later.wav"});
    for (const char* kept : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        EXPECT_TRUE(fs::exists(Path(kept))) << kept;
    }
}

TEST_F(BatchTest, ASourceReplacedDuringItsRunStaysAndSaysSo) {
    Options.DeleteSource = true;
    std::ofstream(Path("new take"), std::ios::binary) << MinimalWav(2000);
    Services.DuringRun = [&](const EncoderCommand&) {
        fs::rename(Path("new take"), Path("a.wav"));
    };
    Drop(Sources({"a.wav"}));

    EXPECT_TRUE(Services.Recycled.empty()) << "the new take was never converted";
    EXPECT_EQ(fs::file_size(Path("a.wav")), MinimalWav(2000).size());
    EXPECT_THAT(Window.Log,
                testing::Contains("note a.wav: converted, but another file took its place during "
                                  "the run; that file was not converted and stays where it is"));
    EXPECT_EQ(Window.Log.back(), "summary 1: 1 converted");
}

// A modal dialog holds the batch while both encoders end with results that are no MP3s; then
// the program ends.
TEST_F(BatchTest, AtTheEndRunsThatHaveEndedAreVerifiedAndTheirFailedOutputsRemoved) {
    Options.RunsAtOnce = 2;
    Options.DeleteSource = true;
    Services.Output = "not audio\n";
    // The dialog opens once the second run is going.
    Services.DuringRun = [&](const EncoderCommand&) {
        Services.DuringRun = [&](const EncoderCommand&) { Window.Holding = true; };
    };
    Batch.Drop(Sources({"a.wav", "b.wav"}));
    while (Services.Running > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    Batch.Quit();

    EXPECT_FALSE(Batch.Busy());
    EXPECT_FALSE(fs::exists(Path("a.mp3")));
    EXPECT_FALSE(fs::exists(Path("b.mp3")));
    EXPECT_TRUE(Services.Recycled.empty());
    const std::string why = ": The output is not an MP3 file; the incomplete output was removed.";
    EXPECT_EQ(Problems(), (std::vector<std::string>{"a.wav" + why, "b.wav" + why}));
}

// ---- A re-dropped folder of converted pairs ----

struct PairsCase {
    const char* name;
    int runsAtOnce;
    bool dropTheFolder;  // else every file of it, selected in a file manager
};

void PrintTo(const PairsCase& c, std::ostream* out) {
    *out << c.name;
}

class ConvertedPairsTest : public BatchTest, public testing::WithParamInterface<PairsCase> {};

TEST_P(ConvertedPairsTest, NoWavMasterIsReplacedByADecode) {
    const PairsCase& c = GetParam();
    Options.RunsAtOnce = c.runsAtOnce;
    Options.DeleteSource = true;
    fs::create_directories(Path("long"));
    const std::vector<std::string> files =
        Sources({"long/take 1.mp3", "long/take 1.wav", "long/take 2.mp3", "long/take 2.wav"});
    for (int round = 0; round < 2; ++round) {
        Services.Runs.clear();
        Services.Recycled.clear();
        Window.Log.clear();
        Drop(c.dropTheFolder ? std::vector<std::string>{Path("long")} : files);

        const std::vector<std::string> problems = Problems();
        if (c.dropTheFolder) {
            // A folder that holds a WAV makes MP3s: the WAVs run, the earlier MP3s go first.
            EXPECT_EQ(RunInputs(), (std::vector<std::string>{"take 1.wav", "take 2.wav"}));
            EXPECT_THAT(RecycledNames(), testing::UnorderedElementsAre("take 1.mp3", "take 1.wav",
                                                                       "take 2.mp3", "take 2.wav"));
            // The sources went to the trash: put them back for the next round, as a user would.
            for (std::size_t i = 0; i < Services.Recycled.size(); ++i) {
                const std::string& path = Services.Recycled[i];
                if (fs::path(path).extension() == ".wav") {
                    fs::rename(Services.TrashDir / (std::to_string(i + 1) + "-" +
                                                    fs::path(path).filename().string()),
                               path);
                }
            }
        } else {
            // Loose files: "take 1.mp3" comes first and the drop decodes, but no MP3 whose WAV
            // is in the drop runs, and nothing goes to the trash.
            EXPECT_TRUE(Services.Runs.empty());
            EXPECT_TRUE(Services.Recycled.empty());
            EXPECT_EQ(
                problems,
                (std::vector<std::string>{
                    "take 1.mp3: Skipped: " + std::string(batch_text::kDropHoldsItsWav) + ".",
                    "take 1.wav: Skipped: " + std::string(batch_text::kWavInDecodeDrop) + ".",
                    "take 2.mp3: Skipped: " + std::string(batch_text::kDropHoldsItsWav) + ".",
                    "take 2.wav: Skipped: " + std::string(batch_text::kWavInDecodeDrop) + "."}));
        }
        for (const char* wav : {"long/take 1.wav", "long/take 2.wav"}) {
            std::ifstream master(Path(wav), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(master), {}), MinimalWav())
                << wav << ", round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ReDropped, ConvertedPairsTest,
                         testing::Values(PairsCase{"FolderOneAtATime", 1, true},
                                         PairsCase{"FolderTwoAtOnce", 2, true},
                                         PairsCase{"FilesOneAtATime", 1, false},
                                         PairsCase{"FilesTwoAtOnce", 2, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(BatchTest, ADroppedFolderMakesWhatItsFilesCallFor) {
    fs::create_directories(Path("mp3s and a wav/deeper"));
    Sources({"mp3s and a wav/a.mp3", "mp3s and a wav/deeper/b.wav", "loose.mp3"});
    Drop({Path("mp3s and a wav"), Path("loose.mp3")});

    // A WAV anywhere in the first folder makes the drop encode; its other files are skipped as
    // in any encode.
    EXPECT_EQ(RunInputs(), std::vector<std::string>{"b.wav"});
    EXPECT_EQ(Services.Runs[0].arguments.back(), Path("mp3s and a wav/deeper/b.mp3"));
}

// ---- Files handed over from outside the window ----

struct HandOverCase {
    const char* name;
    ReplaceAnswer answer;
    std::vector<std::string> runs;  // the inputs run
    std::vector<std::string> problems;
    bool earlierTrashed;
};

void PrintTo(const HandOverCase& c, std::ostream* out) {
    *out << c.name;
}

class HandOverTest : public BatchTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTest, AsksOnceBeforeReplacingAnything) {
    const HandOverCase& c = GetParam();
    std::ofstream(Path("tune 1.wav"), std::ios::binary) << "the user's own decode";
    Window.NextReplaceAnswer = c.answer;
    Batch.HandOver(Sources({"tune 1.mp3", "tune 2.mp3"}));
    while (Batch.Busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    ASSERT_GE(Window.Log.size(), 1u);
    EXPECT_EQ(Window.Log.front(),
              "question Quaddle - Replace Existing Files: 1 file would replace a file that already "
              "exists (the old one goes to the trash)");
    EXPECT_EQ(RunInputs(), c.runs);
    std::vector<std::string> problems = c.problems;
    for (std::string& problem : problems) {
        if (const auto at = problem.find("... "); at != std::string::npos) {
            problem.replace(at, 4, Path("tune 1.wav"));
        }
    }
    EXPECT_EQ(Problems(), problems);
    EXPECT_EQ(RecycledNames(), c.earlierTrashed ? std::vector<std::string>{"tune 1.wav"}
                                                : std::vector<std::string>{});
    if (!c.earlierTrashed) {
        std::ifstream kept(Path("tune 1.wav"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own decode");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HandOverTest,
    testing::Values(
        HandOverCase{"Replace", ReplaceAnswer::Replace, {"tune 1.mp3", "tune 2.mp3"}, {}, true},
        HandOverCase{"SkipThose",
                     ReplaceAnswer::SkipThose,
                     {"tune 2.mp3"},
                     {"tune 1.mp3: Skipped: a file already lies at its output path ... , and Skip "
                      "Those was the answer to the question about replacing existing files."},
                     false},
        HandOverCase{"Cancel",
                     ReplaceAnswer::Cancel,
                     {},
                     {"tune 1.mp3: Cancel was the answer to the question about replacing existing "
                      "files.",
                      "tune 2.mp3: Cancel was the answer to the question about replacing existing "
                      "files."},
                     false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BatchTest, AHandOverWithNothingToReplaceAsksNothingAndADropNeverAsks) {
    Batch.HandOver(Sources({"a.wav"}));
    while (Batch.Busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::ofstream(Path("b.mp3"), std::ios::binary) << "earlier";
    Drop(Sources({"b.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(RecycledNames(), std::vector<std::string>{"b.mp3"});
    for (const std::string& line : Window.Log) {
        EXPECT_EQ(line.rfind("question", 0), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace quaddle
