// The user's own files, where a run meets other programs and the user's own habits: a folder of
// converted pairs dropped again, files handed over by a file manager, a file put in place of a
// run's output or source while a dialog or the encoder holds the run, Cancel followed by a drop,
// and the end of the program with a box open. The real program, real lame and the real trash.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "ProgramFixture.h"

namespace e2e {
namespace {

const QString kDeleteQuestion = QStringLiteral("Warning - Source Files Will Be Deleted");
const QString kReplaceQuestion = QStringLiteral("Quaddle - Replace Existing Files");

QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteContent(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

class OwnFiles : public ProgramTest {
protected:
    QStringList linesStartingWith(const QString& prefix) const {
        QStringList lines = traceLines();
        lines.removeIf([&](const QString& line) { return !line.startsWith(prefix); });
        return lines;
    }
    bool waitForBatchEnds(int count, Millis timeout = 120s) const {
        return waitUntil(
            [&] { return traceLines().count(Traced(quaddle::trace::kBatchEnded)) >= count; },
            timeout);
    }
    // Opens the About box from the menu while files are converting ("Cancel" comes first, then
    // "Convert Files...").
    bool openAboutBoxDuringABatch(const Window& window) {
        if (!openMenu(window)) {
            return false;
        }
        x_.keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        about_ = x_.waitForWindow(nameIs(QStringLiteral("About Quaddle")));
        return about_.has_value();
    }
    void closeAboutBox() {
        activate(about_->id);
        x_.keys({QStringLiteral("Escape")});
    }
    // Answers the delete-sources question of a drop with No.
    bool answerNo() {
        if (!x_.waitForWindow(nameIs(kDeleteQuestion))) {
            return false;
        }
        x_.keys({QStringLiteral("alt+n")});
        return true;
    }
    QStringList trashed() const { return QDir(trashFiles()).entryList(QDir::Files); }
    void activate(const QString& windowId) const {
        x_.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId});
    }

    std::optional<Window> about_;
};

// ---- A folder of converted pairs, dropped again ----

struct PairsCase {
    const char* name;
    int runsAtOnce;
    bool deleteSource;
    bool dropTheFolder;  // else every file of it, selected in the file manager
};

void PrintTo(const PairsCase& c, std::ostream* os) {
    *os << c.name;
}

class ReDroppedPairs : public OwnFiles, public ::testing::WithParamInterface<PairsCase> {};

TEST_P(ReDroppedPairs, NoWavMasterIsEverReplacedByADecode) {
    const PairsCase& c = GetParam();
    ASSERT_TRUE(QDir(work()).mkpath(QStringLiteral("long")));
    QStringList files;
    QMap<QString, QByteArray> masters;
    for (const QString& take :
         {QStringLiteral("take 1"), QStringLiteral("take 2"), QStringLiteral("take 3")}) {
        files << makeMp3(QStringLiteral("long/") + take + QStringLiteral(".mp3"), 1)
              << makeWav(QStringLiteral("long/") + take + QStringLiteral(".wav"), 1);
        masters[files.back()] = Content(files.back());
    }
    QStringList options{QStringLiteral("RunsAtOnce=%1").arg(c.runsAtOnce)};
    if (c.deleteSource) {
        options << QStringLiteral("DeleteSource=1");
    }
    useLoggingEncoder(Gate::Open, options);
    const auto window = startProgram();
    ASSERT_TRUE(window);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(dropFiles(
            c.dropTheFolder ? QStringList{workFile(QStringLiteral("long"))} : files, *window));
        if (c.deleteSource) {
            ASSERT_TRUE(answerNo());
        }
        ASSERT_TRUE(waitForBatchEnds(round)) << traceLines().join(u'\n').toStdString();

        // No run decoded anything, and no WAV went to the trash as an earlier file.
        for (const QString& line : encoderLog()) {
            EXPECT_FALSE(line.contains(QStringLiteral("--decode"))) << line.toStdString();
        }
        for (const QString& note : linesStartingWith(Traced(quaddle::trace::kNote))) {
            EXPECT_FALSE(note.contains(QStringLiteral(".wav: an earlier file")))
                << note.toStdString();
        }
        for (auto master = masters.cbegin(); master != masters.cend(); ++master) {
            const QString name = QFileInfo(master.key()).fileName();
            if (c.deleteSource && c.dropTheFolder) {
                // Encoded, so trashed as a source after its own run: there, byte for byte.
                EXPECT_EQ(Content(trashFiles() + u'/' + name), master.value())
                    << name.toStdString();
            } else {
                EXPECT_EQ(Content(master.key()), master.value()) << name.toStdString();
            }
        }
        if (c.dropTheFolder) {
            EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("long/take 3.mp3"))));
        }
        if (c.deleteSource && c.dropTheFolder) {
            break;  // the folder now holds MP3s alone, which a drop rightly decodes
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ReDroppedPairs,
    ::testing::Values(PairsCase{"FolderOneAtATime", 1, false, true},
                      PairsCase{"FolderTwoAtOnce", 2, false, true},
                      PairsCase{"FolderTwoAtOnceDeletingSources", 2, true, true},
                      PairsCase{"FilesOneAtATimeDeletingSources", 1, true, false},
                      PairsCase{"FilesTwoAtOnceDeletingSources", 2, true, false}),
    [](const ::testing::TestParamInfo<PairsCase>& p) { return p.param.name; });

