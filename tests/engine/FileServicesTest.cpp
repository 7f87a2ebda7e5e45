#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Error.h"
#include "FileServices.h"
#include "ProcessTestSupport.h"

namespace quaddle {
namespace {

using ::testing::HasSubstr;

// Makes a directory the current one for the life of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const QString& dir) : m_old(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(dir));
    }
    ~ScopedCurrentDir() { QDir::setCurrent(m_old); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    QString m_old;
};

void WriteFile(const QString& path, const QByteArray& content, int mode = 0644) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry below `dir`, relative to it, so that a test can tell what a call created.
QStringList Tree(const QString& dir) {
    QStringList entries;
    const QDir base(dir);
    const QFileInfoList infos =
        base.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& info : infos) {
        entries << base.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink()) {
            const QStringList inner = Tree(info.filePath());
            for (const QString& entry : inner) {
                entries << info.fileName() + QStringLiteral("/") + entry;
            }
        }
    }
    entries.sort();
    return entries;
}

class FileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Base = Dir.path().toStdString();
        ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("A")));
        WriteFile(Dir.filePath(QStringLiteral("file.txt")), "text");
    }

    QTemporaryDir Dir;
    std::string Base;
};

TEST_F(FileServicesTest, IsDirectory) {
    ASSERT_EQ(::symlink((Base + "/A").c_str(), (Base + "/link").c_str()), 0);
    struct Case {
        std::string path;
        bool expected;
    };
    const std::vector<Case> cases = {
        {Base + "/A", true}, {Base + "/A/", true},        {Base + "/link", true},
        {"/", true},         {Base + "/file.txt", false}, {Base + "/missing", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDirectory(c.path), c.expected) << c.path;
    }
}

TEST_F(FileServicesTest, CreateDirectoryPathMakesWhatIsMissingOutermostFirst) {
    struct Case {
        std::string path;  // below the temporary directory, which holds A/ and file.txt
        std::vector<std::string> created;
    };
    const std::vector<Case> cases = {
        {"/A/B/C", {"A/B", "A/B/C"}},
        {"/A/B/C/", {"A/B", "A/B/C"}},
        {"/New", {"New"}},
        // Two trailing separators: one is removed, the rest names nothing to create.
        {"/A/B//", {}},
        {"/A", {}},
        {"/A/", {}},
        // A parent that cannot be made: passed over in silence.
        {"/file.txt/Sub/Dir", {}},
        // ":" is an ordinary character.
        {"/C:/D:", {"C:", "C:/D:"}},
        {"/Ünïcödé/曲", {"Ünïcödé", "Ünïcödé/曲"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("A")));
        WriteFile(dir.filePath(QStringLiteral("file.txt")), "text");
        const QStringList before = Tree(dir.path());

        EXPECT_NO_THROW(CreateDirectoryPath(dir.path().toStdString() + c.path));

        QStringList expected = before;
        for (const std::string& created : c.created) {
            expected << QString::fromStdString(created);
        }
        expected.sort();
        EXPECT_EQ(Tree(dir.path()), expected);
    }
}

TEST_F(FileServicesTest, CreateDirectoryPathTakesTheRootAsExisting) {
    const ScopedCurrentDir current(Dir.path());
    const QStringList before = Tree(Dir.path());
    for (const std::string path : {"/", "//"}) {
        EXPECT_NO_THROW(CreateDirectoryPath(path)) << path;
    }
    EXPECT_EQ(Tree(Dir.path()), before);
}

TEST_F(FileServicesTest, CreateDirectoryPathFailsOnAnEmptyPathWithoutCreatingAnything) {
    const ScopedCurrentDir current(Dir.path());
    const QStringList before = Tree(Dir.path());
    // A bare relative name reaches an empty parent, and so does the first word of a relative
    // path; a relative path whose first directory exists goes through.
    for (const std::string path : {"", "Out", "Out/", "Out/Sub", "abc/def", "ab", "ab/", "é"}) {
        SCOPED_TRACE(path);
        try {
            CreateDirectoryPath(path);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "Unable to create directory");
        }
    }
    EXPECT_EQ(Tree(Dir.path()), before);
    EXPECT_NO_THROW(CreateDirectoryPath("A/Sub"));
    EXPECT_TRUE(IsDirectory(Base + "/A/Sub"));
}

