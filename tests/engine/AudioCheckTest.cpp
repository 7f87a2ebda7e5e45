// Whether what a run left is a whole result: MP3 files walked to their last frame, real lame
// outputs and hand-made damage; WAV decodes measured by the MP3 they came from, past 2 GiB and
// 4 GiB on sparse files.
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioCheck.h"
#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "FileServices.h"
#include "WavFile.h"

namespace quaddle {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// `head` at the start of a file of `length` bytes; what follows it is a hole that takes no room.
void WriteSparse(const std::string& path, const std::string& head, std::uint64_t length) {
    WriteAll(path, head);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
}

// A descriptor open for reading, closed at the end of the scope.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

std::string Problem(const std::string& output, BatchKind kind, const std::string& source = {}) {
    const OpenFile file(output);
    EXPECT_GE(file.Fd(), 0) << output;
    return OutputProblem(file.Fd(), kind, source).Text();
}

// The problem must start with `expected`; an empty `expected` means no problem at all.
void ExpectProblem(const std::string& problem, const std::string& expected) {
    if (expected.empty()) {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_EQ(problem.substr(0, expected.size()), expected) << problem;
    }
}

class NullSink : public OutputSink {
public:
    void Append(std::string_view) override {}
};

bool RunLame(const EncoderCommand& command) {
    NullSink sink;
    return ExecAppWait(command, sink).Succeeded();
}

// ---- MP3 results: real lame outputs ----

constexpr double kToneSeconds = 2;

struct Encoding {
    const char* name;
    const char* switches;
    int sampleRate;
    int channels;
    bool infoFrame;  // lame leaves it out where a frame is too small to hold it
};

const std::vector<Encoding>& Encodings() {
    static const std::vector<Encoding> encodings = {
        {"Cbr", "", 44100, 2, true},
        {"Vbr", "-V 2", 44100, 2, true},
        {"Abr", "--abr 96", 32000, 2, true},
        {"Mono", "-m m -V 5", 44100, 1, true},
        {"Tags", "--tt Title --ta Artist", 44100, 2, true},
        {"NoInfoFrame", "-t", 44100, 2, false},
        {"Crc", "-p", 44100, 2, true},
        {"Mpeg2", "--resample 16 -V 7", 16000, 2, true},
        {"Mpeg25NoRoomForInfo", "--resample 8 -b 8", 8000, 2, false},
        {"FreeFormat", "--freeformat -b 500", 44100, 2, true},
    };
    return encodings;
}

// A two-second tone encoded once with each set of switches, shared by the suite.
class RealMp3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        const std::string lame = ResolveProgram("lame");
        ASSERT_FALSE(lame.empty()) << "lame is not installed";
        const std::string wav = PathOf("Tone.wav");
        WriteWav(wav, kToneSeconds);
        for (const Encoding& encoding : Encodings()) {
            ASSERT_TRUE(RunLame(EncodeCommand(lame, encoding.switches, wav, Mp3Of(encoding))))
                << encoding.name;
        }
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::string PathOf(const std::string& name) {
        return s_dir->filePath(QString::fromStdString(name)).toStdString();
    }
    static std::string Mp3Of(const Encoding& encoding) {
        return PathOf(std::string(encoding.name) + ".mp3");
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
};

std::unique_ptr<QTemporaryDir> RealMp3Test::s_dir;

TEST_F(RealMp3Test, WholeOutputsAreResultsWithTheirSampleCounts) {
    for (const Encoding& encoding : Encodings()) {
        SCOPED_TRACE(encoding.name);
        EXPECT_EQ(Problem(Mp3Of(encoding), BatchKind::Encode), "");

        const OpenFile file(Mp3Of(encoding));
        const Mp3Stream stream = ReadMp3Stream(file.Fd());
        ASSERT_EQ(stream.problem, "");
        EXPECT_EQ(stream.sampleRate, encoding.sampleRate);
        EXPECT_EQ(stream.channels, encoding.channels);
        EXPECT_EQ(stream.freeFormat, std::string(encoding.name) == "FreeFormat");
        const auto toneSamples = static_cast<std::uint64_t>(kToneSeconds * encoding.sampleRate);
        if (encoding.infoFrame) {
            // The LAME tag's delay and padding leave exactly the samples that were encoded.
            EXPECT_EQ(stream.samples, toneSamples);
        } else {
            // Whole frames hold the tone and the encoder's delay and padding.
            EXPECT_GE(stream.samples, toneSamples);
            EXPECT_LE(stream.samples, toneSamples + 3 * stream.samplesPerFrame);
        }
    }
}

TEST_F(RealMp3Test, RealDecodesMatchTheirSources) {
    const std::string lame = ResolveProgram("lame");
    for (const Encoding& encoding : Encodings()) {
        SCOPED_TRACE(encoding.name);
        const std::string decoded = PathOf(std::string(encoding.name) + ".decoded.wav");
        ASSERT_TRUE(RunLame(DecodeCommand(lame, Mp3Of(encoding), decoded)));
        EXPECT_EQ(Problem(decoded, BatchKind::Decode, Mp3Of(encoding)), "");
    }
}

// ---- MP3 results: what a full disk, a stray tag or damage leaves ----

// Offsets of the frames of a 128 kbit/s 44.1 kHz stream: 417 bytes, one more when padded.
std::vector<std::size_t> CbrFrameOffsets(const std::string& bytes) {
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at + 4 <= bytes.size();
         at += 417 + ((static_cast<unsigned char>(bytes[at + 2]) >> 1) & 1)) {
        offsets.push_back(at);
    }
    return offsets;
}

