// Nothing lost, nothing reported wrongly: the real program, real lame and the real desktop trash,
// with "Delete Source Files" on, in the situations where files used to be lost. After each drop,
// every byte that was there before is still findable, in place or in the trash, and the desktop's
// own trash tool puts each trashed file back at its path.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "ProgramFixture.h"
#include "WavFile.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

fs::path Bytes(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

// What a file is, whatever it is called: a regular file by its content, a link by where it points.
std::string Fingerprint(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        return "link to " + fs::read_symlink(path, error).string();
    }
    std::ifstream file(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), {});
    return "content " +
           QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Sha1)
               .toHex()
               .toStdString();
}

// Every file and link below `dir`, by path.
std::map<fs::path, std::string> Inventory(const fs::path& dir) {
    std::map<fs::path, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(dir, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::file_status status = it->symlink_status();
        if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            files[it->path()] = Fingerprint(it->path());
        }
    }
    return files;
}

// A local file's URL with its name's bytes percent-encoded, as a file manager drags it.
QString FileUrl(const fs::path& path) {
    const QByteArray encoded =
        QByteArray::fromStdString(path.string()).toPercentEncoding(QByteArrayLiteral("/"));
    return QStringLiteral("file://") + QString::fromLatin1(encoded);
}

// gio shows a path's bytes outside printable ASCII, and the backslash, as "\xNN".
std::string Unescaped(const QString& shown) {
    const std::string text = shown.toStdString();
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

struct SafetyCase;

class Safe : public ProgramTest, public ::testing::WithParamInterface<SafetyCase> {
public:
    void TearDown() override {
        ProgramTest::TearDown();
        // QTemporaryDir cannot remove names that are no UTF-8.
        std::error_code ignored;
        fs::remove_all(Bytes(work()), ignored);
    }

    QProcessEnvironment env() const { return x_.clientEnvironment(home()); }
    fs::path workPath(const std::string& name) const { return Bytes(work()) / name; }

    // A small file system of its own; empty when this machine refuses the mount (not root).
    std::optional<fs::path> mountTmpfs(const std::string& name, const char* size) {
        const QString dir = workFile(QString::fromStdString(name));
        return mountSmallDisk(dir, QString::fromLatin1(size)) ? std::optional<fs::path>(Bytes(dir))
                                                              : std::nullopt;
    }

    // The trash as the desktop's trash tool lists it: original path and trash:// address.
    std::map<std::string, QString> trashListing() {
        const ToolResult r = runTool(QStringLiteral("dbus-run-session"),
                                     {QStringLiteral("--"), QStringLiteral("gio"),
                                      QStringLiteral("trash"), QStringLiteral("--list")},
                                     env(), 60s);
        EXPECT_TRUE(r.ok()) << r.describe().toStdString();
        std::map<std::string, QString> entries;
        for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            if (tab > 0) {
                entries[Unescaped(line.mid(tab + 1))] = line.left(tab);
            }
        }
        return entries;
    }

    // Puts everything in the trash back where it was, moving what stands there now aside.
    void restoreAll() {
        const fs::path aside = Bytes(home()) / "aside";
        fs::create_directories(aside);
        int moved = 0;
        for (const auto& [original, address] : trashListing()) {
            std::error_code error;
            if (fs::exists(fs::symlink_status(original, error))) {
                fs::rename(original, aside / std::to_string(++moved));
            }
            // gio 2.74's --restore passes the original path through its display form, which
            // escapes bytes outside printable ASCII and so restores such names under a wrong one;
            // those are moved out of the trash to the path the trash reports, as file managers do.
            const bool plain = std::all_of(original.begin(), original.end(), [](char c) {
                return c >= 0x20 && c < 0x7F && c != '\\';
            });
            const ToolResult r =
                plain ? runTool(QStringLiteral("dbus-run-session"),
                                {QStringLiteral("--"), QStringLiteral("gio"),
                                 QStringLiteral("trash"), QStringLiteral("--restore"), address},
                                env(), 60s)
                      : runTool(QStringLiteral("dbus-run-session"),
                                {QStringLiteral("--"), QStringLiteral("gio"),
                                 QStringLiteral("move"), address, FileUrl(original)},
                                env(), 60s);
            EXPECT_TRUE(r.ok()) << original << ": " << r.describe().toStdString();
        }
    }

    // Starts the program with sources trashed after conversion, drops `drop` and answers the
    // delete-sources question No; returns once the drop has been handled.
    void dropWithDeleteSources(const QStringList& drop, const QStringList& options) {
        useLoggingEncoder(Gate::Open, QStringList{QStringLiteral("DeleteSource=1")} + options);
        const auto window = startProgram();
        ASSERT_TRUE(window) << "no window";
        ASSERT_TRUE(dropFiles(drop, *window));
        ASSERT_TRUE(
            x_.waitForWindow(nameIs(QStringLiteral("Warning - Source Files Will Be Deleted"))))
            << "no question at the drop";
        x_.keys({QStringLiteral("alt+n")});
        ASSERT_TRUE(waitUntil(
            [&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 300s))
            << traceLines().join(QLatin1Char('\n')).toStdString();
    }

    QStringList problems() const {
        QStringList lines = traceLines();
        lines.removeIf(
            [](const QString& l) { return !l.startsWith(Traced(quaddle::trace::kProblem)); });
        return lines;
    }

    // The cases reach the fixture's own helpers through these.
    using ProgramTest::makeMp3;
    using ProgramTest::makeWav;
    using ProgramTest::startedRuns;
    using ProgramTest::work;
    using ProgramTest::workFile;
    // The length of the audio at `p`, reached through a link of a plain name, since the tools
    // that measure it take their paths as text and a name may be no UTF-8.
    double seconds(const fs::path& p) {
        const fs::path link = Bytes(home()) / ("measure" + p.extension().string());
        std::error_code ignored;
        fs::remove(link, ignored);
        fs::create_symlink(fs::absolute(p), link, ignored);
        return audioSeconds(QFile::decodeName(QByteArray::fromStdString(link.string())));
    }
    // Whether the trash holds an MP3 named like `stem` (the trash may add a number) that lasts
    // `length` seconds: a result that a later run's output took the place of.
    bool trashHoldsResult(const std::string& stem, double length) {
        for (const auto& [path, fingerprint] : Inventory(Bytes(trashFiles()))) {
            const std::string name = path.filename().string();
            if (name.rfind(stem, 0) == 0 && path.extension() == ".mp3" &&
                std::abs(seconds(path) - length) < 0.2) {
                return true;
            }
        }
        return false;
    }
};

struct SafetyCase {
    const char* name;
    // Makes the files; gives what to drop and more option lines, or a reason to skip.
    std::function<std::optional<std::string>(Safe&, QStringList& drop, QStringList& options)>
        prepare;
    // What this case shows beyond "nothing lost".
    std::function<void(Safe&)> check;
};

void PrintTo(const SafetyCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(Safe, EveryOriginalByteStaysFindableAndTheTrashRestoresIt) {
    const SafetyCase& c = GetParam();
    QStringList drop;
    QStringList options;
    if (const auto skip = c.prepare(*this, drop, options)) {
        GTEST_SKIP() << *skip;
    }
    const std::map<fs::path, std::string> before = Inventory(Bytes(work()));

    dropWithDeleteSources(drop, options);

    c.check(*this);
    // Every file that was there before is there still, or in the trash.
    const std::map<fs::path, std::string> inPlace = Inventory(Bytes(work()));
    const std::map<fs::path, std::string> trashed = Inventory(Bytes(trashFiles()));
    for (const auto& [path, fingerprint] : before) {
        const auto isIt = [&](const auto& entry) { return entry.second == fingerprint; };
        EXPECT_TRUE(std::any_of(inPlace.begin(), inPlace.end(), isIt) ||
                    std::any_of(trashed.begin(), trashed.end(), isIt))
            << path << " is lost";
    }
    // And the trash puts each one back at its own path.
    restoreAll();
    for (const auto& [path, fingerprint] : before) {
        EXPECT_EQ(Fingerprint(path), fingerprint) << path << " is not back";
    }
    EXPECT_TRUE(trashListing().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Safe,
    ::testing::Values(
        SafetyCase{"DecodeBesideTheOriginalWav",
                   [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                       s.makeWav(QStringLiteral("song.wav"), 3);  // the original
                       drop << s.makeMp3(QStringLiteral("song.mp3"), 2);
                       return std::nullopt;
                   },
                   [](Safe& s) {
                       EXPECT_NEAR(s.seconds(s.workPath("song.wav")), 2.0, 0.2)
                           << "the decode is in place";
                   }},
        SafetyCase{"OutputIsALinkToAnUnrelatedFile",
                   [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                       drop << s.makeWav(QStringLiteral("a.wav"));
                       fs::create_directories(s.workPath("keep"));
                       std::ofstream(s.workPath("keep/precious.txt")) << "precious";
                       fs::create_symlink("keep/precious.txt", s.workPath("a.mp3"));
                       return std::nullopt;
                   },
                   [](Safe& s) {
                       std::ifstream kept(s.workPath("keep/precious.txt"));
                       EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
                       EXPECT_FALSE(fs::is_symlink(s.workPath("a.mp3")));
                       EXPECT_NEAR(s.seconds(s.workPath("a.mp3")), 2.0, 0.2);
                   }},
        // The desktop's trash moves such a name but records no origin for it: the source stays.
        SafetyCase{
            "ASourceNameTooLongForTheTrashsRecords",
            [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                drop << s.makeWav(QString(236, QLatin1Char('a')) + QStringLiteral(".wav"));
                return std::nullopt;
            },
            [](Safe& s) {
                const std::string name = std::string(236, 'a');
                EXPECT_TRUE(fs::exists(s.workPath(name + ".wav"))) << "the source stays";
                EXPECT_NEAR(s.seconds(s.workPath(name + ".mp3")), 2.0, 0.2);
                const QStringList problems = s.problems();
                EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const QString& line) {
                    return line.contains(QStringLiteral("too long for the trash's records"));
                })) << problems.join(QLatin1Char('\n')).toStdString();
            }},
        SafetyCase{"TwoSourcesOfOneDropWithOneOutputName",
                   [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                       drop << s.makeWav(QStringLiteral("x.WAV"), 2)
                            << s.makeWav(QStringLiteral("x.wav"), 3);
                       return std::nullopt;
                   },
                   [](Safe& s) {
                       EXPECT_NEAR(s.seconds(s.workPath("x.mp3")), 3.0, 0.2) << "the later result";
                       EXPECT_TRUE(s.trashHoldsResult("x", 2.0)) << "the earlier result";
                   }},
        SafetyCase{
            "SameNamesFromTwoFoldersIntoOneOutputDirectory",
            [](Safe& s, QStringList& drop, QStringList& options) -> std::optional<std::string> {
                QDir(s.work()).mkpath(QStringLiteral("d1"));
                QDir(s.work()).mkpath(QStringLiteral("d2"));
                drop << s.makeWav(QStringLiteral("d1/take.wav"), 2)
                     << s.makeWav(QStringLiteral("d2/take.wav"), 3);
                options << QStringLiteral("OutputDir=") + s.workFile(QStringLiteral("out"));
                return std::nullopt;
            },
            [](Safe& s) {
                EXPECT_NEAR(s.seconds(s.workPath("out/take.mp3")), 3.0, 0.2);
                EXPECT_TRUE(s.trashHoldsResult("take", 2.0)) << "the earlier result";
            }},
        SafetyCase{
            "DecodeOntoAFullDisk",
            [](Safe& s, QStringList& drop, QStringList& options) -> std::optional<std::string> {
                const auto small = s.mountTmpfs("small", "200k");
                if (!small) {
                    return "this machine refuses to mount a small tmpfs (needs root)";
                }
                drop << s.makeMp3(QStringLiteral("long.mp3"), 5);  // 880 KB decoded
                options << QStringLiteral("OutputDir=") + QString::fromStdString(small->string());
                return std::nullopt;
            },
            [](Safe& s) {
                EXPECT_TRUE(fs::exists(s.workPath("long.mp3"))) << "a failed source stays";
                EXPECT_FALSE(fs::exists(s.workPath("small/long.wav")))
                    << "the cut-off decode is no result and is removed";
            }},
        SafetyCase{
            "EncodeOntoANearlyFullDisk",
            [](Safe& s, QStringList& drop, QStringList& options) -> std::optional<std::string> {
                // lame cannot write its closing frame here, says so, and still ends with status 0.
                const auto small = s.mountTmpfs("small", "64k");
                if (!small) {
                    return "this machine refuses to mount a small tmpfs (needs root)";
                }
                drop << s.makeWav(QStringLiteral("x.wav"), 5.9);
                options << QStringLiteral("OutputDir=") + QString::fromStdString(small->string());
                return std::nullopt;
            },
            [](Safe& s) {
                EXPECT_TRUE(fs::exists(s.workPath("x.wav"))) << "the source of a cut MP3 stays";
                EXPECT_FALSE(fs::exists(s.workPath("small/x.mp3"))) << "the cut MP3 is removed";
                ASSERT_EQ(s.problems().size(), 1);
                EXPECT_TRUE(s.problems()[0].contains(QStringLiteral("incomplete")))
                    << s.problems()[0].toStdString();
            }},
        SafetyCase{
            "SwitchesThatWriteNothingBesideAnOldOutput",
            [](Safe& s, QStringList& drop, QStringList& options) -> std::optional<std::string> {
                drop << s.makeWav(QStringLiteral("a.wav"));
                std::ofstream(s.workPath("a.mp3")) << "an old a.mp3";
                options << QStringLiteral("Switches=--longhelp");
                return std::nullopt;
            },
            [](Safe& s) {
                EXPECT_TRUE(fs::exists(s.workPath("a.wav")));
                EXPECT_FALSE(fs::exists(s.workPath("a.mp3")));
            }},
        SafetyCase{"TextAndEmptyFilesNamedWav",
                   [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                       std::ofstream(s.workPath("text.wav")) << "hello world\n";
                       std::ofstream{s.workPath("empty.wav")};
                       drop << s.workFile(QStringLiteral("text.wav"))
                            << s.workFile(QStringLiteral("empty.wav"))
                            << s.makeWav(QStringLiteral("good.wav"));
                       return std::nullopt;
                   },
                   [](Safe& s) {
                       EXPECT_EQ(s.startedRuns(), QStringList{QStringLiteral("good.wav")});
                       const QStringList told = s.problems();
                       ASSERT_EQ(told.size(), 2) << told.join(QLatin1Char('\n')).toStdString();
                       EXPECT_TRUE(told[0].contains(
                           QStringLiteral("text.wav: Skipped: it is not a WAV file")));
                       EXPECT_TRUE(
                           told[1].contains(QStringLiteral("empty.wav: Skipped: it is empty")));
                       EXPECT_TRUE(fs::exists(s.workPath("text.wav")));
                       EXPECT_TRUE(fs::exists(s.workPath("empty.wav")));
                       EXPECT_FALSE(fs::exists(s.workPath("good.wav")));
                   }},
        SafetyCase{"NamedPipe",
                   [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                       ::mkfifo(s.workPath("pipe.wav").c_str(), 0644);
                       drop << s.workFile(QStringLiteral("pipe.wav"))
                            << s.makeWav(QStringLiteral("good.wav"));
                       return std::nullopt;
                   },
                   [](Safe& s) {
                       EXPECT_EQ(s.startedRuns(), QStringList{QStringLiteral("good.wav")});
                       ASSERT_EQ(s.problems().size(), 1);
                       EXPECT_TRUE(s.problems()[0].contains(
                           QStringLiteral("pipe.wav: Skipped: it is not a regular file")));
                       EXPECT_TRUE(fs::is_fifo(s.workPath("pipe.wav")));
                   }},
        SafetyCase{"NameThatIsNoUtf8BesideItsLookAlike",
                   [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                       quaddle::WriteWav(s.workPath("a\xFF.wav").string(), 2);
                       quaddle::WriteWav(s.workPath("a\xEF\xBF\xBD.wav").string(), 3);
                       drop << FileUrl(s.workPath("a\xFF.wav"));
                       return std::nullopt;
                   },
                   [](Safe& s) {
                       EXPECT_NEAR(s.seconds(s.workPath("a\xFF.mp3")), 2.0, 0.2);
                       EXPECT_FALSE(fs::exists(s.workPath("a\xFF.wav")));
                       EXPECT_TRUE(fs::exists(s.workPath("a\xEF\xBF\xBD.wav"))) << "the look-alike";
                       EXPECT_FALSE(fs::exists(s.workPath("a\xEF\xBF\xBD.mp3")));
                   }},
        // The trash would take this source but could not record where it came from.
        SafetyCase{"NameTooLongForTheTrashsRecords",
                   [](Safe& s, QStringList& drop, QStringList&) -> std::optional<std::string> {
                       drop << s.makeWav(QString(236, QLatin1Char('n')) + QStringLiteral(".wav"));
                       return std::nullopt;
                   },
                   [](Safe& s) {
                       const std::string stem(236, 'n');
                       EXPECT_NEAR(s.seconds(s.workPath(stem + ".mp3")), 2.0, 0.2);
                       EXPECT_TRUE(fs::exists(s.workPath(stem + ".wav"))) << "the source stays";
                       const QStringList told = s.problems();
                       ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
                       EXPECT_TRUE(told[0].contains(
                           QStringLiteral("Converted, but the source could not be moved to the "
                                          "trash: the trash could not record where it came from "
                                          "(its name is too long for the trash's records). It "
                                          "stays where it is.")))
                           << told[0].toStdString();
                   }}),
    [](const ::testing::TestParamInfo<SafetyCase>& p) { return p.param.name; });