// ---- Files handed over from outside the window ----

struct ReplaceCase {
    const char* name;
    QString key;         // the answer, as keys
    bool replaced;       // the earlier WAV went to the trash and the decode took its place
    const char* reason;  // what the list says of tune 1.mp3, or nullptr
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class HandOverQuestion : public OwnFiles, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(HandOverQuestion, ComesBeforeAnyFileIsReplaced) {
    const ReplaceCase& c = GetParam();
    const QString tune = makeMp3(QStringLiteral("tune 1.mp3"), 1);
    const QString other = makeMp3(QStringLiteral("tune 2.mp3"), 1);
    const QString wav = makeWav(QStringLiteral("tune 1.wav"), 2);
    const QByteArray earlier = Content(wav);
    useLoggingEncoder(Gate::Open);
    const auto window = startProgram();
    ASSERT_TRUE(window);

    // As "Open With" in a file manager, or a double-click that it routes to Quaddle.
    ASSERT_TRUE(runProgramAgain({tune, other}).ok());
    const auto question = x_.waitForWindow(nameIs(kReplaceQuestion));
    ASSERT_TRUE(question);
    EXPECT_TRUE(startedRuns().isEmpty()) << "nothing runs before the answer";
    EXPECT_EQ(Content(wav), earlier);
    activate(question->id);
    x_.keys({c.key});
    ASSERT_TRUE(waitForBatchEnds(1)) << traceLines().join(u'\n').toStdString();

    if (c.replaced) {
        EXPECT_EQ(Content(trashFiles() + QStringLiteral("/tune 1.wav")), earlier);
        EXPECT_NE(Content(wav), earlier);
    } else {
        EXPECT_EQ(Content(wav), earlier);
        EXPECT_TRUE(trashed().isEmpty());
    }
    if (c.reason != nullptr) {
        const QStringList trace = traceLines();
        EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const QString& line) {
            return line.startsWith(Traced(quaddle::trace::kProblem) + tune) &&
                   line.contains(QString::fromUtf8(c.reason));
        })) << traceLines().join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, HandOverQuestion,
    ::testing::Values(
        ReplaceCase{"Replace", QStringLiteral("alt+r"), true, nullptr},
        ReplaceCase{"SkipThose", QStringLiteral("alt+s"), false, "Skip Those was the answer"},
        ReplaceCase{"Cancel", QStringLiteral("Escape"), false, "Cancel was the answer"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& p) { return p.param.name; });

// ---- Only the run's own files ----

// The encoder has ended while the About box holds the batch; another program removes the output
// and makes a file of its own at the path, which the file system may give the same inode.
TEST_F(OwnFiles, AFileMadeAtTheOutputPathWhileADialogHoldsTheRunIsLeftAlone) {
    const QString wav = makeWav(QStringLiteral("a.wav"), 1);
    useLoggingEncoder(Gate::Closed);
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({wav}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));
    ASSERT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("a.wav - 1 of 1 - Quaddle"))));
    ASSERT_TRUE(openAboutBoxDuringABatch(*window));
    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav")}));

    const QString output = workFile(QStringLiteral("a.mp3"));
    ASSERT_TRUE(QFile::remove(output));
    ASSERT_TRUE(WriteContent(output, "another program's a.mp3"));
    closeAboutBox();
    ASSERT_TRUE(waitForBatchEnds(1)) << traceLines().join(u'\n').toStdString();

    EXPECT_EQ(Content(output), "another program's a.mp3");
    const QStringList trace = traceLines();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const QString& line) {
        return line.startsWith(Traced(quaddle::trace::kProblem)) &&
               line.contains(QStringLiteral("another program's and was left alone"));
    })) << traceLines().join(u'\n').toStdString();
}

