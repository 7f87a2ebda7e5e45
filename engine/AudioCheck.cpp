#include "AudioCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>

#include "BlockReader.h"
#include "EncoderCommand.h"
#include "RiffChunks.h"
#include "Translation.h"
#include "UniqueFd.h"

namespace quaddle {

namespace {

bool IsMpegFrameHeader(std::string_view head) {
    if (head.size() < 4) {
        return false;
    }
    const auto b1 = static_cast<unsigned char>(head[1]);
    const auto b2 = static_cast<unsigned char>(head[2]);
    const auto b3 = static_cast<unsigned char>(head[3]);
    const bool sync = static_cast<unsigned char>(head[0]) == 0xFF && (b1 & 0xE0) == 0xE0;
    const bool version = ((b1 >> 3) & 0x3) != 0x1;  // 01 is reserved
    const bool layer = ((b1 >> 1) & 0x3) != 0x0;    // 00 is reserved
    const bool bitrate = (b2 >> 4) != 0xF;          // 1111 is invalid
    const bool rate = ((b2 >> 2) & 0x3) != 0x3;     // 11 is reserved
    const bool emphasis = (b3 & 0x3) != 0x2;        // 10 is reserved
    return sync && version && layer && bitrate && rate && emphasis;
}

bool IsId3v2Header(std::string_view head) {
    if (head.size() < 10 || head.substr(0, 3) != "ID3") {
        return false;
    }
    const auto major = static_cast<unsigned char>(head[3]);
    const auto revision = static_cast<unsigned char>(head[4]);
    if (major == 0xFF || revision == 0xFF) {
        return false;
    }
    // The tag's size is "synchsafe": seven bits to a byte.
    for (std::size_t i = 6; i < 10; ++i) {
        if ((static_cast<unsigned char>(head[i]) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

// A file opened for checking; never blocks, never follows into anything but a regular file.
class CheckedFile {
public:
    explicit CheckedFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (!m_fd.Valid()) {
            m_error = errno;
            return;
        }
        struct stat info {};
        if (::fstat(m_fd.Get(), &info) != 0) {
            m_error = errno;
            return;
        }
        m_regular = S_ISREG(info.st_mode);
        m_size = info.st_size;
    }
    bool Opened() const { return m_fd.Valid() && m_error == 0; }
    int Fd() const { return m_fd.Get(); }
    int Error() const { return m_error; }
    bool Regular() const { return m_regular; }
    off_t Size() const { return m_size; }

    // Up to `count` bytes from `offset`; fewer at the end of the file or on an error.
    std::string Read(off_t offset, std::size_t count) const {
        std::string bytes(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(m_fd.Get(), bytes.data() + done, count - done,
                                      offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        return bytes;
    }

private:
    TUniqueFd m_fd;
    int m_error = 0;
    bool m_regular = false;
    off_t m_size = 0;
};

std::uint16_t LittleEndian16(const unsigned char* b) {
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

// What a WAV header says, as far as the check needs it.
struct WavLayout {
    std::uint64_t riffEnd = 0;  // where the RIFF size puts the file's end
    bool hasFormat = false;
    int bytesPerSample = 0;
    bool hasData = false;
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t dataEnd = 0;  // where the chunk after the samples starts
};

// The chunks before the samples are few ("fmt ", perhaps "LIST" or "fact"); tags may also follow
// them. A data chunk whose size runs past the file's end is still the samples' chunk.
WavLayout ReadWavLayout(TBlockReader& reader) {
    WavLayout layout;
    const unsigned char* head = reader.At(0, 12);
    layout.riffEnd = std::uint64_t{LittleEndian32(head + 4)} + 8;
    RiffWalkLimits limits;
    limits.chunks = 64;
    limits.stopAfter = "data";
    const RiffWalk walk = WalkRiffChunks(reader, 12, reader.Length(), limits);
    for (const RiffChunk& chunk : walk.chunks) {
        if (chunk.id == "fmt " && chunk.size >= 16) {
            if (const unsigned char* format = reader.At(chunk.dataOffset, 16)) {
                layout.hasFormat = true;
                layout.bytesPerSample = (LittleEndian16(format + 14) + 7) / 8;
            }
        }
    }
    const RiffChunk* data = nullptr;
    if (walk.stop == RiffStop::Found) {
        data = &walk.chunks.back();
    } else if (walk.stop == RiffStop::Cut && walk.cut->id == "data") {
        data = &*walk.cut;
    }
    if (data != nullptr) {
        layout.hasData = true;
        layout.dataOffset = data->dataOffset;
        layout.dataSize = static_cast<std::uint32_t>(data->size);
        layout.dataEnd = data->End();
    }
    return layout;
}

// Why the chunks after the samples (tags) do not end where the file ends, or empty: a chunk cut
// short there is a file cut short.
std::string ChunksAfterSamplesProblem(TBlockReader& reader, const WavLayout& layout) {
    const RiffWalk walk = WalkRiffChunks(reader, layout.dataEnd, reader.Length());
    switch (walk.stop) {
        case RiffStop::Cut:
            return Filled(QCoreApplication::translate(
                              "AudioCheck",
                              "the output WAV file is incomplete: its \"%1\" chunk ends %2 bytes "
                              "past the file's end (is the disk full?)"),
                          {walk.cut->id, std::to_string(walk.cut->dataOffset + walk.cut->size -
                                                        reader.Length())});
        case RiffStop::Damaged:
            return Filled(
                QCoreApplication::translate("AudioCheck",
                                            "the output WAV file is damaged: after its samples, at "
                                            "byte %1, it holds something other than a chunk"),
                {std::to_string(walk.stoppedAt)});
        case RiffStop::ReadError:
            return Filled(
                QCoreApplication::translate("AudioCheck", "the output cannot be read: %1"),
                {std::strerror(reader.Error())});
        default:
            return {};
    }
}

// The sizes lame puts in a WAV header in place of sizes it cannot write, as measured on real
// decodes (see bench/README.md): while it decodes, a RIFF size of 2^31 + 35 and a data size of
// 2^31 - 1; at the end, when the samples passed 2 GiB, 2^31 + 36 and 2^31 (its sizes are signed
// 32-bit numbers), whatever the true length, past 4 GiB too. Below 2 GiB it writes the true sizes.
bool HoldsLameSizesPast2GiB(const WavLayout& layout) {
    constexpr std::uint64_t kTwoGiB = std::uint64_t{1} << 31;
    return (layout.riffEnd == kTwoGiB + 36 + 8 && layout.dataSize == kTwoGiB) ||
           (layout.riffEnd == kTwoGiB + 35 + 8 && layout.dataSize == kTwoGiB - 1);
}

// "2 h 5 min 3.0 s", for telling how long a decode came out.
std::string Duration(std::uint64_t samples, int sampleRate) {
    const double seconds = static_cast<double>(samples) / sampleRate;
    const auto whole = static_cast<std::uint64_t>(seconds);
    char text[64];
    const double rest = seconds - static_cast<double>(whole - whole % 60);
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%llu h %llu min %.1f s",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole % 3600 / 60), rest);
    } else if (whole >= 60) {
        std::snprintf(text, sizeof text, "%llu min %.1f s",
                      static_cast<unsigned long long>(whole / 60), rest);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    }
    return text;
}

// Whether `held` bytes of samples are a whole decode of `source`: its samples within two of its
// frames either way, which covers lame's own decoder delay when no LAME tag gives the encoder's.
std::string LengthProblem(std::uint64_t held, const Mp3Stream& source, int bytesPerSample) {
    const auto frameBytes = static_cast<std::uint64_t>(source.channels * bytesPerSample);
    const std::uint64_t expected = source.samples * frameBytes;
    const std::uint64_t tolerance =
        2 * static_cast<std::uint64_t>(source.samplesPerFrame) * frameBytes;
    if (held + tolerance >= expected && held <= expected + tolerance) {
        return {};
    }
    const std::string heldLength = Duration(held / frameBytes, source.sampleRate);
    const std::string mp3Length = Duration(source.samples, source.sampleRate);
    if (held < expected) {
        return Filled(QCoreApplication::translate("AudioCheck",
                                                  "the output WAV file is incomplete: it holds %1 "
                                                  "of sound, its MP3 %2 (is the disk full?)"),
                      {heldLength, mp3Length});
    }
    return Filled(
        QCoreApplication::translate(
            "AudioCheck",
            "the output WAV file is longer than its MP3: it holds %1 of sound, its MP3 %2"),
        {heldLength, mp3Length});
}

}  // namespace

WhyNot WavOutputProblem(int wavFd, const Mp3Stream* source) {
    struct stat info {};
    if (::fstat(wavFd, &info) != 0) {
        const std::string error = std::strerror(errno);  // before anything can change it
        return Filled(QCoreApplication::translate("AudioCheck", "the output cannot be read: %1"),
                      {error});
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    // The chunks are read, never the samples: a few before them, and the tags after them.
    TBlockReader reader(wavFd, length, 64 * 1024);
    const unsigned char* head = reader.At(0, 12);
    if (head == nullptr || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return Filled(QCoreApplication::translate("AudioCheck", "the output is not a WAV file"));
    }
    const WavLayout layout = ReadWavLayout(reader);
    const bool measured = source != nullptr && source->problem.empty() && layout.hasFormat &&
                          layout.bytesPerSample > 0 && layout.hasData;
    if (measured && layout.dataOffset <= length) {
        if (layout.riffEnd == length && layout.dataOffset + layout.dataSize <= length) {
            std::string problem = ChunksAfterSamplesProblem(reader, layout);
            return !problem.empty()
                       ? problem
                       : LengthProblem(layout.dataSize, *source, layout.bytesPerSample);
        }
        if (HoldsLameSizesPast2GiB(layout)) {
            return LengthProblem(length - layout.dataOffset, *source, layout.bytesPerSample);
        }
    }
    if (layout.riffEnd != length) {
        return Filled(
            QCoreApplication::translate("AudioCheck",
                                        "the output WAV file is incomplete: its header announces "
                                        "%1 bytes, the file holds %2 (is the disk full?)"),
            {std::to_string(layout.riffEnd), std::to_string(length)});
    }
    if (!layout.hasData) {
        return Filled(
            QCoreApplication::translate("AudioCheck", "the output WAV file holds no samples"));
    }
    if (layout.dataOffset + layout.dataSize > length) {
        return Filled(
            QCoreApplication::translate(
                "AudioCheck",
                "the output WAV file is incomplete: its samples end %1 bytes past the file's end"),
            {std::to_string(layout.dataOffset + layout.dataSize - length)});
    }
    return ChunksAfterSamplesProblem(reader, layout);
}

bool StartsLikeWav(std::string_view head) {
    return head.size() >= 12 && (head.substr(0, 4) == "RIFF" || head.substr(0, 4) == "RF64") &&
           head.substr(8, 4) == "WAVE";
}

bool StartsLikeMp3(std::string_view head) {
    return IsId3v2Header(head) || IsMpegFrameHeader(head);
}

bool AsksForRawInput(std::string_view switches) {
    for (const std::string& word : SplitSwitches(switches)) {
        if (word == "-r") {
            return true;
        }
    }
    return false;
}

WhyNot InputProblem(const std::string& source, BatchKind kind, bool rawInput) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        const std::string error = std::strerror(errno);  // before anything can change it
        return Filled(QCoreApplication::translate("AudioCheck", "it cannot be read: %1"), {error});
    }
    if (!S_ISREG(info.st_mode)) {
        return Filled(QCoreApplication::translate("AudioCheck", "it is not a regular file"));
    }
    const CheckedFile file(source);
    if (!file.Opened()) {
        return Filled(QCoreApplication::translate("AudioCheck", "it cannot be read: %1"),
                      {std::strerror(file.Error())});
    }
    if (!file.Regular()) {
        return Filled(QCoreApplication::translate("AudioCheck", "it is not a regular file"));
    }
    if (file.Size() == 0) {
        return Filled(QCoreApplication::translate("AudioCheck", "it is empty"));
    }
    const std::string head = file.Read(0, 12);
    if (kind == BatchKind::Encode && !rawInput && !StartsLikeWav(head)) {
        return Filled(QCoreApplication::translate(
            "AudioCheck", "it is not a WAV file (it does not start with a RIFF/WAVE header)"));
    }
    if (kind == BatchKind::Decode && !StartsLikeMp3(head)) {
        return Filled(QCoreApplication::translate(
            "AudioCheck",
            "it is not an MP3 file (it starts with neither an ID3 tag nor an MPEG audio frame)"));
    }
    return {};
}

WhyNot OutputProblem(int outputFd, BatchKind kind, int sourceFd) {
    struct stat info {};
    if (::fstat(outputFd, &info) != 0) {
        const std::string error = std::strerror(errno);  // before anything can change it
        return Filled(QCoreApplication::translate("AudioCheck", "the output cannot be read: %1"),
                      {error});
    }
    if (!S_ISREG(info.st_mode)) {
        return Filled(
            QCoreApplication::translate("AudioCheck", "the output is not a regular file"));
    }
    if (info.st_size == 0) {
        return Filled(QCoreApplication::translate("AudioCheck", "the output file is empty"));
    }
    if (kind == BatchKind::Encode) {
        const Mp3Stream stream = ReadMp3Stream(outputFd);
        return stream.problem;
    }
    struct stat source {};
    if (sourceFd < 0 || ::fstat(sourceFd, &source) != 0 || !S_ISREG(source.st_mode)) {
        return WavOutputProblem(outputFd, nullptr);
    }
    const Mp3Stream stream = ReadMp3Stream(sourceFd, Mp3Read::InfoFrameWhenItFits);
    return WavOutputProblem(outputFd, &stream);
}

WhyNot OutputProblem(int outputFd, BatchKind kind, const std::string& source) {
    if (kind == BatchKind::Encode || source.empty()) {
        return OutputProblem(outputFd, kind, -1);
    }
    // Only a regular file is read, and never waited for.
    const CheckedFile sourceFile(source);
    return OutputProblem(outputFd, kind,
                         sourceFile.Opened() && sourceFile.Regular() ? sourceFile.Fd() : -1);
}

WhyNot OutputProblem(const std::string& output, BatchKind kind) {
    struct stat info {};
    if (::lstat(output.c_str(), &info) != 0) {
        return Filled(
            QCoreApplication::translate("AudioCheck", "the encoder wrote no output file"));
    }
    const TUniqueFd fd(
        ::open(output.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        const std::string why = std::strerror(error);
        return error == ELOOP ? Filled(QCoreApplication::translate(
                                    "AudioCheck", "the output is not a regular file"))
                              : Filled(QCoreApplication::translate("AudioCheck",
                                                                   "the output cannot be read: %1"),
                                       {why});
    }
    return OutputProblem(fd.Get(), kind, std::string());
}

}  // namespace quaddle