// ---- Another program at the output path ----

// The output path's own file is the run's; a file that another program moves there during the
// run is never verified, kept as a result, or removed.
class SafeDuringARun : public Safe {};

TEST_F(SafeDuringARun, AFileMovedToTheOutputPathIsLeftAloneWhenTheRunFails) {
    const QString wav = makeWav(QStringLiteral("a.wav"));
    std::ofstream(workPath("mine.mp3")) << "the user's own a.mp3";
    useLoggingEncoder(Gate::Closed, {QStringLiteral("DeleteSource=1"),
                                     QStringLiteral("Switches=--stand-in-exit 1")});
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({wav}, *window));
    ASSERT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("Warning - Source Files Will Be Deleted"))));
    x_.keys({QStringLiteral("alt+n")});
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));

    fs::rename(workPath("mine.mp3"), workPath("a.mp3"));
    openGate();
    ASSERT_TRUE(waitUntil(
        [&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 120s));

    std::ifstream kept(workPath("a.mp3"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own a.mp3");
    EXPECT_TRUE(fs::exists(workPath("a.wav"))) << "the source stays";
    ASSERT_EQ(problems().size(), 1);
    EXPECT_TRUE(problems()[0].contains(QStringLiteral("another program's and was left alone")))
        << problems()[0].toStdString();
}

// ---- The end of a session ----

struct SignalCase {
    const char* name;
    int number;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class EndOfSession : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndOfSession, TheOptionsAreSavedAsAtExit) {
    const auto window = startProgram();
    ASSERT_TRUE(window);
    const QPoint offset(120, 80);
    const QPoint pressed = window->geometry.topLeft() + QPoint(50, 50);
    x_.drag(pressed, pressed + offset);
    const QRect moved = kDefaultGeometry.translated(offset);
    ASSERT_TRUE(waitUntil([&] { return x_.geometry(window->id) == moved; }, 30s));

    ::kill(program()->pid(), GetParam().number);

    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 0);
    EXPECT_EQ(iniValue(QStringLiteral("Left")), QString::number(moved.x()));
    EXPECT_EQ(iniValue(QStringLiteral("Top")), QString::number(moved.y()));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndOfSession,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP},
                                           SignalCase{"Interrupt", SIGINT}),
                         [](const ::testing::TestParamInfo<SignalCase>& p) {
                             return p.param.name;
                         });

