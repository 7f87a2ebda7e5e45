/*
 * Tests TIniFile, a profile-style settings reader and writer, against real files. Writes stay in
 * memory until UpdateFile. UpdateFile rewrites only the touched keys and keeps the rest of the
 * file, its line endings, its permissions and its symbolic links. Each test builds its files in a
 * fresh TempDir, and Entries lists that folder so a test can check that no file or temporary file
 * was created or left behind. In the failure cases UpdateFile must return false and leave the old
 * file as it was.
 */
#include "IniFile.h"

#include "SettingsFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quaddle {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Returns the bare entry names in whatever order directory_iterator yields them, so callers
// compare only emptiness or counts.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(IniFileTest, NothingTouchesTheDiskBeforeUpdateFile) {
    TempDir dir;
    TIniFile ini(dir.File("Quaddle.ini"));
    EXPECT_EQ(ini.ReadString("Options", "Encoder", "lame"), "lame");
    ini.WriteString("Options", "Encoder", "x");
    // WriteString alone must not create the file; only UpdateFile may touch the disk.
    EXPECT_TRUE(Entries(dir.Path()).empty());

    // A second object with no writes of its own must report success from UpdateFile without
    // creating the file.
    TIniFile untouched(dir.File("Quaddle.ini"));
    EXPECT_TRUE(untouched.UpdateFile());  // nothing written, nothing to do
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

// One parsing case: the file content and the value expected for Options/Image, or nullopt when the
// key must count as missing so the caller's default comes back.
struct ReadCase {
    const char* what;
    std::string content;
    std::optional<std::string> expected;  // nullopt: the default
};

TEST(IniFileTest, ReadsValuesAsProfileFilesDo) {
    const ReadCase cases[] = {
        {"plain", "[Options]\nImage=/a/b.png\n", "/a/b.png"},
        {"names in any case", "[oPTIONS]\nimage=x\n", "x"},
        {"blanks around names and value", "  [ Options ]  \n\t Image \t=  x y \t\n", "x y"},
        {"CRLF lines", "[Options]\r\nImage=x\r\n", "x"},
        {"no final line break", "[Options]\nImage=x", "x"},
        {"byte order mark", "\xEF\xBB\xBF[Options]\nImage=x\n", "x"},
        {"double quotes", "[Options]\nImage=\" a b \"\n", " a b "},
        {"single quotes", "[Options]\nImage='x'\n", "x"},
        {"unmatched quotes kept", "[Options]\nImage=\"x'\n", "\"x'"},
        {"lone quote kept", "[Options]\nImage=\"\n", "\""},
        {"\"=\" inside the value", "[Options]\nImage=a=b\n", "a=b"},
        {"present but empty", "[Options]\nImage=\n", ""},
        {"first of two keys", "[Options]\nImage=1\nImage=2\n", "1"},
        {"empty file", "", std::nullopt},
        {"other section", "[Other]\nImage=x\n[Options]\n", std::nullopt},
        {"key before any section", "Image=x\n[Options]\n", std::nullopt},
        {"comment", "[Options]\n;Image=x\n", std::nullopt},
        {"line without \"=\"", "[Options]\nImage\n", std::nullopt},
        {"unclosed header", "[Options\nImage=x\n", std::nullopt},
    };
    TempDir dir;
    // The same file is overwritten for each case and read by a new TIniFile, so no case sees data
    // left by the one before.
    for (const ReadCase& c : cases) {
        // Labels any failure with the case name, since all cases run inside one test.
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir.File("Quaddle.ini"), c.content);
        const TIniFile ini(dir.File("Quaddle.ini"));
        EXPECT_EQ(ini.ReadString("Options", "Image", "<default>"),
                  c.expected.value_or("<default>"));
    }
}

// Traced: Long holds 1500 x and keeps the first 1023. Accent holds 1022 a, then a two-byte
// character at bytes 1023 and 1024. Cutting at 1023 would split that character, so the cut falls
// back to 1022 bytes and drops both the character and the trailing b.
TEST(IniFileTest, LongValuesAreCutTo1023BytesWithoutSplittingACharacter) {
    TempDir dir;
    const std::string path = dir.File("Quaddle.ini");
    const std::string accented = "\xC3\xA9";  // two bytes, straddling byte 1023 below
    WriteFileBytes(path, "[Options]\nLong=" + std::string(1500, 'x') +
                             "\nAccent=" + std::string(1022, 'a') + accented + "b\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Options", "Long", ""), std::string(1023, 'x'));
    EXPECT_EQ(ini.ReadString("Options", "Accent", ""), std::string(1022, 'a'));
}