// An ID3v2.4 tag of `size` bytes after its header: `body`, then the footer when asked for, which
// repeats the header with "3DI" and is not counted in the size.
std::string Id3v2Tag(std::uint32_t size, const std::string& body, bool footer = false) {
    std::string header("ID3\x04\x00", 5);
    header += static_cast<char>(footer ? 0x10 : 0);
    for (int shift = 21; shift >= 0; shift -= 7) {
        header += static_cast<char>((size >> shift) & 0x7F);
    }
    return header + body + (footer ? "3DI" + header.substr(3) : "");
}

std::string Id3v1Tag() {
    std::string tag = "TAGTitle";
    tag.resize(128, '\0');
    return tag;
}

// An APE tag with one item, its header and its footer.
std::string ApeTag() {
    std::string item;
    AppendLittleEndian(item, 5, 4);
    AppendLittleEndian(item, 0, 4);
    item += std::string("Title\0Song!", 11);
    const auto part = [&item](std::uint32_t flags) {
        std::string bytes = "APETAGEX";
        AppendLittleEndian(bytes, 2000, 4);
        AppendLittleEndian(bytes, static_cast<std::uint32_t>(item.size() + 32), 4);
        AppendLittleEndian(bytes, 1, 4);
        AppendLittleEndian(bytes, flags, 4);
        bytes.append(8, '\0');
        return bytes;
    };
    return part(0xA0000000) + item + part(0x80000000);
}

constexpr const char* kCutShort =
    "the output MP3 file is incomplete: its last frame is cut short (is the disk full?)";

struct Mp3Case {
    const char* name;
    // Makes the output from a whole 128 kbit/s lame output.
    std::function<std::string(const std::string& whole)> make;
    std::string problem;  // how the problem starts; empty: a result
};

