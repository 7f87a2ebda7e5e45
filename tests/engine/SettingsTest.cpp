#include "Settings.h"

#include "Error.h"
#include "ProcessTestSupport.h"
#include "SettingsFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>

namespace quaddle {
namespace {

using testing::Load;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

class SettingsTest : public ::testing::Test {
protected:
    // Loads an "Options" section with the given lines into fresh options and window.
    void LoadSection(const std::string& lines) {
        WriteFileBytes(path, "[Options]\n" + lines);
        window = TWindowPlace();
        options = TOptions();
        Load(path, window, options);
    }

    TempDir dir;
    const std::string path = dir.File("Quaddle.ini");
    TWindowPlace window;
    TOptions options;
};

TEST_F(SettingsTest, NoFileGivesEveryDefaultAndExitWritesAllNineKeys) {
    options.Encoder = "changed";
    options.StayOnTop = false;
    Load(path, window, options);
    EXPECT_EQ(options.Encoder, "lame");
    EXPECT_EQ(options.Switches, "--alt-preset fast standard");
    EXPECT_EQ(options.Image, "");
    EXPECT_EQ(options.OutputDir, "");
    EXPECT_TRUE(options.StayOnTop);
    EXPECT_FALSE(options.Minimize);
    EXPECT_FALSE(options.DeleteSource);
    EXPECT_EQ(window.left, 193);
    EXPECT_EQ(window.top, 109);
    EXPECT_FALSE(std::filesystem::exists(path));

    SaveOptions(path, window, options);
    EXPECT_EQ(ReadFileBytes(path),
              "[Options]\n"
              "Left=193\n"
              "Top=109\n"
              "Encoder=lame\n"
              "Switches=--alt-preset fast standard\n"
              "Image=\n"
              "OutputDir=\n"
              "StayOnTop=1\n"
              "Minimize=0\n"
              "DeleteSource=0\n");
}

TEST_F(SettingsTest, EveryValueSurvivesARestart) {
    TWindowPlace saved;
    saved.left = -20;
    saved.top = 4000;
    TOptions written;
    written.Encoder = "/opt/enc oder/lame";
    written.Switches = "-V 2 --vbr-new";
    written.Image = "/home/me/pic.ico";
    written.OutputDir = "/home/me/mp3";
    written.StayOnTop = false;
    written.Minimize = true;
    written.DeleteSource = true;
    SaveOptions(path, saved, written);

    Load(path, window, options);
    EXPECT_EQ(window.left, -20);
    EXPECT_EQ(window.top, 4000);
    EXPECT_EQ(options.Encoder, written.Encoder);
    EXPECT_EQ(options.Switches, written.Switches);
    EXPECT_EQ(options.Image, written.Image);
    EXPECT_EQ(options.OutputDir, written.OutputDir);
    EXPECT_FALSE(options.StayOnTop);
    EXPECT_TRUE(options.Minimize);
    EXPECT_TRUE(options.DeleteSource);
}

TEST_F(SettingsTest, PositionsAreReadAsNumbersWithThePresentPositionAsDefault) {
    LoadSection("Left=0x20\nTop=12px\n");
    EXPECT_EQ(window.left, 32);
    EXPECT_EQ(window.top, 109);
    LoadSection("Left=-2147483648\nTop=\n");
    EXPECT_EQ(window.left, INT_MIN);
    EXPECT_EQ(window.top, 109);
}

TEST_F(SettingsTest, BooleansAreReadAsNumbersWithTheirDefaults) {
    struct BoolCase {
        std::string line;
        bool TOptions::*option;
        bool expected;
    };
    const BoolCase cases[] = {
        {"StayOnTop=0", &TOptions::StayOnTop, false},
        {"StayOnTop=2", &TOptions::StayOnTop, true},
        {"StayOnTop=true", &TOptions::StayOnTop, true},
        {"StayOnTop=", &TOptions::StayOnTop, true},
        {"Minimize=true", &TOptions::Minimize, false},
        {"Minimize=-1", &TOptions::Minimize, true},
        {"Minimize=$10", &TOptions::Minimize, true},
        {"DeleteSource=0x0", &TOptions::DeleteSource, false},
        {"DeleteSource=1", &TOptions::DeleteSource, true},
        {"DeleteSource=yes", &TOptions::DeleteSource, false},
    };
    for (const BoolCase& c : cases) {
        LoadSection(c.line + "\n");
        EXPECT_EQ(options.*c.option, c.expected) << c.line;
    }
}

TEST_F(SettingsTest, RunsAtOnceIsACountWithOneAsDefault) {
    const std::pair<std::string, int> cases[] = {
        {"", 1},
        {"RunsAtOnce=2\n", 2},
        {"RunsAtOnce=0\n", kOnePerCore},
        {"RunsAtOnce=64\n", 64},
        {"RunsAtOnce=65\n", 1},
        {"RunsAtOnce=-1\n", 1},
        {"RunsAtOnce=two\n", 1},
    };
    for (const auto& [line, expected] : cases) {
        LoadSection(line);
        EXPECT_EQ(options.RunsAtOnce, expected) << line;
    }
}

TEST_F(SettingsTest, RunsAtOnceIsWrittenOnceItIsSet) {
    // Left out while nobody set it, so that the file stays as older copies write it.
    SaveOptions(path, window, TOptions());
    EXPECT_EQ(ReadFileBytes(path).find("RunsAtOnce"), std::string::npos);
    TOptions two;
    two.RunsAtOnce = 2;
    SaveOptions(path, window, two);
    EXPECT_NE(ReadFileBytes(path).find("\nRunsAtOnce=2\n"), std::string::npos);
    // Once there, it follows the option back to its default.
    SaveOptions(path, window, TOptions());
    EXPECT_NE(ReadFileBytes(path).find("\nRunsAtOnce=1\n"), std::string::npos);
}

TEST_F(SettingsTest, AnEncoderKeyThatIsPresentButEmptyReadsEmpty) {
    LoadSection("Encoder=\n");
    EXPECT_EQ(options.Encoder, "");
}

TEST_F(SettingsTest, LongSwitchesAreSavedWholeAndComeBackCut) {
    options.Switches = std::string(1500, 's');
    SaveOptions(path, window, options);
    EXPECT_NE(ReadFileBytes(path).find("Switches=" + std::string(1500, 's') + "\n"),
              std::string::npos);

    TOptions loaded;
    Load(path, window, loaded);
    EXPECT_EQ(loaded.Switches, std::string(1023, 's'));
}

TEST_F(SettingsTest, OtherKeysSectionsAndCommentsSurviveASave) {
    WriteFileBytes(path,
                   "; written by hand\n"
                   "[Options]\n"
                   "Top=5\n"
                   "Colour=blue\n"
                   "\n"
                   "[Recent]\n"
                   "File1=/a.wav\n");
    window.top = 6;
    SaveOptions(path, window, options);
    EXPECT_EQ(ReadFileBytes(path),
              "; written by hand\n"
              "[Options]\n"
              "Top=6\n"
              "Colour=blue\n"
              "Left=193\n"
              "Encoder=lame\n"
              "Switches=--alt-preset fast standard\n"
              "Image=\n"
              "OutputDir=\n"
              "StayOnTop=1\n"
              "Minimize=0\n"
              "DeleteSource=0\n"
              "\n"
              "[Recent]\n"
              "File1=/a.wav\n");
}

// Works as root too: the write check honours a file or directory without write permission bits.
TEST_F(SettingsTest, AFileThatCannotBeWrittenIsUnchangedAndNamedInTheError) {
    const std::string before = "[Options]\nLeft=1\n";
    for (const char* what : {"file", "directory"}) {
        SCOPED_TRACE(what);
        WriteFileBytes(path, before);
        const std::string readOnly = std::string(what) == "file" ? path : dir.Path().string();
        ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
        window.left = 2;
        try {
            SaveOptions(path, window, options);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
        }
        ASSERT_EQ(::chmod(readOnly.c_str(), 0755), 0);
        EXPECT_EQ(ReadFileBytes(path), before);
    }
}

// Said where nobody is there to read a box (standard error at the end of a session). A named pipe
// is never opened for writing, so nothing waits for a reader.
TEST_F(SettingsTest, AFailedSaveSaysWhy) {
    struct ReasonCase {
        const char* what;
        void (*make)(const std::string& path, const std::string& folder);
        const char* reason;
    };
    const ReasonCase cases[] = {
        {"read-only file",
         [](const std::string& file, const std::string&) {
             WriteFileBytes(file, "[Options]\n");
             ::chmod(file.c_str(), 0444);
         },
         "Permission denied"},
        {"read-only folder",
         [](const std::string&, const std::string& folder) { ::chmod(folder.c_str(), 0555); },
         "Permission denied"},
        {"directory",
         [](const std::string& file, const std::string&) { ::mkdir(file.c_str(), 0755); },
         "Is a directory"},
        {"named pipe",
         [](const std::string& file, const std::string&) { ::mkfifo(file.c_str(), 0644); },
         "Not a regular file"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string file = folder.File("Quaddle.ini");
        c.make(file, folder.Path().string());
        try {
            SaveOptions(file, window, options);
            ADD_FAILURE() << "no error";
        } catch (const SaveError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + file);
            EXPECT_EQ(error.Reason(), c.reason);
        }
        ::chmod(folder.Path().c_str(), 0755);
    }
}

TEST(SettingsFilePathTest, ABesideFileIsKeptOtherwiseTheUsersConfigurationFolder) {
    struct PathCase {
        const char* what;
        bool besideExists;
        std::optional<std::string> xdgConfigHome;
        std::string expected;  // "<program>", "<home>" stand for those folders
    };
    const PathCase cases[] = {
        {"portable copy", true, "/cfg", "<program>/Quaddle.ini"},
        {"configuration folder", false, "/cfg", "/cfg/Quaddle/Quaddle.ini"},
        {"default folder", false, std::nullopt, "<home>/.config/Quaddle/Quaddle.ini"},
        // A relative $XDG_CONFIG_HOME is to be ignored.
        {"relative folder ignored", false, "cfg", "<home>/.config/Quaddle/Quaddle.ini"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir program;
        TempDir home;
        if (c.besideExists) {
            WriteFileBytes(program.File("Quaddle.ini"), "");
        }
        const ScopedEnv homeVariable("HOME", home.Path().string());
        const ScopedEnv configVariable("XDG_CONFIG_HOME", c.xdgConfigHome);
        std::string expected = c.expected;
        for (const auto& [name, value] :
             {std::pair{std::string("<program>"), program.Path().string()},
              std::pair{std::string("<home>"), home.Path().string()}}) {
            if (const auto at = expected.find(name); at != std::string::npos) {
                expected.replace(at, name.size(), value);
            }
        }
        EXPECT_EQ(SettingsFilePath(program.Path().string()), expected);
    }
}

TEST(SettingsFilePathTest, FollowsTheExecutableWhateverTheCurrentDirectory) {
    TempDir elsewhere;
    WriteFileBytes(elsewhere.File("Quaddle.ini"), "");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.Path());
    const std::string path = SettingsFilePath();
    std::filesystem::current_path(previous);
    EXPECT_EQ(path, SettingsFilePath(QCoreApplication::applicationDirPath().toStdString()));
}

TEST(SettingsFolderTest, TheFirstSaveMakesTheConfigurationFolder) {
    TempDir home;
    const std::string path = home.File(".config/Quaddle/Quaddle.ini");
    TWindowPlace window;
    TOptions options;

    SaveOptions(path, window, options);

    EXPECT_NE(ReadFileBytes(path).find("[Options]\nLeft="), std::string::npos);
    struct stat folder {};
    ASSERT_EQ(::stat(home.File(".config/Quaddle").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the user's settings are the user's alone";
}

}  // namespace
}  // namespace quaddle
