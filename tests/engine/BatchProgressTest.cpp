// How far a batch is and how long the rest should take: the lengths of real WAV and MP3 files,
// and the estimate from a batch's runs on a clock of the test's own.

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AudioLength.h"
#include "BatchProgress.h"
#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "FileServices.h"
#include "WavFile.h"

namespace quaddle {
namespace {

using namespace std::chrono_literals;
using Clock = TBatchProgress::Clock;

class NullSink : public OutputSink {
public:
    void Append(std::string_view) override {}
};

TEST(AudioLengthTest, MeasuresWavAndMp3FilesByTheirContentsNotTheirNames) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    WriteWav(base + "tone.wav", 3);
    const std::string lame = ResolveProgram("lame");
    ASSERT_FALSE(lame.empty()) << "lame is not installed";
    NullSink sink;
    ASSERT_TRUE(ExecAppWait(EncodeCommand(lame, "--alt-preset fast standard", base + "tone.wav",
                                          base + "tone.mp3"),
                            sink)
                    .Succeeded());
    // A WAV cut short counts as far as it goes; a name says nothing.
    std::string cut;
    {
        std::ifstream in(base + "tone.wav", std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), {});
    }
    cut.resize(44 + kRate * kChannels * 2);  // one second of samples
    std::ofstream(base + "cut.wav", std::ios::binary) << cut;
    std::ofstream(base + "notes.wav") << "not a recording\n";

    struct Case {
        const char* name;
        std::optional<double> seconds;
    } const cases[] = {
        {"tone.wav", 3.0},
        {"tone.mp3", 3.0},
        {"cut.wav", 1.0},
        {"notes.wav", std::nullopt},
        {"missing.wav", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> seconds = AudioSeconds(base + c.name);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.name;
        if (seconds) {
            // lame's decode of its own MP3 is exact; a few ms either way is still the length.
            EXPECT_NEAR(*seconds, *c.seconds, 0.03) << c.name;
        }
    }
}

// A batch of files with lengths of the test's choosing, run on the test's clock.
class BatchProgressTest : public testing::Test {
protected:
    TBatchProgress Make(const std::vector<std::string>& files) {
        TBatchProgress progress(files, [this](const std::string& path) -> std::optional<double> {
            const auto found = Lengths.find(path);
            if (found == Lengths.end()) {
                return std::nullopt;
            }
            return found->second;
        });
        progress.MeasureFor(1s);
        return progress;
    }
    static double Seconds(Clock::duration duration) {
        return std::chrono::duration<double>(duration).count();
    }