TEST_F(FileServicesTest, FileExists) {
    EXPECT_TRUE(FileExists(Base + "/file.txt"));
    EXPECT_FALSE(FileExists(Base + "/A"));
    EXPECT_FALSE(FileExists(Base + "/missing"));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FileServicesTest, ResolveProgramSearchesPathLikeStartingAProgram) {
    const QDir base(Dir.path());
    ASSERT_TRUE(base.mkpath(QStringLiteral("plain")));
    ASSERT_TRUE(base.mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(base.mkpath(QStringLiteral("dir/tool")));
    WriteFile(Dir.filePath(QStringLiteral("plain/tool")), "not a program", 0644);
    WriteFile(Dir.filePath(QStringLiteral("bin/tool")), "#!/bin/sh\n", 0755);
    WriteFile(Dir.filePath(QStringLiteral("here")), "#!/bin/sh\n", 0755);
    const ScopedCurrentDir current(Dir.path());

    struct Case {
        std::optional<std::string> path;
        std::string program;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // A directory and a file that cannot run are passed over, as starting would.
        {Base + "/dir:" + Base + "/plain:" + Base + "/bin", "tool", Base + "/bin/tool"},
        {Base + "/plain", "tool", ""},
        {Base + "/bin", "missing", ""},
        {Base + "/bin", "", ""},
        // An empty entry is the current directory.
        {"/nonexistent:", "here", "./here"},
        {":/nonexistent", "here", "./here"},
        {"/nonexistent", "here", ""},
        // A name with "/" is taken as it stands, relative to the current directory, and must be
        // a file this user can run.
        {Base + "/bin", "./here", "./here"},
        {Base + "/bin", "plain/tool", ""},
        {Base + "/bin", Base + "/bin/tool", Base + "/bin/tool"},
        {Base + "/bin", "./missing", ""},
        {Base + "/bin", "dir/tool", ""},
        // Without PATH, the C library's default list.
        {std::nullopt, "sh", "/bin/sh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("PATH=" + c.path.value_or("(unset)") + " program=" + c.program);
        const ScopedEnv path("PATH", c.path);
        EXPECT_EQ(ResolveProgram(c.program), c.expected);
    }
}

TEST_F(FileServicesTest, ResolveProgramFindsTheRealEncoder) {
    const std::string lame = ResolveProgram("lame");
    EXPECT_THAT(lame, HasSubstr("/lame"));
    EXPECT_EQ(::access(lame.c_str(), X_OK), 0);
}

// The engine tests' process has a home of its own (see main.cpp): the desktop's trash library
// reads it once per process. Each trash test starts from an empty data directory.
class RecycleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Work.isValid());
        RemoveDataDirectory();
    }
    void TearDown() override { RemoveDataDirectory(); }

    // By bytes: the trash may hold names that are no valid UTF-8, which QDir cannot remove.
    static void RemoveDataDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(
            QFile::encodeName(HomePath(QStringLiteral(".local"))).toStdString(), ignored);
    }

    static QString HomePath(const QString& relative) { return QDir::home().filePath(relative); }
    static QString TrashPath(const QString& relative) {
        return HomePath(QStringLiteral(".local/share/Trash/") + relative);
    }

    QTemporaryDir Work;
};

// The bytes a "Path=" value of a .trashinfo file stands for; empty when it is not escaped as the
// freedesktop.org Trash specification says (no bytes but URI-safe ASCII, "%XX" for the rest).
std::optional<QByteArray> DecodedTrashInfoPath(const QByteArray& info) {
    const qsizetype start = info.indexOf("\nPath=");
    if (start < 0) {
        return std::nullopt;
    }
    const qsizetype end = info.indexOf('\n', start + 1);
    const QByteArray value = info.mid(start + 6, end < 0 ? -1 : end - start - 6);
    static const QByteArray kSafe =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/-._~!$&'()*+,=:@";
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            const QByteArray hex = value.mid(i + 1, 2);
            bool ok = false;
            hex.toInt(&ok, 16);
            if (hex.size() != 2 || !ok) {
                return std::nullopt;
            }
            i += 2;
        } else if (!kSafe.contains(value[i])) {
            return std::nullopt;
        }
    }
    return QByteArray::fromPercentEncoding(value);
}