TEST_F(RealMp3Test, DamagedOutputsAreTold) {
    const std::string whole = ReadAll(Mp3Of(Encodings()[0]));
    const std::vector<std::size_t> frames = CbrFrameOffsets(whole);
    ASSERT_GT(frames.size(), 10u);
    const auto zeroFirstFrame = [](std::string bytes) {
        std::fill(bytes.begin() + 4, bytes.begin() + 417, '\0');
        return bytes;
    };
    // The Info frame's byte count, 8 bytes past its "Info".
    const std::size_t byteCountAt = whole.find("Info") + 12;

    const std::vector<Mp3Case> cases = {
        {"Whole", [](const std::string& w) { return w; }, ""},
        {"Id3v1AndApeTagsAfterTheFrames",
         [](const std::string& w) { return w + ApeTag() + Id3v1Tag(); }, ""},
        {"ApeTagAlone", [](const std::string& w) { return w + ApeTag(); }, ""},
        {"Id3v2TagBefore",
         [](const std::string& w) { return Id3v2Tag(20, std::string(20, '\0')) + w; }, ""},
        {"Id3v2TagWithFooterBefore",
         [](const std::string& w) { return Id3v2Tag(20, std::string(20, '\0'), true) + w; }, ""},
        {"OneFrameOfTheTestFixtures", [](const std::string&) { return MinimalMp3(); }, ""},
        // A full disk: the frames stop at a block's end, and the Info frame stays as lame first
        // wrote it, all zeros.
        {"CutInTheLastFrameByAFullDisk",
         [&](const std::string& w) { return zeroFirstFrame(w).substr(0, 8192 + 1000); }, kCutShort},
        {"FirstFrameNeverFilledIn",
         [&](const std::string& w) { return zeroFirstFrame(w).substr(0, frames[10]); },
         "the output MP3 file is incomplete: the encoder never filled in its first frame (is the "
         "disk full?)"},
        {"LastFrameMissing", [&](const std::string& w) { return w.substr(0, frames.back()); },
         "the output MP3 file is incomplete: its first frame announces " +
             std::to_string(whole.size()) + " bytes of audio, the file holds " +
             std::to_string(frames.back()) + " (is the disk full?)"},
        {"ByteCountThatDisagrees",
         [&](const std::string& w) {
             std::string bytes = w;
             bytes[byteCountAt + 3] = static_cast<char>(bytes[byteCountAt + 3] - 1);
             return bytes;
         },
         "the output MP3 file is damaged: its first frame announces " +
             std::to_string(whole.size() - 1) + " bytes of audio, the file holds " +
             std::to_string(whole.size())},
        {"FrameCountThatDisagrees",
         [&](const std::string& w) {
             std::string bytes = w;
             bytes[byteCountAt - 1] = static_cast<char>(bytes[byteCountAt - 1] + 1);
             return bytes;
         },
         "the output MP3 file is incomplete: its first frame announces " +
             std::to_string(frames.size()) + " audio frames, the file holds " +
             std::to_string(frames.size() - 1)},
        {"TrailingGarbage", [](const std::string& w) { return w + "not audio at all"; },
         "the output MP3 file is damaged: at byte " + std::to_string(whole.size()) + " of " +
             std::to_string(whole.size() + 16) +
             " it holds something other than an MPEG audio frame or a tag"},
        {"FrameOfAnotherSampleRate",
         [&](const std::string& w) {
             std::string bytes = w;
             bytes[frames[5] + 2] = static_cast<char>(bytes[frames[5] + 2] | 0x04);  // 48 kHz
             return bytes;
         },
         "the output MP3 file is damaged: the frame at byte " + std::to_string(frames[5]) +
             " differs from the first"},
        {"InfoFrameOnly", [](const std::string& w) { return w.substr(0, 417); },
         "the output MP3 file holds no audio frames"},
        {"BareFrameHeader", [](const std::string& w) { return w.substr(0, 4); }, kCutShort},
        {"BareId3Header", [](const std::string&) { return Id3v2Tag(0, ""); },
         "the output MP3 file is incomplete: it holds an ID3 tag but no audio (is the disk "
         "full?)"},
        {"Id3TagAndNothingElse",
         [](const std::string&) { return Id3v2Tag(20, "TIT2" + std::string(16, '\1')); },
         "the output MP3 file is incomplete: it holds an ID3 tag but no audio"},
        {"Id3TagCutShort", [](const std::string&) { return Id3v2Tag(1000, std::string(20, '\0')); },
         "the output MP3 file is incomplete: its ID3 tag is cut short (is the disk full?)"},
        {"Text", [](const std::string&) { return std::string("not audio\n"); },
         "the output is not an MP3 file"},
    };
    for (const Mp3Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = PathOf(std::string("Case") + c.name + ".mp3");
        WriteAll(output, c.make(whole));
        ExpectProblem(Problem(output, BatchKind::Encode), c.problem);
    }
}

TEST_F(RealMp3Test, CutFreeFormatOutputIsTold) {
    const std::string whole = ReadAll(Mp3Of(Encodings().back()));
    const std::string output = PathOf("CutFreeFormat.mp3");
    WriteAll(output, whole.substr(0, whole.size() - 100));
    EXPECT_EQ(Problem(output, BatchKind::Encode), kCutShort);
}

// ---- WAV results: decodes measured by their source ----

// The sizes lame 3.100 put in the header of real decodes past 2 GiB (see bench/README.md): at
// the end, and while it decodes.
constexpr std::uint32_t kLameRiffSizePast2GiB = 0x80000024;
constexpr std::uint32_t kLameDataSizePast2GiB = 0x80000000;
constexpr std::uint32_t kLameRiffSizeWhileDecoding = 0x80000023;
constexpr std::uint32_t kLameDataSizeWhileDecoding = 0x7FFFFFFF;

// A 16-bit stereo 44.1 kHz header with sizes that cannot be the file's.
std::string HeaderWithSizes(std::uint32_t riffSize, std::uint32_t dataSize) {
    const std::string header = WavHeader(0);
    std::string bytes = "RIFF";
    AppendLittleEndian(bytes, riffSize, 4);
    bytes += header.substr(8, 32);
    AppendLittleEndian(bytes, dataSize, 4);
    return bytes;
}

