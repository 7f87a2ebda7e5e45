/*
 * Checks natural name ordering and folder expansion for dropped paths. NaturalNameTest gives each
 * pair to NaturalLess in both directions, so a pair the comparison treats as equal fails as surely
 * as a reversed one. ExpandFoldersTest builds a tree in a fresh temporary directory and calls
 * ExpandFolders. Relative then turns each DropEntry into a name relative to that directory, with
 * any skip reason in parentheses. One vector comparison therefore checks which entries appear,
 * their order and each reason together.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "DroppedFolders.h"

namespace quaddle {
namespace {

namespace fs = std::filesystem;

// A pair in which `before` must sort strictly ahead of `after`.
struct OrderCase {
    const char* before;
    const char* after;
};

class NaturalOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(NaturalOrderTest, SortsAsAPersonReadsTheNames) {
    EXPECT_TRUE(NaturalLess(GetParam().before, GetParam().after));
    EXPECT_FALSE(NaturalLess(GetParam().after, GetParam().before));
}

// The twenty-nine against twenty-one digit pair holds runs too long for a 64-bit integer that must
// still compare by value, and "abc" before "abcd" puts a prefix first.
INSTANTIATE_TEST_SUITE_P(
    Names, NaturalOrderTest,
    testing::Values(OrderCase{"track 2.wav", "track 10.wav"}, OrderCase{"track 9", "track 10"},
                    OrderCase{"a.wav", "B.wav"},               // letter case aside
                    OrderCase{"Track 1.wav", "track 1.wav"},   // ...but the order stays total
                    OrderCase{"track 02.wav", "track 2.wav"},  // the same number: bytes decide
                    OrderCase{"disc 1/track 3", "disc 1/track 12"},
                    OrderCase{"x99999999999999999999", "x100000000000000000000"},
                    OrderCase{"abc", "abcd"}));

class ExpandFoldersTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const {
        return (fs::path(Dir.path().toStdString()) / name).string();
    }
    // Parent folders are made first so that a nested name such as "album/.trash/x.wav" can be
    // written; each file holds one byte.
    void Make(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            fs::create_directories(fs::path(Path(name)).parent_path());
            std::ofstream(Path(name)) << "x";
        }
    }
    // Paths come back relative to the temporary directory, and a non-empty folderSkipped is
    // appended as " (reason)".
    std::vector<std::string> Relative(const std::vector<DropEntry>& entries) const {
        std::vector<std::string> names;
        for (const DropEntry& entry : entries) {
            std::string name = fs::path(entry.path).lexically_relative(Dir.path().toStdString());
            names.push_back(entry.folderSkipped.empty() ? name
                                                        : name + " (" + entry.folderSkipped + ")");
        }
        return names;
    }

    QTemporaryDir Dir;
};

// Expected: entries keep the order they were dropped in, and a folder is replaced where it stood
// by its WAV and MP3 files in natural order, whatever the extension's case. Subfolder files follow
// and hidden files and folders are left out. A folder without audio stays as a reasoned entry, and
// non-folder paths pass through even when missing.
TEST_F(ExpandFoldersTest, FoldersGiveTheirAudioFilesInPlaceAndInNaturalOrder) {
    Make({"album/10 End.MP3", "album/2 Middle.wav", "album/1 Start.wav", "album/cover.jpg",
          "album/.hidden.wav", "album/.trash/x.wav", "album/extra/bonus.wav", "loose.txt"});
    fs::create_directories(Path("nothing here"));
    Make({"nothing here/notes.txt"});

    const std::vector<DropEntry> entries = ExpandFolders(
        {Path("loose.txt"), Path("album"), Path("nothing here"), Path("missing.wav")});

    EXPECT_EQ(Relative(entries),
              (std::vector<std::string>{"loose.txt", "album/1 Start.wav", "album/2 Middle.wav",
                                        "album/10 End.MP3", "album/extra/bonus.wav",
                                        "nothing here (the folder holds no WAV or MP3 files)",
                                        "missing.wav"}));
}

// Expected: "music" is opened once, the loop link inside it adds nothing, and both the link
// "again" and the second "music" are kept only as skipped entries.
TEST_F(ExpandFoldersTest, AFolderReachedTwiceIsOpenedOnce) {
    Make({"music/a.wav", "music/sub/b.wav"});
    // A link back up makes a loop; another link and the folder dropped twice reach it again.
    fs::create_directory_symlink(Path("music"), Path("music/sub/loop"));
    fs::create_directory_symlink(Path("music"), Path("again"));

    const std::vector<DropEntry> entries =
        ExpandFolders({Path("music"), Path("again"), Path("music")});

    EXPECT_EQ(Relative(entries),
              (std::vector<std::string>{"music/a.wav", "music/sub/b.wav",
                                        "again (its files are in this drop already)",
                                        "music (its files are in this drop already)"}));
}

TEST_F(ExpandFoldersTest, AFolderThatCannotBeReadSaysWhy) {
    // Root ignores permission bits, so the locked folder would be read and the case would mean
    // nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    Make({"locked/a.wav"});
    // Permissions are given back straight after the call so the temporary directory can still be
    // removed, even when the expectation below fails.
    fs::permissions(Path("locked"), fs::perms::none);
    const std::vector<DropEntry> entries = ExpandFolders({Path("locked")});
    fs::permissions(Path("locked"), fs::perms::owner_all);

    // The reason carries the system's error text for the failed read.
    EXPECT_EQ(Relative(entries),
              std::vector<std::string>{"locked (the folder cannot be read: Permission denied)"});
}

}  // namespace
}  // namespace quaddle