// The expected text shows the rules. The section header matches without regard to case. An
// existing key is rewritten in place as name=value, keeping its stored spelling LEFT but losing
// its blanks and the text after the value. A new key goes after the section's last key, ahead of
// the blank line that ends the section. A new section is appended after a blank line. Comments,
// blank lines and other sections stay unchanged.
TEST(IniFileTest, WritingChangesOnlyItsOwnKey) {
    TempDir dir;
    const std::string path = dir.File("Quaddle.ini");
    WriteFileBytes(path,
                   "; my settings\n"
                   "[Other]\n"
                   "Left=1\n"
                   "\n"
                   "[options]\n"
                   "  LEFT = 5 ; odd\n"
                   "Mine=keep me\n"
                   "\n"
                   "[Last]\n"
                   "x=y\n");
    TIniFile ini(path);
    ini.WriteInteger("Options", "Left", -20);
    ini.WriteString("Options", "Switches", "--alt-preset 192");
    ini.WriteBool("Extra", "On", true);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadFileBytes(path),
              "; my settings\n"
              "[Other]\n"
              "Left=1\n"
              "\n"
              "[options]\n"
              "LEFT=-20\n"
              "Mine=keep me\n"
              "Switches=--alt-preset 192\n"
              "\n"
              "[Last]\n"
              "x=y\n"
              "\n"
              "[Extra]\n"
              "On=1\n");
}

// A file that did not exist gets LF endings, while a file whose lines end in CRLF gets its added
// line with CRLF too.
TEST(IniFileTest, FirstWriteCreatesTheFileAndCrlfFilesStayCrlf) {
    TempDir dir;
    TIniFile created(dir.File("new.ini"));
    created.WriteString("Options", "Image", "");
    ASSERT_TRUE(created.UpdateFile());
    EXPECT_EQ(ReadFileBytes(dir.File("new.ini")), "[Options]\nImage=\n");

    WriteFileBytes(dir.File("dos.ini"), "[Options]\r\nA=1\r\n");
    TIniFile dos(dir.File("dos.ini"));
    dos.WriteString("Options", "B", "2");
    ASSERT_TRUE(dos.UpdateFile());
    EXPECT_EQ(ReadFileBytes(dir.File("dos.ini")), "[Options]\r\nA=1\r\nB=2\r\n");
}

// Each value is saved by one object and read by a new one. Values that look like syntax (blanks,
// '=', a header, a leading ';', quote marks, an empty value) must come back byte for byte.
TEST(IniFileTest, WrittenValuesReadBack) {
    TempDir dir;
    const std::string path = dir.File("Quaddle.ini");
    const std::string values[] = {"",         "a b",         "/x:y/z.exe",        "x=y",
                                  "[Header]", ";not a note", "\xC3\xA9t\xC3\xA9", "a\"b'c"};
    for (const std::string& value : values) {
        TIniFile writer(path);
        writer.WriteString("Options", "Image", value);
        ASSERT_TRUE(writer.UpdateFile());
        EXPECT_EQ(TIniFile(path).ReadString("Options", "Image", "<default>"), value);
    }
}

// A value is cut at its first line break or NUL byte, so only /a and /b are stored and the
// embedded header and key never become lines.
TEST(IniFileTest, ALineBreakInAValueCannotAddLines) {
    TempDir dir;
    const std::string path = dir.File("Quaddle.ini");
    TIniFile writer(path);
    writer.WriteString("Options", "Image", "/a\n[Options]\nLeft=5");
    // The explicit length keeps the NUL and the c in the string; without it the literal would end
    // at the NUL.
    writer.WriteString("Options", "OutputDir", std::string("/b\0c", 4));
    ASSERT_TRUE(writer.UpdateFile());
    EXPECT_EQ(ReadFileBytes(path), "[Options]\nImage=/a\nOutputDir=/b\n");
}

// Saving through a link must write the real file, keep the link as a link, keep mode 0640, and
// leave only the two original entries in the folder.
TEST(IniFileTest, ReplacingKeepsPermissionsAndSymbolicLinks) {
    TempDir dir;
    const std::string real = dir.File("real.ini");
    const std::string link = dir.File("Quaddle.ini");
    WriteFileBytes(real, "[Options]\n");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, link);

    TIniFile ini(link);
    ini.WriteString("Options", "A", "1");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(real), "[Options]\nA=1\n");
    struct stat status {};
    ASSERT_EQ(::stat(real.c_str(), &status), 0);
    // Masking with 07777 drops the file-type bits, so only the permission, setuid, setgid and
    // sticky bits are compared.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.Path()).size(), 2u);  // no temporary file left behind
}

