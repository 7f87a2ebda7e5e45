#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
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
    explicit ScopedCurrentDir(const QString& dir) : Old_(QDir::currentPath()) {
        EXPECT_TRUE(QDir::setCurrent(dir));
    }
    ~ScopedCurrentDir() { QDir::setCurrent(Old_); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    QString Old_;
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
        // A name with "/" is taken as it stands, relative to the current directory.
        {Base + "/bin", "./here", "./here"},
        {Base + "/bin", "plain/tool", "plain/tool"},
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

// Trash tests use a home of their own, with the data directory taken from it.
class RecycleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        ASSERT_TRUE(Work.isValid());
    }

    QString HomePath(const QString& relative) const { return Home.filePath(relative); }
    QString TrashPath(const QString& relative) const {
        return Home.filePath(QStringLiteral(".local/share/Trash/") + relative);
    }

    QTemporaryDir Home;
    QTemporaryDir Work;
    ScopedEnv HomeVariable{"HOME", Home.path().toStdString()};
    ScopedEnv DataVariable{"XDG_DATA_HOME", std::nullopt};
    // Qt's fallback would put "files" and "info" here, where a test can see them.
    ScopedCurrentDir Current{Work.path()};
};

TEST_F(RecycleFileTest, MovesTheFileIntoTheUsersTrash) {
    struct Case {
        QString name;
        bool dataDirExists;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Song.wav"), true},
        // A fresh home without ~/.local/share: the data directory is made first.
        {QStringLiteral("Ünïcödé $(x) 'q'.wav"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QDir(HomePath(QStringLiteral(".local"))).removeRecursively();
        if (c.dataDirExists) {
            ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral(".local/share"))));
        }
        QTemporaryDir music;
        const QString source = music.filePath(c.name);
        WriteFile(source, "audio");

        EXPECT_TRUE(RecycleFile(source.toStdString()));

        EXPECT_FALSE(QFile::exists(source));
        EXPECT_EQ(ReadFile(TrashPath(QStringLiteral("files/") + c.name)), "audio");
        const QByteArray info =
            ReadFile(TrashPath(QStringLiteral("info/") + c.name + QStringLiteral(".trashinfo")));
        EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
        EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.toStdString();
        EXPECT_TRUE(Tree(Work.path()).isEmpty());
    }
}

TEST_F(RecycleFileTest, MissingPathGivesFalse) {
    EXPECT_FALSE(RecycleFile(Work.filePath(QStringLiteral("missing.wav")).toStdString()));
    EXPECT_FALSE(RecycleFile(""));
    EXPECT_TRUE(Tree(Work.path()).isEmpty());
}

TEST_F(RecycleFileTest, FileThatCannotBeTrashedStaysWhereItWas) {
    // Where the trash should be there is a plain file, so no trash can be set up. Qt then moves
    // the file into the current directory and still reports success.
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral(".local/share"))));
    WriteFile(HomePath(QStringLiteral(".local/share/Trash")), "in the way");
    QTemporaryDir music;
    const QString source = music.filePath(QStringLiteral("Song.wav"));
    WriteFile(source, "audio");

    EXPECT_FALSE(RecycleFile(source.toStdString()));

    EXPECT_EQ(ReadFile(source), "audio");
    EXPECT_TRUE(Tree(Work.path()).isEmpty()) << Tree(Work.path()).join(u' ').toStdString();
}

TEST_F(RecycleFileTest, DataDirectoryThatCannotBeMadeGivesFalse) {
    WriteFile(HomePath(QStringLiteral(".local")), "in the way");
    const QString source = Work.filePath(QStringLiteral("Song.wav"));
    WriteFile(source, "audio");

    EXPECT_FALSE(RecycleFile(source.toStdString()));

    EXPECT_EQ(Tree(Work.path()), QStringList{QStringLiteral("Song.wav")});
}

TEST_F(RecycleFileTest, FileOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    // /dev/shm is a file system of its own on most Linux systems.
    struct stat home {};
    struct stat shm {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(Home.path().toUtf8().constData(), &home) != 0 ||
        shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    }
    const QString trash = QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
    const bool trashExisted = QFileInfo::exists(trash);
    QTemporaryDir shmDir(QStringLiteral("/dev/shm/quaddle-test-XXXXXX"));
    ASSERT_TRUE(shmDir.isValid());
    const QString name = QFileInfo(shmDir.path()).fileName() + QStringLiteral(".wav");
    const QString source = shmDir.filePath(name);
    WriteFile(source, "audio");

    EXPECT_TRUE(RecycleFile(source.toStdString()));

    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(ReadFile(trash + QStringLiteral("/files/") + name), "audio");
    QFile::remove(trash + QStringLiteral("/files/") + name);
    QFile::remove(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    if (!trashExisted) {
        QDir(trash).rmdir(QStringLiteral("files"));
        QDir(trash).rmdir(QStringLiteral("info"));
        QDir(QStringLiteral("/dev/shm")).rmdir(trash);
    }
}

}  // namespace
}  // namespace quaddle