std::string HeaderPast2GiB() {
    return HeaderWithSizes(kLameRiffSizePast2GiB, kLameDataSizePast2GiB);
}

// A source of 16-bit stereo 44.1 kHz as long as `seconds`, as lame's Info frame tells it.
Mp3Stream SourceOf(std::uint64_t seconds) {
    Mp3Stream source;
    source.channels = 2;
    source.sampleRate = 44100;
    source.samplesPerFrame = 1152;
    source.samples = seconds * 44100;
    source.frames = (source.samples + 576 + 1152) / 1152;
    return source;
}

constexpr std::uint64_t kFiveHours = 5 * 3600;
constexpr std::uint64_t kSevenHours = 7 * 3600;
constexpr std::uint64_t kBytesPerSecond = 44100 * 4;

struct WavCase {
    const char* name;
    std::optional<Mp3Stream> source;
    std::string header;
    std::uint64_t length;
    std::string problem;
};

class WavResultTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    std::string PathOf(const std::string& name) const {
        return Dir.filePath(QString::fromStdString(name)).toStdString();
    }
    QTemporaryDir Dir;
};

TEST_F(WavResultTest, DecodesAreMeasuredByTheirSource) {
    const std::uint64_t twoSeconds = 2 * kBytesPerSecond;
    const std::uint64_t fiveHours = kFiveHours * kBytesPerSecond;
    const std::uint64_t sevenHours = kSevenHours * kBytesPerSecond;
    ASSERT_GT(fiveHours, std::uint64_t{1} << 31);
    ASSERT_GT(sevenHours, std::uint64_t{1} << 32);
    const std::vector<WavCase> cases = {
        {"HeaderAgrees", SourceOf(2), WavHeader(twoSeconds), 44 + twoSeconds, ""},
        // What lame's decoder gives for a stream without a LAME tag: its own delay less.
        {"HeaderAgreesWithinTwoFrames", SourceOf(2), WavHeader(twoSeconds - 529 * 4),
         44 + twoSeconds - 529 * 4, ""},
        {"HeaderAgreesOnAShortDecode", SourceOf(2), WavHeader(twoSeconds / 2), 44 + twoSeconds / 2,
         "the output WAV file is incomplete: it holds 1.0 s of sound, its MP3 2.0 s (is the disk "
         "full?)"},
        {"HeaderAgreesOnALongDecode", SourceOf(2), WavHeader(2 * twoSeconds), 44 + 2 * twoSeconds,
         "the output WAV file is longer than its MP3: it holds 4.0 s of sound, its MP3 2.0 s"},
        {"ShortFile", SourceOf(2), WavHeader(twoSeconds), 44 + twoSeconds / 2,
         "the output WAV file is incomplete: its header announces " +
             std::to_string(44 + twoSeconds) + " bytes, the file holds " +
             std::to_string(44 + twoSeconds / 2) + " (is the disk full?)"},
        {"ShortFileWithoutSource", std::nullopt, WavHeader(twoSeconds), 44 + twoSeconds / 2,
         "the output WAV file is incomplete: its header announces"},
        {"LameSizesPast2GiB", SourceOf(kFiveHours), HeaderPast2GiB(), 44 + fiveHours, ""},
        {"LameSizesWhileDecoding", SourceOf(kFiveHours),
         HeaderWithSizes(kLameRiffSizeWhileDecoding, kLameDataSizeWhileDecoding), 44 + fiveHours,
         ""},
        {"LameSizesPast4GiB", SourceOf(kSevenHours), HeaderPast2GiB(), 44 + sevenHours, ""},
        {"LameSizesOnAFileFarTooShort", SourceOf(kFiveHours), HeaderPast2GiB(),
         44 + fiveHours * 3 / 4,
         "the output WAV file is incomplete: it holds 3 h 45 min 0.0 s of sound, its MP3 5 h 0 "
         "min 0.0 s (is the disk full?)"},
        {"LameSizesWithoutSource", std::nullopt, HeaderPast2GiB(), 44 + fiveHours,
         "the output WAV file is incomplete: its header announces"},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = PathOf(std::string(c.name) + ".wav");
        WriteSparse(output, c.header, c.length);
        const OpenFile file(output);
        ExpectProblem(WavOutputProblem(file.Fd(), c.source ? &*c.source : nullptr).Text(),
                      c.problem);
        ::unlink(output.c_str());
    }
}