// ---- Settings that cannot be written at the end ----

class SettingsPlace : public ProgramTest {
public:
    // The fixture's copy of the program lies in bin/, beside home/.
    QString programCopy() const {
        return QDir(home()).absoluteFilePath(QStringLiteral("../bin/quaddle"));
    }

    // The settings file beside the program, made by `make` in place of the fixture's.
    QString besideProgram(const std::function<bool(const QByteArray&)>& make) {
        writeIni({});
        const QString path = iniPath();
        const QByteArray bytes = QFile::encodeName(path);
        EXPECT_TRUE(QFile::remove(path) && make(bytes)) << path.toStdString();
        return path;
    }

    // The settings file in the configuration folder, on a file system mounted read-only; empty
    // when this machine refuses the mount (not root).
    QString onReadOnlyMount() {
        const QString folder = home() + QStringLiteral("/.config/Quaddle");
        QDir().mkpath(folder);
        if (!mountSmallDisk(folder, QStringLiteral("1m"))) {
            return {};
        }
        QFile file(folder + QStringLiteral("/Quaddle.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("[Options]\n") > 0);
        file.close();
        const ToolResult r = runTool(QStringLiteral("mount"),
                                     {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder},
                                     x_.clientEnvironment(home()));
        EXPECT_TRUE(r.ok()) << r.describe().toStdString();
        return file.fileName();
    }

    // A later start of the program, with a trace of its own.
    std::unique_ptr<ChildProcess> startLater(const QStringList& files) {
        QProcessEnvironment env = programEnvironment();
        env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"), laterTrace());
        return std::make_unique<ChildProcess>(programCopy(), files, env,
                                              ChildProcess::Options{work(), -1});
    }
    QString laterTrace() const { return home() + QStringLiteral("/later.log"); }
    bool laterRanABatch() const {
        QFile file(laterTrace());
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll())
                                                     .split(QLatin1Char('\n'))
                                                     .contains(Traced(quaddle::trace::kBatchEnded));
    }

    using ProgramTest::iniPath;
    using ProgramTest::writeIni;
};

struct UnwritableCase {
    const char* name;
    // Puts a settings file that cannot be written in the program's way; gives its path, or an
    // empty one when this machine cannot.
    std::function<QString(SettingsPlace&)> make;
    const char* reason;
};

void PrintTo(const UnwritableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnwritableSettings : public SettingsPlace,
                           public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableSettings, ASignalEndsTheProgramAtOnceWithStatusOneAndSaysWhy) {
    const UnwritableCase& c = GetParam();
    const QString settings = c.make(*this);
    if (settings.isEmpty()) {
        GTEST_SKIP() << "this machine refuses to mount a tmpfs (needs root)";
    }
    const QString a = makeWav(QStringLiteral("a.wav"), 1);
    const auto window = startProgram();
    ASSERT_TRUE(window);

    ::kill(program()->pid(), SIGTERM);
    ASSERT_TRUE(x_.waitForNoWindow([&](const Window& w) { return w.id == window->id; }));
    // The end has begun: a start now runs its files in a window of its own.
    const auto later = startLater({a});

    ASSERT_TRUE(waitForProgramExit()) << "the program waits on something";
    EXPECT_EQ(program()->exitStatus(), 1);
    const QString line = QStringLiteral("quaddle: Unable to write to %1: %2\n")
                             .arg(settings, QLatin1String(c.reason));
    EXPECT_TRUE(program()->standardError().contains(line))
        << program()->standardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return laterRanABatch(); }, 60s))
        << "the later start did not run a.wav: " << later->standardError().toStdString();
    EXPECT_FALSE(traceLines().contains(Traced(quaddle::trace::kBusy)))
        << "the ending program ran a batch";
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, UnwritableSettings,
    ::testing::Values(UnwritableCase{"ReadOnlyFile",
                                     [](SettingsPlace& s) {
                                         return s.besideProgram([](const QByteArray& path) {
                                             QFile file(QFile::decodeName(path));
                                             return file.open(QIODevice::WriteOnly) &&
                                                    file.write("[Options]\n") > 0 &&
                                                    ::chmod(path.constData(), 0444) == 0;
                                         });
                                     },
                                     "Permission denied"},
                      UnwritableCase{"Directory",
                                     [](SettingsPlace& s) {
                                         return s.besideProgram([](const QByteArray& path) {
                                             return ::mkdir(path.constData(), 0755) == 0;
                                         });
                                     },
                                     "Is a directory"},
                      UnwritableCase{"NamedPipe",
                                     [](SettingsPlace& s) {
                                         return s.besideProgram([](const QByteArray& path) {
                                             return ::mkfifo(path.constData(), 0644) == 0;
                                         });
                                     },
                                     "Not a regular file"},
                      UnwritableCase{"ReadOnlyMount",
                                     [](SettingsPlace& s) { return s.onReadOnlyMount(); },
                                     "Read-only file system"}),
    [](const ::testing::TestParamInfo<UnwritableCase>& p) { return p.param.name; });

