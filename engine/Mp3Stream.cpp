#include "Mp3Stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "BlockReader.h"
#include "Translation.h"

namespace quaddle {

namespace {

// Kilobits per second by [MPEG-1, or MPEG-2 and 2.5][layer - 1][bit-rate index]; index 0 is free
// format, index 15 is invalid.
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

// By the header's version bits (0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1) and rate index.
constexpr int kSampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

constexpr const char* kCutShort = QT_TRANSLATE_NOOP(
    "Mp3Stream",
    "the output MP3 file is incomplete: its last frame is cut short (is the disk full?)");

// Blocks for the parts read before the walk: room for a free-format frame's search.
constexpr std::size_t kHeadBlockSize = 64 * 1024;

// Free-format frames are searched for this far: more than the longest frame any decoder takes.
constexpr std::size_t kLongestFreeFrame = 8192;

struct FrameHeader {
    int version = 0;  // the header's two version bits
    int layer = 0;
    int bitrate = 0;  // bits per second; 0 in free format
    int sampleRate = 0;
    int padding = 0;  // slots
    int channels = 0;
    bool crc = false;
    int samplesPerFrame = 0;
    int slot = 1;  // bytes; 4 in Layer I

    bool SameStreamAs(const FrameHeader& other) const {
        return version == other.version && layer == other.layer && sampleRate == other.sampleRate &&
               channels == other.channels && (bitrate == 0) == (other.bitrate == 0);
    }
    // The frame's length without its padding; 0 in free format, where the stream decides it.
    std::uint64_t UnpaddedLength() const {
        const auto bytes = std::uint64_t{static_cast<unsigned>(samplesPerFrame / 8)} *
                           static_cast<unsigned>(bitrate) / static_cast<unsigned>(sampleRate);
        return bytes / static_cast<unsigned>(slot) * static_cast<unsigned>(slot);
    }
    // Where a Layer III frame's side information ends, which is where an encoder puts its Xing
    // or Info header.
    std::size_t SideInfoEnd() const {
        if (version == 3) {
            return channels == 1 ? 4 + 17 : 4 + 32;
        }
        return channels == 1 ? 4 + 9 : 4 + 17;
    }
};

bool ParseFrameHeader(const unsigned char* b, FrameHeader& header) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) {
        return false;
    }
    const int version = (b[1] >> 3) & 0x3;
    const int layerBits = (b[1] >> 1) & 0x3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 0x3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 ||
        (b[3] & 0x3) == 2) {
        return false;  // reserved values
    }
    header.version = version;
    header.layer = 4 - layerBits;
    header.bitrate = kBitrates[version == 3 ? 0 : 1][header.layer - 1][bitrateIndex] * 1000;
    header.sampleRate = kSampleRates[version][rateIndex];
    header.padding = (b[2] >> 1) & 0x1;
    header.channels = (b[3] >> 6) == 3 ? 1 : 2;
    header.crc = (b[1] & 0x1) == 0;
    if (header.layer == 1) {
        header.samplesPerFrame = 384;
    } else if (header.layer == 3 && version != 3) {
        header.samplesPerFrame = 576;
    } else {
        header.samplesPerFrame = 1152;
    }
    header.slot = header.layer == 1 ? 4 : 1;
    return true;
}