TEST_F(RecycleFileTest, MovesTheFileIntoTheUsersTrashWithItsPathEscaped) {
    // Names that file managers failed to restore when their path was written unescaped.
    const std::vector<QByteArray> names = {
        "Song.wav",      "caf\xC3\xA9.wav", "a%20b.wav",
        "x#y.wav",       "semi;colon.wav",  "back\\slash.wav",
        "new\nline.wav", "a\xFF.wav",       "\xC3\x9Cn\xC3\xAF $(x) 'q'.wav",
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::string source =
            QFile::encodeName(Work.path()).toStdString() + "/" + name.toStdString();
        std::ofstream(source) << "audio";

        EXPECT_EQ(RecycleFile(source), WhyNot());

        EXPECT_FALSE(PathOccupied(source));
        const std::string trash = QFile::encodeName(TrashPath({})).toStdString();
        std::ifstream trashed(trash + "files/" + name.toStdString());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(trashed), {}), "audio");
        std::ifstream infoFile(trash + "info/" + name.toStdString() + ".trashinfo");
        const QByteArray info =
            QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(infoFile), {}));
        EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
        EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.toStdString();
        EXPECT_EQ(DecodedTrashInfoPath(info), QByteArray::fromStdString(source))
            << info.toStdString();
    }
}

// A name of exactly `length` bytes ending in ".wav", with no other dot.
std::string NameOfLength(std::size_t length) {
    return std::string(length - 4, 'n') + ".wav";
}

