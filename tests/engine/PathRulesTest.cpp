/*
 * Tests the path and command helpers that run a conversion batch. BatchKindOf picks encode or
 * decode from the first path. OutputPathFor derives each output name from that kind.
 * EncodeArgString, DecodeArgString, SplitSwitches and the Command builders turn the user's
 * switches and the paths into a displayed line and an argument vector. Each parameterized table
 * pairs one input with its single expected result.
 */
#include <gtest/gtest.h>

#include "EncoderCommand.h"
#include "PathRules.h"

namespace quaddle {
namespace {

struct KindCase {
    const char* firstPath;
    BatchKind kind;
};

class BatchKindTest : public testing::TestWithParam<KindCase> {};

// The path must end in .wav or .mp3 in any case, with the dot. Anything else, including a bare
// "wav", a longer extension or an empty path, gives None.
TEST_P(BatchKindTest, FirstPathDecidesTheBatch) {
    EXPECT_EQ(BatchKindOf(GetParam().firstPath), GetParam().kind) << GetParam().firstPath;
}

INSTANTIATE_TEST_SUITE_P(Paths, BatchKindTest,
                         testing::Values(KindCase{"/Music/Song.WAV", BatchKind::Encode},
                                         KindCase{"/Music/song.wav", BatchKind::Encode},
                                         KindCase{"/Archive.tar.wav", BatchKind::Encode},
                                         KindCase{"/Music/Song.Mp3", BatchKind::Decode},
                                         KindCase{"/A.wav.txt", BatchKind::None},
                                         KindCase{"/Dir.wav/File", BatchKind::None},
                                         KindCase{"/Music/wav", BatchKind::None},
                                         KindCase{"/Music/Song.wave", BatchKind::None},
                                         // ":" is an ordinary character here
                                         KindCase{"/a:b.wav", BatchKind::Encode},
                                         KindCase{"", BatchKind::None}));

struct OutputCase {
    const char* source;
    BatchKind kind;
    const char* outputDir;
    const char* output;
};

class OutputPathTest : public testing::TestWithParam<OutputCase> {};

// Traced from the table: three whole UTF-8 characters are dropped from the end and mp3 or wav is
// appended, so /Audio/Notes becomes /Audio/Nomp3 and "ab" becomes just mp3. A non-empty outputDir
// gets a slash and the file name with no slash merging, so "/Out/" gives /Out//A.mp3.
TEST_P(OutputPathTest, LastThreeCharactersAreReplaced) {
    const OutputCase& c = GetParam();
    EXPECT_EQ(OutputPathFor(c.source, c.kind, c.outputDir), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputPathTest,
    testing::Values(
        // the new characters are lower case, the rest keeps its case
        OutputCase{"/Music/Song.WAV", BatchKind::Encode, "", "/Music/Song.mp3"},
        OutputCase{"/Music/Song.MP3", BatchKind::Decode, "", "/Music/Song.wav"},
        OutputCase{"/Archive.tar.wav", BatchKind::Encode, "", "/Archive.tar.mp3"},
        // later files of another kind are converted as the first file's kind
        OutputCase{"/Audio/Track.flac", BatchKind::Encode, "", "/Audio/Track.fmp3"},
        OutputCase{"/Audio/Notes", BatchKind::Encode, "", "/Audio/Nomp3"},
        OutputCase{"/Audio/Song.mp3", BatchKind::Encode, "", "/Audio/Song.mp3"},
        OutputCase{"/Music/A.wav", BatchKind::Encode, "/Out", "/Out/A.mp3"},
        OutputCase{"/Music/A.wav", BatchKind::Encode, "/Out/", "/Out//A.mp3"},
        OutputCase{"/Music/A.wav", BatchKind::Encode, "/", "//A.mp3"},
        // whole UTF-8 characters are replaced, never half of one
        OutputCase{"/Musik/Lied.wäv", BatchKind::Encode, "", "/Musik/Lied.mp3"},
        OutputCase{"/Musik/Grüße", BatchKind::Encode, "", "/Musik/Grmp3"},
        OutputCase{"ab", BatchKind::Encode, "", "mp3"}));

// Each path is wrapped in double quotes and the switches are placed after a leading blank, so
// empty switches leave two blanks before the input path.
TEST(ArgumentStringTest, EncodeAndDecodeForms) {
    EXPECT_EQ(EncodeArgString("--alt-preset fast standard", "/in/A.wav", "/out/A.mp3"),
              R"( --alt-preset fast standard "/in/A.wav" "/out/A.mp3")");
    EXPECT_EQ(EncodeArgString("", "/in/A.wav", "/out/A.mp3"), R"(  "/in/A.wav" "/out/A.mp3")");
    EXPECT_EQ(DecodeArgString("/in/A.mp3", "/out/A.wav"), R"( --decode "/in/A.mp3" "/out/A.wav")");
}

struct SplitCase {
    const char* switches;
    std::vector<std::string> words;
};

class SplitSwitchesTest : public testing::TestWithParam<SplitCase> {};

// Only blanks separate words, and double quotes group words and are removed. Shell characters such
// as $, backquotes, ~, * and ; stay literal text.
TEST_P(SplitSwitchesTest, BlanksSeparateQuotesGroupNothingExpands) {
    EXPECT_EQ(SplitSwitches(GetParam().switches), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SplitSwitchesTest,
    testing::Values(SplitCase{"", {}}, SplitCase{"   ", {}},
                    SplitCase{"--alt-preset fast standard", {"--alt-preset", "fast", "standard"}},
                    SplitCase{"  -b  192 ", {"-b", "192"}},
                    SplitCase{R"(--tt "My Song" --ta Me)", {"--tt", "My Song", "--ta", "Me"}},
                    SplitCase{"--tt $(rm -rf ~) `id` ;",
                              {"--tt", "$(rm", "-rf", "~)", "`id`", ";"}},
                    SplitCase{"--tt *.wav $HOME", {"--tt", "*.wav", "$HOME"}}));

// The argument vector holds the switch words and then each path as one unquoted element, with its
// quotes, blanks and $( kept inside. The display string equals what EncodeArgString gives for the
// same inputs.
TEST(EncoderCommandTest, PathsAreSingleArgumentsAfterTheSwitches) {
    const std::string input = "/in/My \"Song\" $(x).wav";
    const EncoderCommand encode = EncodeCommand("lame", "-V 2", input, "/out/a b.mp3");
    EXPECT_EQ(encode.program, "lame");
    EXPECT_EQ(encode.arguments, (std::vector<std::string>{"-V", "2", input, "/out/a b.mp3"}));
    EXPECT_EQ(encode.display, EncodeArgString("-V 2", input, "/out/a b.mp3"));

    // Decode takes no user switches; its vector is --decode followed by the two paths.
    const EncoderCommand decode = DecodeCommand("/usr/bin/lame", input, "/out/x.wav");
    EXPECT_EQ(decode.arguments, (std::vector<std::string>{"--decode", input, "/out/x.wav"}));
    EXPECT_EQ(decode.display, DecodeArgString(input, "/out/x.wav"));
}

}  // namespace
}  // namespace quaddle