TEST(IniFileTest, ASymbolicLinkIsWrittenThroughWhereverItPoints) {
    struct LinkCase {
        const char* what;
        const char* link;    // what Quaddle.ini points to
        const char* second;  // what "hop" points to, when the first link leads there
        const char* target;  // the file that must get the content, relative to the folder
        bool exists;         // whether the target exists before the save
    };
    // Link targets are relative, so they resolve against the link's own folder. The dangling case
    // points at a file that does not exist yet, which the save must create while leaving the link
    // in place. The chain case follows two links.
    const LinkCase cases[] = {
        {"relative", "dotfiles/Quaddle.ini", nullptr, "dotfiles/Quaddle.ini", true},
        {"dangling", "dotfiles/Quaddle.ini", nullptr, "dotfiles/Quaddle.ini", false},
        {"chain", "hop", "dotfiles/Quaddle.ini", "dotfiles/Quaddle.ini", true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.File("dotfiles"));
        if (c.exists) {
            WriteFileBytes(dir.File(c.target), "; mine\n");
        }
        std::filesystem::create_symlink(c.link, dir.File("Quaddle.ini"));
        if (c.second != nullptr) {
            std::filesystem::create_symlink(c.second, dir.File("hop"));
        }

        TIniFile ini(dir.File("Quaddle.ini"));
        ini.WriteString("Options", "A", "1");
        ASSERT_TRUE(ini.UpdateFile());

        EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Quaddle.ini")));
        // An existing target gets a blank line before the appended section, as in
        // WritingChangesOnlyItsOwnKey.
        EXPECT_EQ(ReadFileBytes(dir.File(c.target)),
                  std::string(c.exists ? "; mine\n\n" : "") + "[Options]\nA=1\n");
    }
}

// Temporary files are named after the ini file with a process number. The save must delete one
// whose process is gone, keep one whose process still runs, and still write the real file.
TEST(IniFileTest, ATemporaryFileLeftByAKilledSaveGoesAtTheNextSave) {
    TempDir dir;
    const std::string path = dir.File("Quaddle.ini");
    // No process has this number (it is above the kernel's limit); the parent runs.
    const std::string stale = dir.File(".Quaddle.ini.tmp-2147483646-0-0");
    // The parent of the test process is alive, so a file carrying its number must be treated as a
    // save in progress.
    const std::string running =
        dir.File(".Quaddle.ini.tmp-" + std::to_string(::getppid()) + "-0-0");
    WriteFileBytes(stale, "[Options]\nLeft=1\n");
    WriteFileBytes(running, "[Options]\nLeft=2\n");

    TIniFile ini(path);
    ini.WriteString("Options", "A", "1");
    ASSERT_TRUE(ini.UpdateFile());

    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(running)) << "another copy may be saving right now";
    EXPECT_EQ(ReadFileBytes(path), "[Options]\nA=1\n");
}

// The write check uses the mode bits besides the kernel's answer, so a file or directory that
// nobody may write refuses the write also when the tests run as root.
TEST(IniFileTest, AFileThatCannotBeWrittenStaysAsItWas) {
    struct FailCase {
        const char* what;
        // A fileMode of 0 skips creating the file, and dirMode is applied to the folder
        // afterwards.
        mode_t fileMode;  // 0: no file
        mode_t dirMode;
    };
    const FailCase cases[] = {
        {"read-only file", 0444, 0755},
        {"read-only directory", 0644, 0555},
        {"read-only directory, no file", 0, 0555},
    };
    const std::string before = "; keep\n[Options]\nLeft=1\n";
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("Quaddle.ini");
        if (c.fileMode != 0) {
            WriteFileBytes(path, before);
            ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(::chmod(dir.Path().c_str(), c.dirMode), 0);

        TIniFile ini(path);
        ini.WriteInteger("Options", "Left", 2);
        // The false return is the only signal; the checks below confirm that the content, the mode
        // and the folder listing are unchanged.
        EXPECT_FALSE(ini.UpdateFile());

        ::chmod(dir.Path().c_str(), 0755);
        // The folder's mode is restored first so that the checks below and TempDir cleanup can use
        // it.
        if (c.fileMode != 0) {
            EXPECT_EQ(ReadFileBytes(path), before);
            struct stat status {};
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, c.fileMode);
            // Exactly one entry, the original file, with no temporary file beside it.
            EXPECT_EQ(Entries(dir.Path()).size(), 1u);
        } else {
            EXPECT_TRUE(Entries(dir.Path()).empty());
        }
    }
}

// Saving fails when the parent folder is missing or a directory sits at the file's path. Such a
// directory reads like an empty file, so defaults come back, and it is left in place.
TEST(IniFileTest, AMissingDirectoryOrADirectoryInTheFilesPlaceFails) {
    TempDir dir;
    TIniFile missing(dir.File("gone/Quaddle.ini"));
    missing.WriteString("Options", "A", "1");
    EXPECT_FALSE(missing.UpdateFile());

    std::filesystem::create_directory(dir.File("Quaddle.ini"));
    TIniFile directory(dir.File("Quaddle.ini"));
    EXPECT_EQ(directory.ReadString("Options", "A", "default"), "default");
    directory.WriteString("Options", "A", "1");
    EXPECT_FALSE(directory.UpdateFile());
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Quaddle.ini")));
    EXPECT_EQ(Entries(dir.Path()).size(), 1u);
}

}  // namespace
}  // namespace quaddle
