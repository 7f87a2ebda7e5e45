// Tags carried across real conversions: sources tagged at test time (with TagLib, or byte by byte
// where TagLib writes no such thing), converted by the real lame, the results read back with
// TagLib and verified as the batch verifies them.
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <apeitem.h>
#include <apetag.h>
#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <fcntl.h>
#include <id3v1tag.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mpegfile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <textidentificationframe.h>
#include <unistd.h>
#include <wavfile.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AudioCheck.h"
#include "EncoderCommand.h"
#include "EncoderProcess.h"
#include "FileServices.h"
#include "TagMapping.h"
#include "Tags.h"
#include "WavFile.h"

namespace quaddle {
namespace {

namespace ID3v2 = TagLib::ID3v2;
using TagLib::String;

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The first `count` bytes of a file, which may be too large to read whole.
std::string ReadHead(const std::string& path, std::size_t count) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class NullSink : public OutputSink {
public:
    void Append(std::string_view) override {}
};

bool RunLame(const EncoderCommand& command) {
    NullSink sink;
    return ExecAppWait(command, sink).Succeeded();
}

std::string Utf8(const String& text) {
    return text.to8Bit(true);
}

String Text(const std::string& utf8) {
    return {utf8, String::UTF8};
}

std::string Le32(std::uint32_t value) {
    std::string bytes;
    AppendLittleEndian(bytes, value, 4);
    return bytes;
}

// A RIFF chunk with its pad byte.
std::string Chunk(const std::string& id, const std::string& data) {
    return id + Le32(static_cast<std::uint32_t>(data.size())) + data +
           (data.size() % 2 == 1 ? std::string(1, '\0') : std::string());
}

// Appends `chunk` to the WAV at `path` and counts it in the RIFF size.
void AppendToWav(const std::string& path, const std::string& chunk) {
    std::string bytes = ReadAll(path) + chunk;
    bytes.replace(4, 4, Le32(static_cast<std::uint32_t>(bytes.size() - 8)));
    WriteAll(path, bytes);
}

// An INFO list of raw fields, each ended by a NUL.
std::string InfoList(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string data = "INFO";
    for (const auto& [id, text] : fields) {
        data += Chunk(id, text + '\0');
    }
    return data;
}

// A Broadcast Wave description chunk: its fixed fields, the version, the unique material id
// and the reserved bytes, then a coding history.
std::string BextChunk(const std::string& description, const std::string& originator,
                      const std::string& date, const std::string& time) {
    const auto field = [](const std::string& text, std::size_t size) {
        std::string bytes = text;
        bytes.resize(size, '\0');
        return bytes;
    };
    std::string data = field(description, 256) + field(originator, 32) + field("REF-0001", 32) +
                       field(date, 10) + field(time, 8);
    data.append(8, '\0');    // time reference
    data += "\x01\x00";      // version
    data.append(64, '\0');   // unique material id
    data.append(190, '\0');  // reserved
    data += "A=PCM,F=44100,W=16,M=stereo\r\n";
    return Chunk("bext", data);
}

// An ID3v2.3 tag of raw frames, its size counting `padding` more bytes.
std::string Id3v23Tag(const std::string& frames, std::size_t padding = 0) {
    const auto size = static_cast<std::uint32_t>(frames.size() + padding);
    std::string tag("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag += static_cast<char>((size >> shift) & 0x7F);
    }
    return tag + frames + std::string(padding, '\0');
}

// An ID3v2.3 frame; `size` says what its header claims, which may be more than it holds.
std::string Id3v23Frame(const std::string& id, const std::string& data,
                        std::uint32_t size = 0xFFFFFFFF) {
    if (size == 0xFFFFFFFF) {
        size = static_cast<std::uint32_t>(data.size());
    }
    std::string frame = id;
    AppendBigEndian32(frame, size);
    return frame + std::string(2, '\0') + data;
}

// ---- Pictures, small and made here ----

// A 1x1 PNG.
std::string Png() {
    const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
        0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return {reinterpret_cast<const char*>(bytes), sizeof bytes};
}

// Bytes that start and end as a JPEG file does, `size` long: tags carry pictures, they never
// decode them.
std::string Jpeg(std::size_t size = 64) {
    std::string bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    std::uint32_t noise = 12345;
    while (bytes.size() + 2 < size) {
        noise = noise * 1103515245 + 12345;
        bytes += static_cast<char>(noise >> 24);
    }
    return bytes + "\xFF\xD9";
}

// ---- Tags as maps ----

// What an ID3v2 tag holds: "TIT2" and the like to their text, "COMM" to the comment without a
// description, "TXXX:NAME" to a user text, "APIC:3" to a picture of type 3 as its MIME type, a
// newline and its bytes.
using Fields = std::map<std::string, std::string>;

std::string Picture(const std::string& mime, const std::string& bytes) {
    return mime + "\n" + bytes;
}

void Apply(ID3v2::Tag& tag, const Fields& fields) {
    for (const auto& [key, value] : fields) {
        if (key == "COMM") {
            auto* frame = new ID3v2::CommentsFrame(String::UTF8);
            frame->setLanguage("eng");
            frame->setText(Text(value));
            tag.addFrame(frame);
        } else if (key.starts_with("TXXX:")) {
            tag.addFrame(new ID3v2::UserTextIdentificationFrame(
                Text(key.substr(5)), TagLib::StringList(Text(value)), String::UTF8));
        } else if (key.starts_with("APIC:")) {
            auto* frame = new ID3v2::AttachedPictureFrame();
            const std::size_t newline = value.find('\n');
            frame->setMimeType(value.substr(0, newline));
            frame->setType(
                static_cast<ID3v2::AttachedPictureFrame::Type>(std::stoi(key.substr(5))));
            const std::string picture = value.substr(newline + 1);
            frame->setPicture(
                TagLib::ByteVector(picture.data(), static_cast<unsigned>(picture.size())));
            tag.addFrame(frame);
        } else {
            auto* frame =
                new ID3v2::TextIdentificationFrame(TagLib::ByteVector(key.c_str()), String::UTF8);
            frame->setText(Text(value));
            tag.addFrame(frame);
        }
    }
}

Fields FieldsOf(const ID3v2::Tag* tag) {
    Fields fields;
    if (tag == nullptr) {
        return fields;
    }
    for (const ID3v2::Frame* frame : tag->frameList()) {
        const std::string id(frame->frameID().data(), frame->frameID().size());
        // TagLib reads ID3v2.3's day and time of the year into the date and keeps them aside.
        if (id == "TDAT" || id == "TIME") {
            continue;
        }
        if (const auto* user = dynamic_cast<const ID3v2::UserTextIdentificationFrame*>(frame)) {
            TagLib::StringList values = user->fieldList();
            values.erase(values.begin());
            fields["TXXX:" + Utf8(user->description())] = Utf8(values.toString("|"));
        } else if (const auto* comment = dynamic_cast<const ID3v2::CommentsFrame*>(frame)) {
            fields[comment->description().isEmpty() ? "COMM"
                                                    : "COMM:" + Utf8(comment->description())] =
                Utf8(comment->text());
        } else if (const auto* picture = dynamic_cast<const ID3v2::AttachedPictureFrame*>(frame)) {
            fields["APIC:" + std::to_string(picture->type())] =
                Picture(Utf8(picture->mimeType()),
                        std::string(picture->picture().data(), picture->picture().size()));
        } else {
            fields[id] = Utf8(frame->toString());
        }
    }
    return fields;
}

// The INFO field that each frame of the tag sets fills on a WAV, by the program's mapping.
const std::map<std::string, std::vector<std::string>>& InfoIds() {
    static const std::map<std::string, std::vector<std::string>> ids = {
        {"TIT2", {"INAM"}}, {"TPE1", {"IART"}}, {"TALB", {"IPRD"}}, {"TRCK", {"ITRK", "IPRT"}},
        {"TDRC", {"ICRD"}}, {"TCON", {"IGNR"}}, {"COMM", {"ICMT"}}, {"TXXX:KEYWORDS", {"IKEY"}}};
    return ids;
}

Fields InfoOf(const Fields& fields) {
    Fields info;
    for (const auto& [key, value] : fields) {
        if (const auto found = InfoIds().find(key); found != InfoIds().end()) {
            for (const std::string& id : found->second) {
                info[id] = value;
            }
        }
    }
    return info;
}

Fields InfoOf(TagLib::RIFF::Info::Tag* tag) {
    Fields info;
    if (tag != nullptr) {
        for (const auto& [id, text] : tag->fieldListMap()) {
            info[std::string(id.data(), id.size())] = Utf8(text);
        }
    }
    return info;
}

// The first bytes of the ID3v2 chunk of a WAV file, or of the tag at an MP3's front.
std::string Id3ChunkHead(const std::string& wav) {
    const std::string bytes = ReadAll(wav);
    const std::size_t at = bytes.rfind("ID3 ");
    return at == std::string::npos ? std::string() : bytes.substr(at + 8, 10);
}

// ---- Tag sets ----

struct TagSet {
    const char* name;
    Fields fields;
};

std::string LongComment() {
    std::string text;
    while (text.size() < 2000) {
        text += "A comment that goes on and on, with ümlauts, ";
    }
    return text.substr(0, 2000);
}

const std::vector<TagSet>& TagSets() {
    static const std::vector<TagSet> sets = {
        {"Latin1",
         {{"TIT2", "Café au lait"},
          {"TPE1", "Zoë Brontë"},
          {"TALB", "Ærø & Øl"},
          {"TRCK", "3/12"},
          {"TDRC", "1999"},
          {"TCON", "Jazz"},
          {"COMM", "Ça va, Señor?"}}},
        {"JapaneseGreekAndEmoji",
         {{"TIT2", "夜の歌"},
          {"TPE1", "Σωκράτης"},
          {"TALB", "Songs 🎵🎶"},
          {"COMM", "ありがとう 🙏"}}},
        {"LongComment", {{"TIT2", "Long"}, {"COMM", LongComment()}}},
        {"FullDate", {{"TIT2", "Dated"}, {"TDRC", "2021-05-04"}}},
        {"CustomFields",
         {{"TIT2", "Custom"}, {"TXXX:CATALOG NUMBER", "QD-0042"}, {"TXXX:KEYWORDS", "calm"}}},
        {"TwoPictures",
         {{"TIT2", "Covers"},
          {"APIC:3", Picture("image/jpeg", Jpeg())},
          {"APIC:4", Picture("image/png", Png())}}},
    };
    return sets;
}

// Dates as INFO lists and bext chunks write them, as ID3v2.4 timestamps: what is one is kept,
// what follows it is not; a date without a leading year is none.
TEST(TagDateTest, DatesOfEachWriterBecomeId3Timestamps) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1999", "1999"},
        {"2021-05-04", "2021-05-04"},
        {"2021:05:04", "2021-05-04"},
        {"2021/05/04 10:20:30", "2021-05-04T10:20:30"},
        {"2021-05-04T10:20", "2021-05-04T10:20"},
        {"2021-05-04 at noon", "2021-05-04"},
        {"2021-13-04", "2021"},
        {"1999 remaster", "1999"},
        {"20210504", ""},
        {"May 2021", ""},
        {"", ""},
    };
    for (const auto& [date, stamp] : cases) {
        EXPECT_EQ(Id3Timestamp(date), stamp) << date;
    }
}