std::uint32_t BigEndian32(const unsigned char* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

std::uint32_t LittleEndian32(const unsigned char* b) {
    return std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}

// The length of an ID3v2 tag at the start of the file (with its footer, when it has one), or 0
// when the file starts without one.
std::uint64_t Id3v2Length(TBlockReader& reader) {
    const unsigned char* b = reader.At(0, 10);
    if (b == nullptr || std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) {
        return 0;
    }
    std::uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if ((b[i] & 0x80) != 0) {
            return 0;  // the size is "synchsafe": seven bits to a byte
        }
        size = size << 7 | b[i];
    }
    const bool footer = (b[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// Where the frames must end: the file's end, less an ID3v1 tag and an APE tag before it (or at
// the end) when they are there.
std::uint64_t FramesEnd(TBlockReader& reader, std::uint64_t framesStart) {
    std::uint64_t end = reader.Length();
    if (end >= framesStart + 128) {
        const unsigned char* b = reader.At(end - 128, 3);
        if (b != nullptr && std::memcmp(b, "TAG", 3) == 0) {
            end -= 128;
        }
    }
    if (end >= framesStart + 32) {
        const unsigned char* b = reader.At(end - 32, 32);
        if (b != nullptr && std::memcmp(b, "APETAGEX", 8) == 0) {
            // The size counts the items and this footer; a header before them adds 32 bytes.
            const std::uint64_t size = LittleEndian32(b + 12);
            const bool header = (LittleEndian32(b + 20) & 0x80000000U) != 0;
            const std::uint64_t whole = size + (header ? 32 : 0);
            if (size >= 32 && whole <= end - framesStart) {
                end -= whole;
            }
        }
    }
    return end;
}

// The length without padding of a free-format stream's frames, found from where its second
// header lies and confirmed on the next few; 0 when no length fits.
std::uint64_t FreeFormatLength(TBlockReader& reader, std::uint64_t start, std::uint64_t end,
                               const FrameHeader& first) {
    const auto span =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - start, kLongestFreeFrame + 4));
    const unsigned char* at = reader.At(start, span);
    if (at == nullptr) {
        return 0;
    }
    const std::vector<unsigned char> head(at, at + span);
    const auto padding = static_cast<std::uint64_t>(first.padding * first.slot);
    const std::size_t shortest = first.layer == 3 ? first.SideInfoEnd() : 8;
    for (std::size_t distance = shortest; distance + 4 <= span; ++distance) {
        FrameHeader next;
        if (head[distance] != 0xFF || !ParseFrameHeader(&head[distance], next) ||
            !next.SameStreamAs(first) || distance <= padding) {
            continue;
        }
        const std::uint64_t length = distance - padding;
        // The next few headers must lie where this length puts them; a stream cut short still
        // shows its length, and the walk then finds the cut.
        std::uint64_t offset = start + distance;
        bool fits = true;
        for (int i = 0; i < 4 && fits && offset + 4 <= end; ++i) {
            const unsigned char* b = reader.At(offset, 4);
            fits = b != nullptr && ParseFrameHeader(b, next) && next.SameStreamAs(first);
            offset += length + static_cast<std::uint64_t>(next.padding * next.slot);
        }
        if (fits) {
            return length;
        }
    }
    // A single frame fills the stream.
    if (end - start <= kLongestFreeFrame && end - start > padding) {
        return end - start - padding;
    }
    return 0;
}

// What a Xing or Info frame says of the stream.
struct InfoFrame {
    bool present = false;
    bool hasFrames = false;
    bool hasBytes = false;
    std::uint32_t frames = 0;
    std::uint32_t bytes = 0;
    std::uint32_t delay = 0;    // samples the encoder put before the audio
    std::uint32_t padding = 0;  // and after it
};

// The first frame, `frame` (all of it), read as an Info frame. Its header follows the side
// information; in a frame with a CRC lame still puts it where it would be without one, so both
// places are looked at.
InfoFrame ReadInfoFrame(const unsigned char* frame, std::size_t length, const FrameHeader& header) {
    InfoFrame info;
    if (header.layer != 3) {
        return info;
    }
    for (const std::size_t offset : {header.SideInfoEnd(), header.SideInfoEnd() + 2}) {
        if (offset + 8 > length || (std::memcmp(frame + offset, "Xing", 4) != 0 &&
                                    std::memcmp(frame + offset, "Info", 4) != 0)) {
            continue;
        }
        info.present = true;
        const std::uint32_t flags = BigEndian32(frame + offset + 4);
        std::size_t at = offset + 8;
        if ((flags & 0x1) != 0 && at + 4 <= length) {
            info.hasFrames = true;
            info.frames = BigEndian32(frame + at);
            at += 4;
        }
        if ((flags & 0x2) != 0 && at + 4 <= length) {
            info.hasBytes = true;
            info.bytes = BigEndian32(frame + at);
            at += 4;
        }
        at += (flags & 0x4) != 0 ? 100 : 0;  // the seek table
        at += (flags & 0x8) != 0 ? 4 : 0;    // the quality
        // The LAME tag: 21 bytes in, twelve bits of delay and twelve of padding. Zeros mean that
        // none were given, and the frames' samples are then counted whole.
        if (at + 36 <= length) {
            const unsigned char* tag = frame + at;
            info.delay = std::uint32_t{tag[21]} << 4 | tag[22] >> 4;
            info.padding = std::uint32_t{tag[22] & 0xFU} << 8 | tag[23];
        }
        return info;
    }
    return info;
}

bool AllZero(const unsigned char* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](unsigned char b) { return b == 0; });
}

