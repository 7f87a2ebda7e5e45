#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Batch.h"
#include "Error.h"

namespace quaddle {
namespace {

namespace fs = std::filesystem;

// Records what the batch shows, in order, as short lines.
class FakeWindow : public BatchWindow {
public:
    class Console : public EncoderConsole {
    public:
        explicit Console(std::vector<std::string>& log) : Log_(log) {}
        void Append(std::string_view text) override {
            Log_.push_back("output " + std::string(text));
        }
        void Finish(bool succeeded) override {
            Log_.push_back(succeeded ? "console closed" : "console kept");
        }

    private:
        std::vector<std::string>& Log_;
    };

    void ShowBusyLook() override { Log.push_back("busy"); }
    void ShowIdleLook() override { Log.push_back("idle"); }
    Answer AskQuestion(const std::string& text, const std::string& caption) override {
        Log.push_back("question " + caption);
        EXPECT_EQ(text, batch_text::kDeleteQuestion);
        return NextAnswer;
    }
    void ShowDeleteSourceMark(bool marked) override {
        Log.push_back(marked ? "mark on" : "mark off");
    }
    void ShowInformation(const std::string& text, const std::string& caption) override {
        EXPECT_EQ(text, batch_text::kEncoderMissing);
        Log.push_back("information " + caption);
    }
    void ShowMessage(const std::string& text) override { Log.push_back("message " + text); }
    std::unique_ptr<EncoderConsole> OpenEncoderConsole(const std::string& title,
                                                       bool minimized) override {
        Log.push_back(std::string(minimized ? "minimized " : "") + "console " + title);
        return std::make_unique<Console>(Log);
    }

    Answer NextAnswer = Answer::No;
    std::vector<std::string> Log;
};

// Stands in for the encoder: records each run and writes its output file unless told otherwise.
class FakeServices : public EncoderServices {
public:
    bool EncoderExists(const std::string& encoder) override { return encoder == "lame"; }
    RunOutcome ExecAppWait(const EncoderCommand& command, OutputSink&) override {
        Runs.push_back(command);
        RunOutcome outcome = NextOutcome;
        if (outcome.Succeeded() && WriteOutput) {
            std::ofstream(command.arguments.back()) << "ID3";
        }
        if (DuringRun) {
            // Taken before the call, so that a nested drop's runs don't call it again.
            auto during = std::exchange(DuringRun, nullptr);
            during(command);
        }
        return outcome;
    }
    bool RecycleFile(const std::string& path) override {
        Recycled.push_back(path);
        return true;
    }

