#include "AudioLength.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "AudioCheck.h"
#include "BlockReader.h"
#include "Mp3Stream.h"
#include "RiffChunks.h"
#include "UniqueFd.h"

namespace quaddle {

namespace {

std::optional<double> WavSeconds(int fd, std::uint64_t length) {
    TBlockReader reader(fd, length, 64 * 1024);
    RiffWalkLimits limits;
    limits.chunks = 64;
    limits.stopAfter = "data";
    const RiffWalk walk = WalkRiffChunks(reader, 12, length, limits);
    std::uint32_t bytesPerSecond = 0;
    for (const RiffChunk& chunk : walk.chunks) {
        if (chunk.id == "fmt " && chunk.size >= 16) {
            if (const unsigned char* format = reader.At(chunk.dataOffset, 16)) {
                bytesPerSecond = LittleEndian32(format + 8);
            }
        }
    }
    const RiffChunk* data = nullptr;
    if (walk.stop == RiffStop::Found) {
        data = &walk.chunks.back();
    } else if (walk.stop == RiffStop::Cut && walk.cut->id == "data") {
        data = &*walk.cut;
    }
    if (data == nullptr || bytesPerSecond == 0) {
        return std::nullopt;
    }
    // A size the header cannot hold (RF64, or lame's decode past 2 GiB) and a chunk cut short
    // both mean: the samples reach to the file's end.
    const std::uint64_t samples = std::min(data->size, length - data->dataOffset);
    return static_cast<double>(samples) / bytesPerSecond;
}

std::optional<double> Mp3Seconds(int fd) {
    const Mp3Stream stream = ReadMp3Stream(fd, Mp3Read::InfoFrameWhenItFits);
    if (!stream.problem.empty() || stream.sampleRate <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(stream.samples) / stream.sampleRate;
}

}  // namespace

std::optional<double> AudioSeconds(const std::string& path) {
    const TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    char head[12] = {};
    if (::pread(fd.Get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
        return std::nullopt;
    }
    const std::string_view start(head, sizeof head);
    if (StartsLikeWav(start)) {
        return WavSeconds(fd.Get(), static_cast<std::uint64_t>(info.st_size));
    }
    if (StartsLikeMp3(start)) {
        return Mp3Seconds(fd.Get());
    }
    return std::nullopt;
}

}  // namespace quaddle