// A problem of kCutShort's kind.
Mp3Stream Fault(const char* problem) {
    Mp3Stream stream;
    stream.problem = Filled(QCoreApplication::translate("Mp3Stream", problem));
    return stream;
}

Mp3Stream Fault(std::string problem) {
    Mp3Stream stream;
    stream.problem = std::move(problem);
    return stream;
}

Mp3Stream ReadFailure(const TBlockReader& reader) {
    return Fault(
        Filled(QCoreApplication::translate("Mp3Stream", "the output MP3 file cannot be read: %1"),
               {std::strerror(reader.Error())}));
}

}  // namespace

Mp3Stream ReadMp3Stream(int fd, Mp3Read read) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::string error = std::strerror(errno);  // before anything can change it
        return Fault(Filled(
            QCoreApplication::translate("Mp3Stream", "the output MP3 file cannot be read: %1"),
            {error}));
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    // The tag, the first frame and the tags at the end are read in small blocks of their own;
    // the frames in large ones, each once.
    TBlockReader head(fd, length, kHeadBlockSize);
    const std::uint64_t start = Id3v2Length(head);
    if (start > length) {
        return Fault(Filled(QCoreApplication::translate(
            "Mp3Stream",
            "the output MP3 file is incomplete: its ID3 tag is cut short (is the disk full?)")));
    }
    TBlockReader tail(fd, length, kHeadBlockSize);
    const std::uint64_t end = FramesEnd(tail, start);
    if (start > 0 && start == end) {
        return Fault(
            Filled(QCoreApplication::translate("Mp3Stream",
                                               "the output MP3 file is incomplete: it holds an ID3 "
                                               "tag but no audio (is the disk full?)")));
    }

    FrameHeader first;
    const unsigned char* b = head.At(start, 4);
    if (b == nullptr && head.Error() != 0) {
        return ReadFailure(head);
    }
    if (b == nullptr || start + 4 > end || !ParseFrameHeader(b, first)) {
        return Fault(
            start == 0
                ? Filled(QCoreApplication::translate("Mp3Stream", "the output is not an MP3 file"))
                : Filled(QCoreApplication::translate(
                      "Mp3Stream",
                      "the output MP3 file holds no MPEG audio frame after its ID3 tag")));
    }
    std::uint64_t freeLength = 0;
    if (first.bitrate == 0) {
        freeLength = FreeFormatLength(head, start, end, first);
        if (freeLength == 0) {
            return Fault(
                Filled(QCoreApplication::translate("Mp3Stream",
                                                   "the output MP3 file is damaged: the length of "
                                                   "its free-format frames cannot be found")));
        }
    }
    const auto frameLength = [&](const FrameHeader& header) {
        return (header.bitrate == 0 ? freeLength : header.UnpaddedLength()) +
               static_cast<std::uint64_t>(header.padding * header.slot);
    };

    InfoFrame infoFrame;
    bool unfilled = false;
    const std::uint64_t firstLength = frameLength(first);
    if (start + firstLength <= end) {
        const unsigned char* frame = head.At(start, static_cast<std::size_t>(firstLength));
        if (frame == nullptr) {
            return ReadFailure(head);
        }
        unfilled =
            first.layer == 3 && AllZero(frame + 4, static_cast<std::size_t>(firstLength - 4));
        infoFrame = ReadInfoFrame(frame, static_cast<std::size_t>(firstLength), first);
    }

    Mp3Stream stream;
    stream.channels = first.channels;
    stream.sampleRate = first.sampleRate;
    stream.samplesPerFrame = first.samplesPerFrame;
    stream.freeFormat = first.bitrate == 0;
    const auto trim = [&stream, &infoFrame] {
        stream.samples = stream.frames * static_cast<std::uint64_t>(stream.samplesPerFrame);
        const std::uint64_t trimmed = std::uint64_t{infoFrame.delay} + infoFrame.padding;
        if (trimmed <= stream.samples) {
            stream.samples -= trimmed;
        }
        return stream;
    };
    if (read == Mp3Read::InfoFrameWhenItFits && infoFrame.hasFrames && infoFrame.hasBytes &&
        infoFrame.frames > 0 && infoFrame.bytes == end - start) {
        stream.frames = infoFrame.frames;
        return trim();
    }

    TBlockReader reader(fd, length);
    std::uint64_t frames = 0;
    std::uint64_t offset = start;
    while (offset < end) {
        FrameHeader header;
        b = end - offset >= 4 ? reader.At(offset, 4) : nullptr;
        if (b == nullptr && reader.Error() != 0) {
            return ReadFailure(reader);
        }
        if (b == nullptr || !ParseFrameHeader(b, header)) {
            // The start of a header at the very end is a frame cut short; anything else is not
            // audio.
            const unsigned char* last = reader.At(offset, 1);
            if (end == length && end - offset < 4 && last != nullptr && *last == 0xFF) {
                return Fault(kCutShort);
            }
            return Fault(Filled(QCoreApplication::translate(
                                    "Mp3Stream",
                                    "the output MP3 file is damaged: at byte %1 of %2 it holds "
                                    "something other than an MPEG audio frame or a tag"),
                                {std::to_string(offset), std::to_string(length)}));
        }
        if (!header.SameStreamAs(first)) {
            return Fault(
                Filled(QCoreApplication::translate(
                           "Mp3Stream",
                           "the output MP3 file is damaged: the frame at byte %1 differs from the "
                           "first in its MPEG version, layer, sample rate or channels"),
                       {std::to_string(offset)}));
        }
        const std::uint64_t frameEnd = offset + frameLength(header);
        if (frameEnd > end) {
            return end == length ? Fault(kCutShort)
                                 : Fault(Filled(QCoreApplication::translate(
                                       "Mp3Stream",
                                       "the output MP3 file is damaged: its last frame runs into "
                                       "the tag after it")));
        }
        offset = frameEnd;
        ++frames;
    }
    // Checked once the frames are known whole, so that a file cut short says so first. lame's
    // place for its Info frame always has audio frames after it.
    if (unfilled && frames > 1) {
        return Fault(Filled(
            QCoreApplication::translate("Mp3Stream",
                                        "the output MP3 file is incomplete: the encoder never "
                                        "filled in its first frame (is the disk full?)")));
    }

    const std::uint64_t audioFrames = frames - (infoFrame.present ? 1 : 0);
    if (audioFrames == 0) {
        return Fault(Filled(
            QCoreApplication::translate("Mp3Stream", "the output MP3 file holds no audio frames")));
    }
    // What the first frame announces against what the file holds: fewer is a file cut short.
    const auto disagreement = [](std::uint64_t announced, std::uint64_t held, bool inFrames) {
        const QString text =
            held < announced
                ? (inFrames ? QCoreApplication::translate(
                                  "Mp3Stream",
                                  "the output MP3 file is incomplete: its first frame announces %1 "
                                  "audio frames, the file holds %2 (is the disk full?)")
                            : QCoreApplication::translate(
                                  "Mp3Stream",
                                  "the output MP3 file is incomplete: its first frame announces %1 "
                                  "bytes of audio, the file holds %2 (is the disk full?)"))
                : (inFrames ? QCoreApplication::translate(
                                  "Mp3Stream",
                                  "the output MP3 file is damaged: its first frame announces %1 "
                                  "audio frames, the file holds %2")
                            : QCoreApplication::translate(
                                  "Mp3Stream",
                                  "the output MP3 file is damaged: its first frame announces %1 "
                                  "bytes of audio, the file holds %2"));
        return Filled(text, {std::to_string(announced), std::to_string(held)});
    };
    // The count has 32 bits; a stream past 4 GiB can only agree in those.
    if (infoFrame.hasBytes && infoFrame.bytes != static_cast<std::uint32_t>(end - start)) {
        return Fault(disagreement(infoFrame.bytes, end - start, false));
    }
    if (infoFrame.hasFrames && infoFrame.frames != audioFrames) {
        return Fault(disagreement(infoFrame.frames, audioFrames, true));
    }

    stream.frames = audioFrames;
    return trim();
}

}  // namespace quaddle