    std::map<std::string, double> Lengths;
    const Clock::time_point T0{};
};

TEST_F(BatchProgressTest, EstimatesOnlyOnceTwoRunsHaveShownASpeed) {
    Lengths = {{"a", 10}, {"b", 10}, {"c", 10}, {"d", 10}};
    TBatchProgress progress = Make({"a", "b", "c", "d"});
    EXPECT_FALSE(progress.TimeLeft(T0));
    progress.Started("a", T0);
    progress.Ended("a", T0 + 5s);
    EXPECT_FALSE(progress.TimeLeft(T0 + 5s)) << "one run shows no steady speed";
    // A file passed over without a run shows none either.
    progress.Ended("b", T0 + 5s);
    EXPECT_FALSE(progress.TimeLeft(T0 + 5s));
    progress.Started("c", T0 + 5s);
    progress.Ended("c", T0 + 10s);
    // Two seconds of audio a second: d's ten seconds take five.
    ASSERT_TRUE(progress.TimeLeft(T0 + 10s));
    EXPECT_DOUBLE_EQ(Seconds(*progress.TimeLeft(T0 + 10s)), 5.0);
    EXPECT_DOUBLE_EQ(progress.Done(T0 + 10s), 0.75);
    EXPECT_EQ(progress.EndedCount(), 3);
}

TEST_F(BatchProgressTest, RunsThatEndedBeforeTheirFilesWereMeasuredStillShowTheSpeed) {
    Lengths = {{"a", 10}, {"b", 10}, {"c", 10}};
    TBatchProgress progress({"a", "b", "c"}, [this](const std::string& path) {
        return std::optional<double>(Lengths.at(path));
    });
    progress.Started("a", T0);
    progress.Ended("a", T0 + 5s);
    progress.Started("b", T0 + 5s);
    progress.Ended("b", T0 + 10s);
    EXPECT_FALSE(progress.TimeLeft(T0 + 10s)) << "no length is known yet";
    progress.MeasureFor(1s);
    ASSERT_TRUE(progress.AllMeasured());
    ASSERT_TRUE(progress.TimeLeft(T0 + 10s));
    EXPECT_DOUBLE_EQ(Seconds(*progress.TimeLeft(T0 + 10s)), 5.0);
}

// The speed is that of the latest runs, as many as run at once: a slow start is soon forgotten.
TEST_F(BatchProgressTest, FollowsTheSpeedOfTheLatestRuns) {
    Lengths = {{"a", 10}, {"b", 10}, {"c", 10}, {"d", 10}, {"e", 10}};
    TBatchProgress progress = Make({"a", "b", "c", "d", "e"});
    progress.Started("a", T0);
    progress.Ended("a", T0 + 20s);  // while the machine was busy with something else
    progress.Started("b", T0 + 20s);
    progress.Ended("b", T0 + 25s);
    progress.Started("c", T0 + 25s);
    progress.Ended("c", T0 + 30s);
    // b and c: two seconds of audio a second, so d and e take ten.
    EXPECT_DOUBLE_EQ(Seconds(*progress.TimeLeft(T0 + 30s)), 10.0);
}

// Runs at once share the places of the batch: the estimate lays the rest out over them as the
// batch gives files out, and counts down while runs go.
TEST_F(BatchProgressTest, LaysTheRestOutOverTheRunsAtOnce) {
    struct Case {
        const char* what;
        std::vector<double> waiting;  // lengths of the files after the four that ran
        double left;                  // seconds, at the moment the second pair ended
    } const cases[] = {
        {"four alike over two places", {10, 10, 10, 10}, 10.0},
        {"a long one last", {10, 10, 40}, 25.0},
        {"one left for two places", {10}, 5.0},
        {"nothing left", {}, 0.0},
    };
    for (const Case& c : cases) {
        Lengths = {{"r1", 10}, {"r2", 10}, {"r3", 10}, {"r4", 10}};
        std::vector<std::string> files{"r1", "r2", "r3", "r4"};
        for (std::size_t i = 0; i < c.waiting.size(); ++i) {
            files.push_back("w" + std::to_string(i));
            Lengths[files.back()] = c.waiting[i];
        }
        TBatchProgress progress = Make(files);
        // Two at once, each at two seconds of audio a second.
        progress.Started("r1", T0);
        progress.Started("r2", T0);
        progress.Ended("r1", T0 + 5s);
        progress.Ended("r2", T0 + 5s);
        progress.Started("r3", T0 + 5s);
        progress.Started("r4", T0 + 5s);
        progress.Ended("r3", T0 + 10s);
        progress.Ended("r4", T0 + 10s);
        ASSERT_TRUE(progress.TimeLeft(T0 + 10s)) << c.what;
        EXPECT_DOUBLE_EQ(Seconds(*progress.TimeLeft(T0 + 10s)), c.left) << c.what;
    }

    // While runs go, the estimate counts down with them.
    Lengths = {{"a", 10}, {"b", 10}, {"c", 10}, {"d", 20}};
    TBatchProgress progress = Make({"a", "b", "c", "d"});
    progress.Started("a", T0);
    progress.Ended("a", T0 + 5s);
    progress.Started("b", T0 + 5s);
    progress.Ended("b", T0 + 10s);
    progress.Started("c", T0 + 10s);
    EXPECT_DOUBLE_EQ(Seconds(*progress.TimeLeft(T0 + 10s)), 15.0);
    EXPECT_DOUBLE_EQ(Seconds(*progress.TimeLeft(T0 + 12s)), 13.0);
    EXPECT_DOUBLE_EQ(progress.Done(T0 + 12s), 24.0 / 50.0);
}

TEST_F(BatchProgressTest, AFileNotMeasuredCountsAsTheAverageAndTheSamePathTwiceIsTwoFiles) {
    Lengths = {{"a", 10}, {"b", 40}};
    // "x" cannot be measured: it counts as 20 seconds, the average of a, b and a.
    TBatchProgress progress = Make({"a", "b", "x", "a"});
    progress.Started("a", T0);
    progress.Ended("a", T0 + 10s);
    progress.Started("b", T0 + 10s);
    progress.Ended("b", T0 + 50s);
    ASSERT_TRUE(progress.TimeLeft(T0 + 50s));
    EXPECT_DOUBLE_EQ(Seconds(*progress.TimeLeft(T0 + 50s)), 20.0 + 10.0);
    progress.Started("x", T0 + 50s);
    progress.Ended("x", T0 + 70s);
    progress.Started("a", T0 + 70s);
    EXPECT_DOUBLE_EQ(progress.Done(T0 + 70s), 70.0 / 80.0);
    progress.Ended("a", T0 + 80s);
    EXPECT_EQ(progress.EndedCount(), 4);
    EXPECT_DOUBLE_EQ(progress.Done(T0 + 80s), 1.0);
}

}  // namespace
}  // namespace quaddle
