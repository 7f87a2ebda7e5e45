#include "AudioCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "EncoderCommand.h"

namespace quaddle {

namespace {

std::uint32_t LittleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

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
    explicit CheckedFile(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        struct stat info {};
        if (::fstat(m_fd, &info) != 0) {
            m_error = errno;
            return;
        }
        m_regular = S_ISREG(info.st_mode);
        m_size = info.st_size;
    }
    ~CheckedFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    bool Opened() const { return m_fd >= 0 && m_error == 0; }
    int Error() const { return m_error; }
    bool Regular() const { return m_regular; }
    off_t Size() const { return m_size; }

    // Up to `count` bytes from `offset`; fewer at the end of the file or on an error.
    std::string Read(off_t offset, std::size_t count) const {
        std::string bytes(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::pread(m_fd, bytes.data() + done, count - done, offset + static_cast<off_t>(done));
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
    int m_fd = -1;
    int m_error = 0;
    bool m_regular = false;
    off_t m_size = 0;
};

// The RIFF header's own size and its "data" chunk's must fit the file exactly as it lies.
std::string WavSizesProblem(const CheckedFile& file) {
    const std::string head = file.Read(0, 12);
    if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") {
        return "the output is not a WAV file";
    }
    const auto length = static_cast<std::uint64_t>(file.Size());
    const std::uint64_t announced = std::uint64_t{LittleEndian32(head.substr(4, 4))} + 8;
    if (announced != length) {
        return "the output WAV file is incomplete: its header announces " +
               std::to_string(announced) + " bytes, the file holds " + std::to_string(length) +
               " (is the disk full?)";
    }
    std::uint64_t offset = 12;
    // Chunks before the samples are few ("fmt ", perhaps "LIST" or "fact").
    for (int chunk = 0; chunk < 64 && offset + 8 <= length; ++chunk) {
        const std::string header = file.Read(static_cast<off_t>(offset), 8);
        if (header.size() < 8) {
            break;
        }
        const std::uint64_t size = LittleEndian32(header.substr(4, 4));
        if (header.substr(0, 4) == "data") {
            if (offset + 8 + size > length) {
                return "the output WAV file is incomplete: its samples end " +
                       std::to_string(offset + 8 + size - length) + " bytes past the file's end";
            }
            return {};
        }
        offset += 8 + size + (size & 1);
    }
    return "the output WAV file holds no samples";
}

}  // namespace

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

std::string InputProblem(const std::string& source, BatchKind kind, bool rawInput) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        return std::string("it cannot be read: ") + std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "it is not a regular file";
    }
    const CheckedFile file(source);
    if (!file.Opened()) {
        return std::string("it cannot be read: ") + std::strerror(file.Error());
    }
    if (!file.Regular()) {
        return "it is not a regular file";
    }
    if (file.Size() == 0) {
        return "it is empty";
    }
    const std::string head = file.Read(0, 12);
    if (kind == BatchKind::Encode && !rawInput && !StartsLikeWav(head)) {
        return "it is not a WAV file (it does not start with a RIFF/WAVE header)";
    }
    if (kind == BatchKind::Decode && !StartsLikeMp3(head)) {
        return "it is not an MP3 file (it starts with neither an ID3 tag nor an MPEG audio frame)";
    }
    return {};
}

std::string OutputProblem(const std::string& output, BatchKind kind) {
    struct stat info {};
    if (::lstat(output.c_str(), &info) != 0) {
        return "the encoder wrote no output file";
    }
    if (!S_ISREG(info.st_mode)) {
        return "the output is not a regular file";
    }
    const CheckedFile file(output);
    if (!file.Opened()) {
        return std::string("the output cannot be read: ") + std::strerror(file.Error());
    }
    if (file.Size() == 0) {
        return "the output file is empty";
    }
    if (kind == BatchKind::Decode) {
        return WavSizesProblem(file);
    }
    if (!StartsLikeMp3(file.Read(0, 10))) {
        return "the output is not an MP3 file";
    }
    return {};
}

}  // namespace quaddle