TEST_F(OwnFiles, ASourceReplacedDuringItsRunIsNeitherConvertedNorTrashed) {
    const QString wav = makeWav(QStringLiteral("a.wav"), 1);
    const QString take = makeWav(QStringLiteral("new take.wav"), 3);
    const QByteArray newTake = Content(take);
    useLoggingEncoder(Gate::Closed, {QStringLiteral("DeleteSource=1")});
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({wav}, *window));
    ASSERT_TRUE(answerNo());
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));

    ASSERT_EQ(::rename(QFile::encodeName(take).constData(), QFile::encodeName(wav).constData()), 0);
    openGate();
    ASSERT_TRUE(waitForBatchEnds(1)) << traceLines().join(u'\n').toStdString();

    EXPECT_EQ(Content(wav), newTake);
    EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    EXPECT_TRUE(traceLines().contains(Traced(quaddle::trace::kNote) + wav +
                                      QStringLiteral(": converted, but another file took its "
                                                     "place during the run; that file was not "
                                                     "converted and stays where it is")))
        << traceLines().join(u'\n').toStdString();
}

TEST_F(OwnFiles, CancelThenADropKeepsTheCancelledRunsSources) {
    QStringList six;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}) {
        six << makeWav(QString::fromLatin1(name), 1);
    }
    const QString later = makeWav(QStringLiteral("later.wav"), 1);
    useLoggingEncoder(Gate::Closed,
                      {QStringLiteral("RunsAtOnce=4"), QStringLiteral("DeleteSource=1")});
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(six, *window));
    ASSERT_TRUE(answerNo());
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        ASSERT_TRUE(waitForStart(QString::fromLatin1(name)));
    }
    ASSERT_TRUE(openMenu(*window));
    x_.keys({QStringLiteral("Down"), QStringLiteral("Return")});  // Cancel
    ASSERT_TRUE(waitForMenuClosed(*window));
    ASSERT_TRUE(dropFiles({later}, *window));
    ASSERT_TRUE(answerNo());
    openGate();

    ASSERT_TRUE(waitForBatchEnds(2)) << traceLines().join(u'\n').toStdString();
    for (const QString& source : six) {
        EXPECT_TRUE(QFileInfo::exists(source)) << source.toStdString();
    }
    EXPECT_EQ(trashed(), QStringList{QStringLiteral("later.wav")});
    EXPECT_EQ(startedRuns().size(), 5);
}

// Four runs end with cut MP3s while the About box holds the batch; then the session ends.
TEST_F(OwnFiles, AtTheEndRunsThatHaveEndedAreVerifiedAndFailedOutputsRemoved) {
    QStringList four;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        four << makeWav(QString::fromLatin1(name), 1);
    }
    useLoggingEncoder(Gate::Closed,
                      {QStringLiteral("RunsAtOnce=4"), QStringLiteral("Switches=--stand-in-cut")});
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(four, *window));
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
        ASSERT_TRUE(waitForStart(QString::fromLatin1(name)));
    }
    ASSERT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("d.wav - 4 of 4 - Quaddle"))));
    ASSERT_TRUE(openAboutBoxDuringABatch(*window));
    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav"),
                             QStringLiteral("c.wav"), QStringLiteral("d.wav")}));

    ::kill(program()->pid(), SIGTERM);
    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 0);

    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
        EXPECT_FALSE(QFileInfo::exists(workFile(QString::fromLatin1(name)))) << name;
    }
    EXPECT_EQ(linesStartingWith(Traced(quaddle::trace::kFileNotConverted)).size(), 4)
        << traceLines().join(u'\n').toStdString();
}

// ---- The end of the program with a box of the batch open ----

struct BoxCase {
    const char* name;
    const char* box;  // the box's caption, or empty for the plain message dialog
    // Makes the encoder that brings the box in `folder`; gives its path.
    std::function<QString(const QString& folder)> encoder;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class EndWithABoxOpen : public OwnFiles, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(EndWithABoxOpen, ASignalEndsTheProgramCleanly) {
    const BoxCase& c = GetParam();
    const QString wav = makeWav(QStringLiteral("a.wav"), 1);
    writeIni({QStringLiteral("Encoder=") + c.encoder(work())});
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({wav}, *window));
    ASSERT_TRUE(x_.waitForWindow(nameIs(QString::fromUtf8(c.box))));

    ::kill(program()->pid(), SIGTERM);

    // Under the sanitizers, a use of the ended batch would end the program with their report.
    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 0) << program()->standardError().toStdString();
    EXPECT_FALSE(program()->standardError().contains(QStringLiteral("ERROR: AddressSanitizer")));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndWithABoxOpen,
    ::testing::Values(BoxCase{"EncoderNotAvailable", "Encoder Not Available",
                              [](const QString&) { return QStringLiteral("/no/such/lame"); }},
                      BoxCase{"EncodingFailed", "Quaddle",
                              [](const QString& folder) {
                                  // A file the system will not start: no program at all.
                                  const QString path = folder + QStringLiteral("/not-lame");
                                  WriteContent(path, "not a program\n");
                                  ::chmod(QFile::encodeName(path).constData(), 0755);
                                  return path;
                              }}),
    [](const ::testing::TestParamInfo<BoxCase>& p) { return p.param.name; });

}  // namespace
}  // namespace e2e