// What the trash at `trash` would restore: for each record, the path it names (as written, decoded)
// and the content of the file it stands for. A record that names no path is listed under "".
using Entries = std::multiset<std::pair<std::string, std::string>>;
Entries Restorable(const QString& trash) {
    Entries entries;
    const QDir info(trash + QStringLiteral("/info"));
    const QStringList records = info.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& record : records) {
        const QString name = record.chopped(static_cast<qsizetype>(std::strlen(".trashinfo")));
        const QByteArray content = ReadFile(info.filePath(record));
        const bool complete =
            content.startsWith("[Trash Info]\n") && content.contains("\nDeletionDate=");
        const std::optional<QByteArray> path = DecodedTrashInfoPath(content);
        entries.emplace(complete ? path.value_or(QByteArray()).toStdString() : std::string(),
                        ReadFile(trash + QStringLiteral("/files/") + name).toStdString());
    }
    return entries;
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Trashes files whose names are 238 to 255 bytes long from `folder` into the trash at `trash`:
// each one either has an entry there that restores it to the path `recorded` gives, or is not
// trashed and stays the very file it was, with no half-made entry left behind.
void CheckNameLengthsAroundTheTrashsLimit(
    const QString& folder, const QString& trash,
    const std::function<std::string(const std::string& source)>& recorded) {
    struct Case {
        std::size_t length;
        const char* error;  // nullptr when the file is trashed
    };
    const std::vector<Case> cases = {
        {238, nullptr},
        // GIO moves these and reports success, but leaves their records empty.
        {239,
         "the trash could not record where it came from (its name is too long for the "
         "trash's records)"},
        {245,
         "the trash could not record where it came from (its name is too long for the "
         "trash's records)"},
        // The record's own name would be too long: GIO refuses and moves nothing.
        {246, "File name too long"},
        {255, "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(trash).toStdString(), ignored);
        const std::string source =
            QFile::encodeName(folder).toStdString() + "/" + NameOfLength(c.length);
        std::ofstream(source) << "audio";
        const ino_t inode = InodeOf(source);

        const WhyNot why = RecycleFile(source);
        const bool trashed = !why;
        const std::string& error = why.Text();

        if (c.error == nullptr) {
            EXPECT_TRUE(trashed) << error;
            EXPECT_FALSE(PathOccupied(source));
            EXPECT_EQ(Restorable(trash), (Entries{{recorded(source), "audio"}}));
        } else {
            EXPECT_FALSE(trashed);
            EXPECT_THAT(error, HasSubstr(c.error));
            EXPECT_EQ(InodeOf(source), inode) << "not the file that was there";
            EXPECT_TRUE(Restorable(trash).empty());
            EXPECT_TRUE(Tree(trash + QStringLiteral("/files")).isEmpty());
            std::filesystem::remove(source, ignored);
        }
    }
}

TEST_F(RecycleFileTest, LongNameIsTrashedRestorablyOrStaysWhereItWas) {
    CheckNameLengthsAroundTheTrashsLimit(Work.path(), TrashPath({}),
                                         [](const std::string& source) { return source; });
}

TEST_F(RecycleFileTest, SameNameTrashedTwiceFindsItsOwnEntry) {
    struct Case {
        std::string name;
        bool secondTrashed;
    };
    const std::vector<Case> cases = {
        {"a.b.wav", true},
        {"noext", true},
        {".hid", true},
        // The trash numbers the second one, which makes its name too long for its record.
        {NameOfLength(237), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveDataDirectory();
        const std::string source = QFile::encodeName(Work.path()).toStdString() + "/" + c.name;
        std::ofstream(source) << "first";
        ASSERT_EQ(RecycleFile(source), WhyNot());
        std::ofstream(source) << "second";

        const WhyNot second = RecycleFile(source);
        EXPECT_EQ(!second, c.secondTrashed) << second;

        if (c.secondTrashed) {
            EXPECT_FALSE(PathOccupied(source));
            EXPECT_EQ(Restorable(TrashPath({})), (Entries{{source, "first"}, {source, "second"}}));
        } else {
            EXPECT_EQ(ReadFile(QFile::decodeName(QByteArray::fromStdString(source))), "second");
            EXPECT_EQ(Restorable(TrashPath({})), (Entries{{source, "first"}}));
            EXPECT_EQ(Tree(TrashPath(QStringLiteral("files"))).size(), 1);
            std::filesystem::remove(source);
        }
    }
}

TEST_F(RecycleFileTest, MovesWhatLiesThereAndNeverFollowsALink) {
    WriteFile(Work.filePath(QStringLiteral("target.txt")), "kept");
    ASSERT_EQ(::symlink("target.txt",
                        QFile::encodeName(Work.filePath(QStringLiteral("link.mp3"))).constData()),
              0);
    ASSERT_EQ(
        ::symlink("nowhere",
                  QFile::encodeName(Work.filePath(QStringLiteral("dangling.mp3"))).constData()),
        0);
    ASSERT_TRUE(QDir(Work.path()).mkdir(QStringLiteral("folder.mp3")));

    for (const char* name : {"link.mp3", "dangling.mp3", "folder.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RecycleFile(Work.filePath(QLatin1String(name)).toStdString()), WhyNot());
    }

    EXPECT_EQ(Tree(Work.path()), QStringList{QStringLiteral("target.txt")});
    EXPECT_EQ(ReadFile(Work.filePath(QStringLiteral("target.txt"))), "kept");
    EXPECT_TRUE(QFileInfo(TrashPath(QStringLiteral("files/link.mp3"))).isSymLink());
    EXPECT_TRUE(QFileInfo(TrashPath(QStringLiteral("files/dangling.mp3"))).isSymLink());
    EXPECT_TRUE(QFileInfo(TrashPath(QStringLiteral("files/folder.mp3"))).isDir());
}

TEST_F(RecycleFileTest, MissingPathGivesFalseAndSaysWhy) {
    EXPECT_EQ(RecycleFile(Work.filePath(QStringLiteral("missing.wav")).toStdString()),
              WhyNot("No such file or directory"));
    EXPECT_TRUE(RecycleFile(""));
    EXPECT_TRUE(Tree(Work.path()).isEmpty());
}

TEST_F(RecycleFileTest, FileThatCannotBeTrashedStaysWhereItWas) {
    struct Case {
        const char* name;
        std::function<QString()> place;  // sets up the case, gives the folder of the file
    };
    const std::vector<Case> cases = {
        // Where the trash should be there is a plain file, so no trash can be set up.
        {"TrashIsAFile",
         [this] {
             EXPECT_TRUE(QDir().mkpath(HomePath(QStringLiteral(".local/share"))));
             WriteFile(HomePath(QStringLiteral(".local/share/Trash")), "in the way");
             return Work.path();
         }},
        {"DataDirectoryIsAFile",
         [this] {
             WriteFile(HomePath(QStringLiteral(".local")), "in the way");
             return Work.path();
         }},
        // The desktop keeps no trash on memory-backed file systems; such a file is not trashed.
        {"OnTmpfs", [] { return QStringLiteral("/dev/shm"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveDataDirectory();
        const QString dir = c.place();
        QTemporaryDir folder(dir + QStringLiteral("/quaddle-test-XXXXXX"));
        ASSERT_TRUE(folder.isValid()) << dir.toStdString();
        const QString source = folder.filePath(QStringLiteral("Song.wav"));
        WriteFile(source, "audio");

        EXPECT_TRUE(RecycleFile(source.toStdString())) << "says why it stays";
        EXPECT_EQ(ReadFile(source), "audio");
        EXPECT_EQ(Tree(folder.path()), QStringList{QStringLiteral("Song.wav")});
    }
}

// A file system of its own, of a kind that keeps a trash: an ext4 image mounted through a loop
// device. Only root can mount it; elsewhere the test says so and skips.
class LoopMount {
public:
    LoopMount() {
        if (!m_dir.isValid() || ::geteuid() != 0) {
            m_why = "mounting needs root";
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("fs.img"));
        m_mount = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_mount);
        const std::string imagePath = image.toStdString();
        if (!RunQuietly({"truncate", "-s", "8M", imagePath}) ||
            !RunQuietly({"mkfs.ext4", "-q", imagePath})) {
            m_why = "no mkfs.ext4";
            return;
        }
        if (!RunQuietly({"mount", "-o", "loop", imagePath, m_mount.toStdString()})) {
            m_why = "the loop mount was refused here";
            return;
        }
        m_mounted = true;
        ::chmod(QFile::encodeName(m_mount).constData(), 01777);
    }
    ~LoopMount() {
        if (m_mounted) {
            RunQuietly({"umount", m_mount.toStdString()});
        }
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const char* Why() const { return m_why; }
    const QString& Path() const { return m_mount; }

private:
    static bool RunQuietly(const std::vector<std::string>& command) {
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i) {
            arguments << QString::fromStdString(command[i]);
        }
        QProcess process;
        process.start(QString::fromStdString(command.front()), arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_mount;
    bool m_mounted = false;
    const char* m_why = "";
};

TEST_F(RecycleFileTest, FileOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    const LoopMount mount;
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Why();
    }
    const QString source = mount.Path() + QStringLiteral("/caf\u00e9.wav");
    WriteFile(source, "audio");

    EXPECT_EQ(RecycleFile(QFile::encodeName(source).toStdString()), WhyNot());

    EXPECT_FALSE(QFile::exists(source));
    const QString trash = mount.Path() + QStringLiteral("/.Trash-%1").arg(::getuid());
    EXPECT_EQ(ReadFile(trash + QStringLiteral("/files/caf\u00e9.wav")), "audio");
    // A top-directory trash records the path relative to the file system's top.
    const QByteArray info = ReadFile(trash + QStringLiteral("/info/caf\u00e9.wav.trashinfo"));
    EXPECT_EQ(DecodedTrashInfoPath(info), QByteArray("caf\xC3\xA9.wav")) << info.toStdString();
    EXPECT_FALSE(QFileInfo::exists(TrashPath({})));
}

TEST_F(RecycleFileTest, LongNameIsTrashedRestorablyOrStaysWhereItWasOnAnotherFileSystem) {
    const LoopMount mount;
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Why();
    }
    const QString uid = QString::number(::getuid());
    const QString shared = mount.Path() + QStringLiteral("/.Trash");
    // Without a shared trash folder GIO makes the user's own one; with one it uses that.
    const QStringList trashes = {mount.Path() + QStringLiteral("/.Trash-") + uid,
                                 shared + QStringLiteral("/") + uid};
    for (const QString& trash : trashes) {
        SCOPED_TRACE(trash.toStdString());
        if (trash.startsWith(shared + QStringLiteral("/"))) {
            ASSERT_TRUE(QDir().mkpath(shared));
            ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        }
        // A top-directory trash records the path relative to the file system's top.
        CheckNameLengthsAroundTheTrashsLimit(mount.Path(), trash, [](const std::string& source) {
            return source.substr(source.rfind('/') + 1);
        });
    }
}

TEST_F(RecycleFileTest, FileReachedThroughALinkedFolderIsTrashedRestorably) {
    const LoopMount mount;
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Why();
    }
    ASSERT_TRUE(QDir(mount.Path()).mkdir(QStringLiteral("Music")));
    const QString link = Work.filePath(QStringLiteral("Music"));
    ASSERT_EQ(::symlink(QFile::encodeName(mount.Path() + QStringLiteral("/Music")).constData(),
                        QFile::encodeName(link).constData()),
              0);
    const QString source = link + QStringLiteral("/Song.wav");
    WriteFile(source, "audio");

    EXPECT_EQ(RecycleFile(QFile::encodeName(source).toStdString()), WhyNot());

    // The trash records where the file really was, below the top of its file system.
    const QString trash = mount.Path() + QStringLiteral("/.Trash-%1").arg(::getuid());
    EXPECT_EQ(Restorable(trash), (Entries{{"Music/Song.wav", "audio"}}));
}

}  // namespace
}  // namespace quaddle
