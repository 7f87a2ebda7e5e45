#include "RiffChunks.h"

#include <algorithm>

namespace quaddle {

namespace {

// Chunk names are four characters of printable ASCII.
bool IsChunkName(const unsigned char* name) {
    return std::all_of(name, name + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::uint32_t LittleEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[3]} << 24 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[1]} << 8 | bytes[0];
}

std::string RiffSize(std::uint32_t size) {
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    return bytes;
}

RiffWalk WalkRiffChunks(TBlockReader& reader, std::uint64_t from, std::uint64_t end,
                        const RiffWalkLimits& limits) {
    RiffWalk walk;
    std::uint64_t offset = from;
    while (true) {
        walk.stoppedAt = offset;
        if (offset > end || end - offset < 8) {
            walk.stop = RiffStop::End;
            return walk;
        }
        if (walk.chunks.size() >= limits.chunks) {
            walk.stop = RiffStop::Limit;
            return walk;
        }
        const unsigned char* header = reader.At(offset, 8);
        if (header == nullptr) {
            walk.stop = reader.Error() != 0 ? RiffStop::ReadError : RiffStop::End;
            return walk;
        }
        if (!IsChunkName(header)) {
            walk.stop = RiffStop::Damaged;
            return walk;
        }
        RiffChunk chunk;
        chunk.id.assign(reinterpret_cast<const char*>(header), 4);
        chunk.dataOffset = offset + 8;
        chunk.size = LittleEndian32(header + 4);
        if (limits.rf64DataSize && chunk.id == "data" && chunk.size == 0xFFFFFFFF) {
            chunk.size = *limits.rf64DataSize;
        }
        if (chunk.size > end - chunk.dataOffset) {
            walk.stop = RiffStop::Cut;
            walk.cut = chunk;
            return walk;
        }
        offset = chunk.End();
        // A writer that left out the pad byte put the next chunk's name right after the data.
        if ((chunk.size & 1) != 0 && offset + 8 <= end) {
            const unsigned char* next = reader.At(offset - 1, 5);
            if (next != nullptr && IsChunkName(next) && !IsChunkName(next + 1)) {
                --offset;
            }
        }
        walk.chunks.push_back(chunk);
        if (!limits.stopAfter.empty() && walk.chunks.back().id == limits.stopAfter) {
            walk.stop = RiffStop::Found;
            walk.stoppedAt = walk.chunks.back().dataOffset - 8;
            return walk;
        }
    }
}

}  // namespace quaddle