using UnwritableAtExit = SettingsPlace;

TEST_F(UnwritableAtExit, TheErrorBoxWaitsButNeitherAHandOverNorASignalWaitsOnIt) {
    const QString settings = besideProgram([](const QByteArray& path) {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::WriteOnly) && file.write("[Options]\n") > 0 &&
               ::chmod(path.constData(), 0444) == 0;
    });
    const QString a = makeWav(QStringLiteral("a.wav"), 1);
    const auto window = startProgram();
    ASSERT_TRUE(window);

    x_.doubleClick(window->geometry.center());
    ASSERT_TRUE(x_.waitForWindow([&](const Window& w) {
        return w.name == QStringLiteral("Quaddle") && w.id != window->id;
    })) << "no error box";
    ASSERT_TRUE(x_.waitForNoWindow([&](const Window& w) { return w.id == window->id; }));

    // While the box waits for its answer, a start runs its files in a window of its own.
    const auto later = startLater({a});
    EXPECT_TRUE(waitUntil([&] { return laterRanABatch(); }, 60s))
        << "the later start did not run a.wav: " << later->standardError().toStdString();
    EXPECT_FALSE(traceLines().contains(Traced(quaddle::trace::kBusy)))
        << "the ending program ran a batch";
    EXPECT_TRUE(program()->running()) << "the box waits";

    // A signal does not wait for the answer.
    ::kill(program()->pid(), SIGTERM);
    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 1);
    EXPECT_TRUE(program()->standardError().contains(
        QStringLiteral("quaddle: Unable to write to %1: Permission denied\n").arg(settings)))
        << program()->standardError().toStdString();
}

}  // namespace
}  // namespace e2e