// A RIFF chunk with its pad byte.
std::string Chunk(const std::string& id, const std::string& data) {
    std::string bytes = id;
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(data.size()), 4);
    return bytes + data + (data.size() % 2 == 1 ? std::string(1, '\0') : std::string());
}

// A two-second decode with `before` between its format and its samples and `after` after them;
// the RIFF size counts all of it.
std::string TaggedDecode(const std::string& before, const std::string& after) {
    const std::string header = WavHeader(2 * kBytesPerSecond);
    std::string bytes = header.substr(0, 36) + before + header.substr(36) +
                        std::string(2 * kBytesPerSecond, '\0') + after;
    std::string size;
    AppendLittleEndian(size, static_cast<std::uint32_t>(bytes.size() - 8), 4);
    bytes.replace(4, 4, size);
    return bytes;
}

TEST_F(WavResultTest, TagChunksAroundTheSamplesAreMeasuredPast) {
    const std::string list = Chunk("LIST", "INFOINAM" + std::string("\x06\0\0\0Title\0", 10));
    const std::string id3 = Chunk("ID3 ", "ID3\x03" + std::string(17, '\0'));
    struct TagCase {
        const char* name;
        std::string bytes;
        std::string problem;
    };
    const std::vector<TagCase> cases = {
        {"TagsAfterTheSamples", TaggedDecode("", list + id3), ""},
        {"TagsBeforeTheSamples", TaggedDecode(list, ""), ""},
        {"OddChunkAfterTheSamples", TaggedDecode("", Chunk("ID3 ", "odd")), ""},
        {"TagChunkCutShort",
         TaggedDecode("", list + "ID3 " + std::string("\xE8\x03\0\0", 4) + "ID3"),
         "the output WAV file is incomplete: its \"ID3 \" chunk ends 997 bytes past the file's end "
         "(is the disk full?)"},
        {"NoChunkAfterTheSamples", TaggedDecode("", std::string(12, '\x01')),
         "the output WAV file is damaged: after its samples, at byte " +
             std::to_string(44 + 2 * kBytesPerSecond) + ", it holds something other than a chunk"},
    };
    const Mp3Stream source = SourceOf(2);
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = PathOf(std::string(c.name) + ".wav");
        WriteAll(output, c.bytes);
        const OpenFile file(output);
        // Measured by the source, and by the header alone.
        ExpectProblem(WavOutputProblem(file.Fd(), &source).Text(), c.problem);
        ExpectProblem(WavOutputProblem(file.Fd(), nullptr).Text(), c.problem);
    }
}

TEST_F(WavResultTest, SourceIsReadForTheExpectedLength) {
    const std::uint64_t fiveHours = kFiveHours * kBytesPerSecond;
    const std::string output = PathOf("Long.wav");
    WriteSparse(output, HeaderPast2GiB(), 44 + fiveHours);

    // Hand-made sources whose Info frame claims five hours of 128 kbit/s frames; only the ones
    // whose byte count reaches the file's end are believed.
    const Mp3Stream five = SourceOf(kFiveHours);
    const auto frames = static_cast<std::uint32_t>(five.frames);
    const std::uint32_t bytes = 417 + frames * 417;
    const std::uint32_t padding = frames * 1152 - 576 - static_cast<std::uint32_t>(five.samples);
    const std::string info = InfoFrame(frames, bytes, 576, static_cast<int>(padding));

    struct SourceCase {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* problem;
    };
    const std::vector<SourceCase> cases = {
        {"InfoFrameClaimsFiveHours",
         [&](const std::string& path) { WriteSparse(path, info, bytes); }, ""},
        {"InfoFrameClaimsMoreThanTheFileHolds",
         [&](const std::string& path) { WriteAll(path, info + MinimalMp3()); },
         "the output WAV file is incomplete: its header announces"},
        {"NotAnMp3", [](const std::string& path) { WriteAll(path, "not audio\n"); },
         "the output WAV file is incomplete: its header announces"},
        {"Missing", [](const std::string&) {},
         "the output WAV file is incomplete: its header announces"},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = PathOf(std::string(c.name) + ".mp3");
        c.make(source);
        ExpectProblem(Problem(output, BatchKind::Decode, source), c.problem);
    }
    // The path form has no source to measure by.
    ExpectProblem(OutputProblem(output, BatchKind::Decode).Text(),
                  "the output WAV file is incomplete: its header announces");
}

}  // namespace
}  // namespace quaddle