    RunOutcome NextOutcome{RunOutcome::State::Exited, 0, 0, {}};
    bool WriteOutput = true;
    std::function<void(const EncoderCommand&)> DuringRun;
    std::vector<EncoderCommand> Runs;
    std::vector<std::string> Recycled;
};

class BatchTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const {
        return (fs::path(Dir.path().toStdString()) / name).string();
    }
    // Creates source files, returns their paths.
    std::vector<std::string> Sources(std::initializer_list<const char*> names) const {
        std::vector<std::string> paths;
        for (const char* name : names) {
            paths.push_back(Path(name));
            std::ofstream(paths.back()) << "RIFF";
        }
        return paths;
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
    Batch.fdFilesDrop(Sources({"b.wav", "a.WAV", "c.flac"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"b.wav", "a.WAV", "c.flac"}));
    ASSERT_EQ(Services.Runs.size(), 3u);
    EXPECT_EQ(Services.Runs[1].program, "lame");
    EXPECT_EQ(Services.Runs[1].arguments,
              (std::vector<std::string>{"--alt-preset", "fast", "standard", Path("a.WAV"),
                                        Path("out/mp3") + "/a.mp3"}));
    EXPECT_EQ(Services.Runs[2].arguments.back(), Path("out/mp3") + "/c.fmp3");
    EXPECT_TRUE(fs::is_directory(Path("out/mp3")));
    EXPECT_EQ(Batch.FileIndex, 3);
    EXPECT_TRUE(Services.Recycled.empty());
    EXPECT_EQ(Window.Log.front(), "busy");
    EXPECT_EQ(Window.Log.back(), "idle");
}

TEST_F(BatchTest, DecodesWithoutSwitches) {
    Options.Minimize = true;
    Batch.fdFilesDrop(Sources({"a.MP3"}));

    ASSERT_EQ(Services.Runs.size(), 1u);
    EXPECT_EQ(Services.Runs[0].arguments,
              (std::vector<std::string>{"--decode", Path("a.MP3"), Path("a.wav")}));
    EXPECT_EQ(Window.Log,
              (std::vector<std::string>{"busy", "minimized console lame" + Services.Runs[0].display,
                                        "console closed", "idle"}));
}

TEST_F(BatchTest, FirstPathOfNeitherKindDoesNothing) {
    Batch.fdFilesDrop(Sources({"a.wav.txt", "b.wav"}));
    Batch.fdFilesDrop({});
    EXPECT_TRUE(Services.Runs.empty());
    EXPECT_TRUE(Window.Log.empty());
}

TEST_F(BatchTest, MissingEncoderShowsOnlyItsBox) {
    Options.Encoder = "no-such-encoder";
    Options.DeleteSource = true;
    Batch.fdFilesDrop(Sources({"a.wav"}));
    Batch.fdFilesDrop(Sources({"a.mp3"}));

    EXPECT_EQ(Window.Log,
              (std::vector<std::string>{"question Warning - Source Files Will Be Deleted",
                                        "information Encoder Not Available",
                                        "question Warning - Source Files Will Be Deleted",
                                        "information Decoder Not Available"}));
    EXPECT_TRUE(Services.Runs.empty());
    EXPECT_EQ(Batch.FileIndex, 0);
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
    Options.DeleteSource = true;
    Window.NextAnswer = c.answer;
    Batch.FileIndex = 7;
    Batch.CancelRequested = true;

    Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(Services.Runs.size(), c.runs ? 2u : 0u);
    EXPECT_EQ(Options.DeleteSource, c.deleteSourceAfter);
    EXPECT_EQ(RecycledNames(), c.recycled ? (std::vector<std::string>{"a.wav", "b.wav"})
                                          : std::vector<std::string>{});
    EXPECT_EQ(Batch.FileIndex, c.runs ? 2 : 7);  // Cancel leaves the batch state alone
    EXPECT_EQ(Batch.CancelRequested, !c.runs);
    const bool markCleared =
        std::find(Window.Log.begin(), Window.Log.end(), "mark off") != Window.Log.end();
    EXPECT_EQ(markCleared, c.answer == Answer::Yes);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteQuestionTest,
                         testing::Values(QuestionCase{Answer::Yes, true, false, false},
                                         QuestionCase{Answer::No, true, true, true},
                                         QuestionCase{Answer::Cancel, false, true, false}));

struct FailureCase {
    const char* name;
    RunOutcome outcome;
    bool writesOutput;
    const char* message;  // the plain message, or nullptr
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedRunTest : public BatchTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRunTest, SourceStaysAndConsoleStaysOpen) {
    const FailureCase& c = GetParam();
    Options.DeleteSource = true;
    Services.NextOutcome = c.outcome;
    Services.WriteOutput = c.writesOutput;

    Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(Services.Runs.size(), 2u) << "a failed file does not stop its batch";
    EXPECT_TRUE(Services.Recycled.empty());
    EXPECT_EQ(std::count(Window.Log.begin(), Window.Log.end(), "console kept"), 2);
    const auto messages = std::count(Window.Log.begin(), Window.Log.end(),
                                     std::string("message ") + (c.message ? c.message : ""));
    EXPECT_EQ(messages, c.message ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FailedRunTest,
    testing::Values(FailureCase{"NotStarted",
                                {RunOutcome::State::NotStarted, 0, 0, "No such file"},
                                false,
                                batch_text::kEncodingFailed},
                    FailureCase{
                        "ExitStatus1", {RunOutcome::State::Exited, 1, 0, {}}, true, nullptr},
                    FailureCase{"Killed", {RunOutcome::State::Killed, 0, 9, {}}, true, nullptr},
                    FailureCase{"NoOutput", {RunOutcome::State::Exited, 0, 0, {}}, false, nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(BatchTest, SourceThatWouldBeItsOwnOutputIsSkipped) {
    Options.DeleteSource = true;
    Batch.fdFilesDrop(Sources({"a.wav", "b.mp3", "c.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "c.wav"}));
    EXPECT_EQ(RecycledNames(), (std::vector<std::string>{"a.wav", "c.wav"}));
    EXPECT_EQ(Batch.FileIndex, 3);
}

TEST_F(BatchTest, BareRelativeOutputDirectoryEndsTheBatchWithIdleLook) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(Dir.path());
    Options.OutputDir = "Output";
    EXPECT_THROW(
        {
            try {
                Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), "Unable to create directory");
                throw;
            }
        },
        Error);
    QDir::setCurrent(previous);

    EXPECT_TRUE(Services.Runs.empty());
    EXPECT_FALSE(fs::exists(Path("Output")));
    EXPECT_EQ(Window.Log, (std::vector<std::string>{"busy", "idle"}));
}

TEST_F(BatchTest, OptionsChangedDuringAWaitApplyToTheNextFile) {
    Services.DuringRun = [&](const EncoderCommand&) {
        Options.Switches = "-V 0";
        Options.OutputDir = Path("later");
        Options.Minimize = true;
        Options.DeleteSource = true;  // no question now; the current file is trashed at its end
    };
    Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));

    ASSERT_EQ(Services.Runs.size(), 2u);
    EXPECT_EQ(Services.Runs[0].arguments.front(), "--alt-preset");
    EXPECT_EQ(Services.Runs[0].arguments.back(), Path("a.mp3"));
    EXPECT_EQ(Services.Runs[1].arguments,
              (std::vector<std::string>{"-V", "0", Path("b.wav"), Path("later") + "/b.mp3"}));
    EXPECT_EQ(Window.Log[5], "minimized console lame" + Services.Runs[1].display);
    EXPECT_EQ(RecycledNames(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

TEST_F(BatchTest, CancelDuringARunEndsTheBatchAfterThatFile) {
    Options.DeleteSource = true;
    Services.DuringRun = [&](const EncoderCommand&) { Batch.CancelRequested = true; };
    Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav"}));
    EXPECT_TRUE(Services.Recycled.empty()) << "a cancelled file's source is kept";
    EXPECT_EQ(Window.Log.back(), "idle");
}

TEST_F(BatchTest, QuittingDuringARunLeavesTheEncoderAndEndsQuietly) {
    // Ended by the quit alone, even when nothing asked the batch to cancel.
    Options.DeleteSource = true;
    Services.NextOutcome = {RunOutcome::State::LeftRunning, 0, 0, {}};
    Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(Services.Runs.size(), 1u);
    EXPECT_TRUE(Services.Recycled.empty());
    for (const std::string& line : Window.Log) {
        EXPECT_EQ(line.rfind("message", 0), std::string::npos) << line;
    }
}

TEST_F(BatchTest, NestedDropRunsItsBatchAndTheInterruptedOneEnds) {
    Options.DeleteSource = true;
    const std::vector<std::string> nested = Sources({"x.mp3", "y.mp3"});
    Services.DuringRun = [&](const EncoderCommand&) { Batch.fdFilesDrop(nested); };
    Batch.fdFilesDrop(Sources({"a.wav", "b.wav", "c.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "x.mp3", "y.mp3"}));
    EXPECT_EQ(Services.Runs[1].arguments.front(), "--decode");
    // The interrupted batch finishes its own file, trashing its own source, and then ends.
    EXPECT_EQ(RecycledNames(), (std::vector<std::string>{"x.mp3", "y.mp3", "a.wav"}));
    EXPECT_EQ(Batch.Files(), nested);
}

TEST_F(BatchTest, NestedDropWithoutABatchStillEndsTheInterruptedOne) {
    const std::vector<std::string> nested = Sources({"notes.txt", "d.wav", "e.wav"});
    Services.DuringRun = [&](const EncoderCommand&) { Batch.fdFilesDrop(nested); };
    Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));

    // Never goes on through the other drop's list as its own kind.
    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav"}));
}

TEST_F(BatchTest, CancelInANestedBatchEndsBoth) {
    const std::vector<std::string> nested = Sources({"x.wav", "y.wav"});
    Services.DuringRun = [&](const EncoderCommand&) {
        Services.DuringRun = [&](const EncoderCommand&) { Batch.CancelRequested = true; };
        Batch.fdFilesDrop(nested);
    };
    Batch.fdFilesDrop(Sources({"a.wav", "b.wav"}));

    EXPECT_EQ(RunInputs(), (std::vector<std::string>{"a.wav", "x.wav"}));
}

}  // namespace
}  // namespace quaddle