// ---- The fixture ----

class TagsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        s_lame = ResolveProgram("lame");
        ASSERT_FALSE(s_lame.empty()) << "lame is not installed";
        WriteWav(PathOf("tone.wav"), 0.5);
        ASSERT_TRUE(
            RunLame(EncodeCommand(s_lame, "--quiet", PathOf("tone.wav"), PathOf("tone.mp3"))));
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::string PathOf(const std::string& name) {
        return s_dir->filePath(QString::fromStdString(name)).toStdString();
    }

    // A tone WAV and a tagless MP3 of it under new names.
    static std::string Wav(const std::string& name) {
        const std::string path = PathOf(name + ".wav");
        std::filesystem::copy_file(PathOf("tone.wav"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    static std::string Mp3(const std::string& name) {
        const std::string path = PathOf(name + ".mp3");
        std::filesystem::copy_file(PathOf("tone.mp3"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // lame's output for `source`, by `kind`.
    static std::string Convert(const std::string& source, BatchKind kind,
                               const std::string& switches = "--quiet") {
        const std::string output = source + (kind == BatchKind::Encode ? ".mp3" : ".wav");
        const bool ran =
            RunLame(kind == BatchKind::Encode ? EncodeCommand(s_lame, switches, source, output)
                                              : DecodeCommand(s_lame, source, output));
        EXPECT_TRUE(ran) << source;
        return output;
    }

    static TagCopy Copy(const std::string& source, const std::string& output, BatchKind kind) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(output.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(in, 0);
        EXPECT_GE(out, 0);
        TagCopy copy = CopyTags(in, out, kind);
        // The descriptors stay the caller's, offsets and all.
        EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 0);
        EXPECT_EQ(::lseek(out, 0, SEEK_CUR), 0);
        ::close(in);
        ::close(out);
        return copy;
    }

    // The result as the batch verifies it.
    static std::string Problem(const std::string& output, BatchKind kind,
                               const std::string& source) {
        const int fd = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string problem = OutputProblem(fd, kind, source).Text();
        ::close(fd);
        return problem;
    }

    static Fields Mp3Fields(const std::string& mp3) {
        TagLib::MPEG::File file(mp3.c_str(), false);
        return FieldsOf(file.ID3v2Tag());
    }
    static int Mp3TagVersion(const std::string& mp3) {
        TagLib::MPEG::File file(mp3.c_str(), false);
        return file.ID3v2Tag() != nullptr
                   ? static_cast<int>(file.ID3v2Tag()->header()->majorVersion())
                   : 0;
    }
    static Fields WavFields(const std::string& wav) {
        TagLib::RIFF::WAV::File file(wav.c_str(), false);
        return FieldsOf(file.ID3v2Tag());
    }
    static Fields WavInfo(const std::string& wav) {
        TagLib::RIFF::WAV::File file(wav.c_str(), false);
        return InfoOf(file.InfoTag());
    }

    // Tags `wav` with an ID3v2 chunk of `fields` and an INFO list of the same.
    static void TagWav(const std::string& wav, const Fields& fields, bool info = true) {
        TagLib::RIFF::WAV::File file(wav.c_str(), false);
        Apply(*file.ID3v2Tag(), fields);
        if (info) {
            for (const auto& [id, text] : InfoOf(fields)) {
                file.InfoTag()->setFieldText(TagLib::ByteVector(id.c_str()), Text(text));
            }
        }
        ASSERT_TRUE(file.save());
    }

    static void TagMp3(const std::string& mp3, const Fields& fields,
                       ID3v2::Version version = ID3v2::v4) {
        TagLib::MPEG::File file(mp3.c_str(), false);
        Apply(*file.ID3v2Tag(true), fields);
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version));
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static std::string s_lame;
};

std::unique_ptr<QTemporaryDir> TagsTest::s_dir;
std::string TagsTest::s_lame;

TEST_F(TagsTest, TagSetsCrossBothWaysAndBack) {
    for (const TagSet& set : TagSets()) {
        SCOPED_TRACE(set.name);
        const std::string name = set.name;

        // WAV to MP3: an ID3v2 chunk and an INFO list that agree.
        const std::string wav = Wav(name);
        TagWav(wav, set.fields);
        const std::string mp3 = Convert(wav, BatchKind::Encode);
        const TagCopy encoded = Copy(wav, mp3, BatchKind::Encode);
        EXPECT_TRUE(encoded.written);
        EXPECT_EQ(encoded.notCopied, std::vector<std::string>());
        EXPECT_EQ(Mp3Fields(mp3), set.fields);
        EXPECT_EQ(Mp3TagVersion(mp3), 3);
        EXPECT_EQ(Problem(mp3, BatchKind::Encode, wav), "");

        // MP3 to WAV: an ID3v2.4 tag.
        const std::string tagged = Mp3(name);
        TagMp3(tagged, set.fields);
        const std::string decoded = Convert(tagged, BatchKind::Decode);
        const TagCopy copied = Copy(tagged, decoded, BatchKind::Decode);
        EXPECT_TRUE(copied.written);
        EXPECT_EQ(copied.notCopied, std::vector<std::string>());
        EXPECT_EQ(WavFields(decoded), set.fields);
        EXPECT_EQ(WavInfo(decoded), InfoOf(set.fields));
        EXPECT_EQ(Id3ChunkHead(decoded).substr(0, 4), std::string("ID3\x04", 4));
        EXPECT_EQ(Problem(decoded, BatchKind::Decode, tagged), "");

        // And back: the MP3 made above decoded again.
        const std::string back = Convert(mp3, BatchKind::Decode);
        EXPECT_TRUE(Copy(mp3, back, BatchKind::Decode).written);
        EXPECT_EQ(WavFields(back), set.fields);
        EXPECT_EQ(WavInfo(back), InfoOf(set.fields));
        EXPECT_EQ(Problem(back, BatchKind::Decode, mp3), "");
    }
}

// ID3v2.3 frames hold Latin-1 where the text fits it, which the oldest players read, and UTF-16
// elsewhere: the byte after a frame's header says which.
TEST_F(TagsTest, Id3v23TextIsLatin1WhereItFitsAndUtf16Elsewhere) {
    const std::string wav = Wav("Encodings");
    TagWav(wav, {{"TIT2", "Café"}, {"TPE1", "夜"}}, false);
    const std::string mp3 = Convert(wav, BatchKind::Encode);
    ASSERT_TRUE(Copy(wav, mp3, BatchKind::Encode).written);
    const std::string head = ReadAll(mp3).substr(0, 200);
    ASSERT_EQ(head.substr(0, 4), std::string("ID3\x03", 4));
    const auto encoding = [&head](const char* id) {
        const std::size_t at = head.find(id);
        return at == std::string::npos ? -1 : static_cast<int>(head[at + 10]);
    };
    EXPECT_EQ(encoding("TIT2"), 0);
    EXPECT_EQ(encoding("TPE1"), 1);
}

struct WavSourceCase {
    const char* name;
    std::function<void(const std::string& wav)> tag;
    Fields expected;
};

TEST_F(TagsTest, WavSourcesOfEachKind) {
    const std::vector<WavSourceCase> cases = {
        {"InfoOnly",
         [](const std::string& wav) {
             AppendToWav(wav, Chunk("LIST", InfoList({{"INAM", "Title"},
                                                      {"IART", "Artist"},
                                                      {"IPRD", "Album"},
                                                      {"ITRK", "7"},
                                                      {"ICRD", "2003-02-01"},
                                                      {"IGNR", "Rock"},
                                                      {"ICMT", "Note"},
                                                      {"IKEY", "calm; night"},
                                                      {"IXYZ", "odd field"},
                                                      {"ISFT", "Some Editor 1.0"}})));
         },
         {{"TIT2", "Title"},
          {"TPE1", "Artist"},
          {"TALB", "Album"},
          {"TRCK", "7"},
          {"TDRC", "2003-02-01"},
          {"TCON", "Rock"},
          {"COMM", "Note"},
          {"TXXX:KEYWORDS", "calm; night"},
          {"TXXX:IXYZ", "odd field"}}},
        // A date in words would be nonsense in ID3v2.3's year; it keeps its words, and comes
        // back to INFO on the way back.
        {"InfoDateInWords",
         [](const std::string& wav) {
             AppendToWav(wav,
                         Chunk("LIST", InfoList({{"INAM", "Spring"}, {"ICRD", "Spring 2003"}})));
         },
         {{"TIT2", "Spring"}, {"TXXX:ICRD", "Spring 2003"}}},
        // Older writers of INFO used the Windows code page.
        {"InfoInWindows1252",
         [](const std::string& wav) {
             AppendToWav(wav, Chunk("LIST", InfoList({{"INAM", "Caf\xE9 \x93quoted\x94"}})));
         },
         {{"TIT2", "Café “quoted”"}}},
        {"Id3ChunkNamedInLowerCase",
         [](const std::string& wav) {
             TagWav(wav, {{"TIT2", "Lower"}, {"APIC:3", Picture("image/png", Png())}}, false);
             std::string bytes = ReadAll(wav);
             bytes.replace(bytes.rfind("ID3 "), 4, "id3 ");
             WriteAll(wav, bytes);
         },
         {{"TIT2", "Lower"}, {"APIC:3", Picture("image/png", Png())}}},
        // The ID3v2 chunk wins where both hold a field; INFO fills in the rest.
        {"InfoAndId3Disagreeing",
         [](const std::string& wav) {
             TagWav(wav, {{"TIT2", "From ID3"}, {"TPE1", "ID3 Artist"}}, false);
             AppendToWav(wav, Chunk("LIST", InfoList({{"INAM", "From INFO"},
                                                      {"IART", "INFO Artist"},
                                                      {"IPRD", "INFO Album"}})));
         },
         {{"TIT2", "From ID3"}, {"TPE1", "ID3 Artist"}, {"TALB", "INFO Album"}}},
        // ID3v2.3 keeps the seconds of no time of day, and has no mood frame.
        {"BextOnly",
         [](const std::string& wav) {
             AppendToWav(wav,
                         BextChunk("Morning birds", "Field Recorder", "2019-06-21", "05:30:10"));
         },
         {{"COMM", "Morning birds"}, {"TPE1", "Field Recorder"}, {"TDRC", "2019-06-21T05:30"}}},
        {"BextBesideInfo",
         [](const std::string& wav) {
             AppendToWav(wav, Chunk("LIST", InfoList({{"ICMT", "INFO comment"}})));
             AppendToWav(wav, BextChunk("bext description", "Recorder", "2019:06:21", ""));
         },
         {{"COMM", "INFO comment"}, {"TPE1", "Recorder"}, {"TDRC", "2019-06-21"}}},
        {"Id3v24FramesWithoutAnId3v23Frame",
         [](const std::string& wav) {
             TagWav(wav, {{"TIT2", "Moody"}, {"TMOO", "Calm"}, {"TSST", "Side B"}}, false);
         },
         {{"TIT2", "Moody"}, {"TXXX:MOOD", "Calm"}, {"TXXX:DISCSUBTITLE", "Side B"}}},
    };
    for (const WavSourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = Wav(c.name);
        c.tag(wav);
        const std::string mp3 = Convert(wav, BatchKind::Encode);
        const TagCopy copy = Copy(wav, mp3, BatchKind::Encode);
        EXPECT_TRUE(copy.written);
        EXPECT_EQ(copy.notCopied, std::vector<std::string>());
        EXPECT_EQ(Mp3Fields(mp3), c.expected);
        EXPECT_EQ(Problem(mp3, BatchKind::Encode, wav), "");
        if (std::string(c.name) == "InfoDateInWords") {
            const std::string back = Convert(mp3, BatchKind::Decode);
            EXPECT_TRUE(Copy(mp3, back, BatchKind::Decode).written);
            EXPECT_EQ(WavInfo(back), (Fields{{"INAM", "Spring"}, {"ICRD", "Spring 2003"}}));
        }
    }
}

TEST_F(TagsTest, Mp3TagsTakeTurnsByPrecedence) {
    // ID3v2 wins, then APE, then ID3v1, field by field; the APE tag's cover comes along.
    const std::string mp3 = Mp3("ThreeTags");
    {
        TagLib::MPEG::File file(mp3.c_str(), false);
        Apply(*file.ID3v2Tag(true), {{"TIT2", "v2 title"}});
        TagLib::APE::Tag* ape = file.APETag(true);
        ape->addValue("TITLE", "ape title");
        ape->addValue("ARTIST", "ape artist");
        const std::string cover = std::string("cover.jpg", 10) + Jpeg();
        ape->setItem(
            "COVER ART (FRONT)",
            TagLib::APE::Item("COVER ART (FRONT)",
                              TagLib::ByteVector(cover.data(), static_cast<unsigned>(cover.size())),
                              true));
        TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(true);
        v1->setTitle("v1 title");
        v1->setArtist("v1 artist");
        v1->setAlbum("v1 album");
        v1->setYear(1987);
        ASSERT_TRUE(file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, ID3v2::v3,
                              TagLib::File::DoNotDuplicate));
    }
    const std::string wav = Convert(mp3, BatchKind::Decode);
    const TagCopy copy = Copy(mp3, wav, BatchKind::Decode);
    EXPECT_TRUE(copy.written);
    EXPECT_EQ(copy.notCopied, std::vector<std::string>());
    const Fields expected = {{"TIT2", "v2 title"},
                             {"TPE1", "ape artist"},
                             {"TALB", "v1 album"},
                             {"TDRC", "1987"},
                             {"APIC:3", Picture("image/jpeg", Jpeg())}};
    EXPECT_EQ(WavFields(wav), expected);
    EXPECT_EQ(WavInfo(wav), InfoOf(expected));
    // The source's ID3v2.3 stays ID3v2.3.
    EXPECT_EQ(Id3ChunkHead(wav).substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_EQ(Problem(wav, BatchKind::Decode, mp3), "");
}

// A tag that lame wrote from the switches keeps its frames: the user asked for them there.
TEST_F(TagsTest, LamesOwnTagKeepsItsFrames) {
    const std::string wav = Wav("OwnTag");
    TagWav(wav, {{"TIT2", "From the source"}, {"TPE1", "Source Artist"}}, false);
    const std::string mp3 = Convert(wav, BatchKind::Encode, "--quiet --add-id3v2 --tt Own");
    ASSERT_EQ(Mp3Fields(mp3)["TIT2"], "Own");
    const TagCopy copy = Copy(wav, mp3, BatchKind::Encode);
    EXPECT_TRUE(copy.written);
    Fields fields = Mp3Fields(mp3);
    EXPECT_EQ(fields["TIT2"], "Own");
    EXPECT_EQ(fields["TPE1"], "Source Artist");
    EXPECT_EQ(Mp3TagVersion(mp3), 3);
    EXPECT_EQ(Problem(mp3, BatchKind::Encode, wav), "");
}

TEST_F(TagsTest, TaglessSourcesLeaveLamesOutputByteForByte) {
    struct Case {
        const char* name;
        BatchKind kind;
        std::function<std::string()> source;
    };
    const std::vector<Case> cases = {
        {"PlainWav", BatchKind::Encode, [] { return Wav("PlainWav"); }},
        // The software that made the WAV is no tag of its music.
        {"WavNamingOnlyItsSoftware", BatchKind::Encode,
         [] {
             const std::string wav = Wav("SoftwareOnly");
             AppendToWav(wav, Chunk("LIST", InfoList({{"ISFT", "Some Editor 1.0"}})));
             return wav;
         }},
        {"PlainMp3", BatchKind::Decode, [] { return Mp3("PlainMp3"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = c.source();
        const std::string output = Convert(source, c.kind);
        const std::string lames = ReadAll(output);
        const TagCopy copy = Copy(source, output, c.kind);
        EXPECT_FALSE(copy.written);
        EXPECT_EQ(copy.notCopied, std::vector<std::string>());
        EXPECT_TRUE(ReadAll(output) == lames) << "the output changed";
    }
}

constexpr const char* kDamagedId3 = "some of the ID3v2 tags (one of the tag's frames is damaged)";
constexpr const char* kDamagedInfo = "some of the INFO tags (the WAV's LIST chunk is damaged)";

struct DamageCase {
    const char* name;
    BatchKind kind;
    std::function<std::string()> source;
    Fields expected;
    std::string note;
};

TEST_F(TagsTest, DamagedTagsCostNoAudio) {
    const std::vector<DamageCase> cases = {
        {"InfoFieldPastItsList",
         BatchKind::Encode,
         [] {
             const std::string wav = Wav("DamagedInfo");
             std::string list = InfoList({{"INAM", "Kept"}}) + "IART" + Le32(1000) + "Lost";
             AppendToWav(wav, Chunk("LIST", list));
             return wav;
         },
         {{"TIT2", "Kept"}},
         kDamagedInfo},
        {"ListChunkPastTheFileEnd",
         BatchKind::Encode,
         [] {
             const std::string wav = Wav("CutList");
             const std::string list = InfoList({{"INAM", "Cut"}});
             AppendToWav(wav, "LIST" + Le32(4000) + list);
             return wav;
         },
         {{"TIT2", "Cut"}},
         kDamagedInfo},
        {"Id3ChunkFramePastTheFileEnd",
         BatchKind::Encode,
         [] {
             const std::string wav = Wav("DamagedId3Chunk");
             const std::string frames = Id3v23Frame("TIT2", std::string("\0Kept", 5)) +
                                        Id3v23Frame("TPE1", std::string("\0Lost", 5), 50000);
             AppendToWav(wav, Chunk("ID3 ", Id3v23Tag(frames, 20)));
             return wav;
         },
         {{"TIT2", "Kept"}},
         kDamagedId3},
        {"Mp3FramePastTheFileEnd",
         BatchKind::Decode,
         [] {
             const std::string mp3 = Mp3("DamagedId3");
             const std::string frames = Id3v23Frame("TIT2", std::string("\0Kept", 5)) +
                                        Id3v23Frame("TPE1", std::string("\0Lost", 5), 1 << 24);
             WriteAll(mp3, Id3v23Tag(frames, 20) + ReadAll(mp3));
             return mp3;
         },
         {{"TIT2", "Kept"}},
         kDamagedId3},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = c.source();
        const std::string output = Convert(source, c.kind);
        const TagCopy copy = Copy(source, output, c.kind);
        EXPECT_TRUE(copy.written);
        EXPECT_EQ(copy.notCopied, std::vector<std::string>{c.note});
        EXPECT_EQ(c.kind == BatchKind::Encode ? Mp3Fields(output) : WavFields(output), c.expected);
        EXPECT_EQ(Problem(output, c.kind, source), "");
    }
}

// WAV outputs whose header does not measure them truly are not touched: tags after samples that
// the header miscounts would be taken for samples, or cut off, by every reader.
TEST_F(TagsTest, WavOutputsWithUntrueHeadersAreLeftAlone) {
    const std::string mp3 = Mp3("ForUntrueHeaders");
    TagMp3(mp3, {{"TIT2", "Untouched"}});
    struct Case {
        const char* name;
        std::function<void(const std::string& wav)> make;
        std::string note;
    };
    const std::vector<Case> cases = {
        // lame's header past 2 GiB: a RIFF size of 2^31 + 36 and a data size of 2^31, whatever
        // the length. The file is sparse.
        {"LameSizesPast2GiB",
         [](const std::string& wav) {
             std::string header = WavHeader(0);
             header.replace(4, 4, Le32(0x80000024));
             header.replace(40, 4, Le32(0x80000000));
             WriteAll(wav, header);
             ASSERT_EQ(::truncate(wav.c_str(), (off_t{1} << 31) + 44 + 4096), 0);
         },
         "the tags (the WAV file is past 2 GiB, where its header cannot hold its sizes)"},
        {"HeaderShorterThanTheFile",
         [&mp3](const std::string& wav) {
             WriteAll(wav, ReadAll(Convert(mp3, BatchKind::Decode)) + std::string(100, '\0'));
         },
         "the tags (the WAV file's header disagrees with its length)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = PathOf(std::string(c.name) + ".wav");
        c.make(wav);
        struct stat before {};
        ASSERT_EQ(::stat(wav.c_str(), &before), 0);
        const std::string head = ReadHead(wav, 4096);
        const TagCopy copy = Copy(mp3, wav, BatchKind::Decode);
        EXPECT_FALSE(copy.written);
        EXPECT_EQ(copy.notCopied, std::vector<std::string>{c.note});
        struct stat after {};
        ASSERT_EQ(::stat(wav.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(ReadHead(wav, 4096), head);
        ::unlink(wav.c_str());
    }
}

// ---- A full disk ----

// A small file system of its own, mounted while it lives; empty when this machine refuses the
// mount (it needs root).
class SmallDisk {
public:
    SmallDisk(const std::string& dir, const char* size) : m_dir(dir) {
        std::filesystem::create_directories(dir);
        m_mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) {
            ::umount2(m_dir.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

    // Fills the disk but for `room` bytes.
    void FillBut(off_t room) {
        const std::string filler = m_dir + "/filler";
        const int fd = ::open(filler.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        off_t length = 0;
        for (off_t step = 1 << 20; step >= 4096; step /= 2) {
            while (::posix_fallocate(fd, length, step) == 0) {
                length += step;
            }
        }
        ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, length - room)), 0);
        ::close(fd);
    }

private:
    std::string m_dir;
    bool m_mounted = false;
};

TEST_F(TagsTest, FullDiskCostsThePicturesOrTheTagsNeverTheAudio) {
    struct Case {
        const char* name;
        BatchKind kind;
        off_t room;
        bool written;
        std::vector<std::string> notCopied;
    };
    const std::vector<Case> cases = {
        {"EncodeWithRoomForTheText",
         BatchKind::Encode,
         64 * 1024,
         true,
         {"the cover picture (the disk is full)"}},
        {"EncodeWithNoRoom", BatchKind::Encode, 0, false, {"the tags (the disk is full)"}},
        {"DecodeWithRoomForTheText",
         BatchKind::Decode,
         64 * 1024,
         true,
         {"the cover picture (the disk is full)"}},
        {"DecodeWithNoRoom", BatchKind::Decode, 0, false, {"the tags (the disk is full)"}},
    };
    // More text than the slack at the end of a file's last page, which takes no new room.
    const Fields text = {{"TIT2", "Full"}, {"COMM", std::string(3 * 4096, 'x')}};
    Fields withCover = text;
    withCover["APIC:3"] = Picture("image/jpeg", Jpeg(500 * 1024));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(PathOf(c.name), "size=4m");
        if (!disk.Mounted()) {
            GTEST_SKIP() << "this machine refuses to mount a tmpfs (needs root)";
        }
        std::string source;
        if (c.kind == BatchKind::Encode) {
            source = Wav(std::string(c.name) + "Source");
            TagWav(source, withCover, false);
        } else {
            source = Mp3(std::string(c.name) + "Source");
            TagMp3(source, withCover);
        }
        const std::string output =
            PathOf(c.name) + (c.kind == BatchKind::Encode ? "/out.mp3" : "/out.wav");
        std::filesystem::copy_file(Convert(source, c.kind), output);
        const std::string lames = ReadAll(output);
        disk.FillBut(c.room);

        const TagCopy copy = Copy(source, output, c.kind);
        EXPECT_EQ(copy.written, c.written);
        EXPECT_EQ(copy.notCopied, c.notCopied);
        if (c.written) {
            EXPECT_EQ(c.kind == BatchKind::Encode ? Mp3Fields(output) : WavFields(output), text);
        } else {
            EXPECT_TRUE(ReadAll(output) == lames) << "the output changed";
        }
        EXPECT_EQ(Problem(output, c.kind, source), "");
    }
}

}  // namespace
}  // namespace quaddle
