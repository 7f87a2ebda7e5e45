#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BlockReader.h"

namespace quaddle {

// One chunk of a RIFF file: its four-character name, where its data starts and how long it is.
struct RiffChunk {
    std::string id;
    std::uint64_t dataOffset = 0;
    std::uint64_t size = 0;
    // Where the next chunk starts: a chunk of odd size is followed by a pad byte.
    std::uint64_t End() const { return dataOffset + size + (size & 1); }
};

// Why a walk over the chunks stopped.
enum class RiffStop {
    End,        // it reached the end: fewer than 8 bytes were left
    Found,      // it reached the chunk it was asked to stop at
    Cut,        // a chunk's data runs past the end (RiffWalk::cut)
    Damaged,    // what should be a chunk's header is not one (its name is not text)
    Limit,      // it met more chunks than it was asked to read
    ReadError,  // a read failed
};

struct RiffWalk {
    std::vector<RiffChunk> chunks;  // whole ones, in order
    RiffStop stop = RiffStop::End;
    std::uint64_t stoppedAt = 0;  // where the chunk that ended the walk, or the end, lies
    std::optional<RiffChunk> cut;
};

struct RiffWalkLimits {
    std::size_t chunks = 1024;
    std::string_view stopAfter;  // a chunk name that ends the walk once read, e.g. "data"
    // An RF64 file's "data" chunk says 0xFFFFFFFF; its true size is in the "ds64" chunk.
    std::optional<std::uint64_t> rf64DataSize;
};

// Walks the chunks that lie between `from` and `end` (a RIFF file's chunks start at byte 12).
// A chunk of odd size whose pad byte a writer left out is still followed to the next chunk.
RiffWalk WalkRiffChunks(TBlockReader& reader, std::uint64_t from, std::uint64_t end,
                        const RiffWalkLimits& limits = {});

// The four bytes of `size`, little-endian, as a RIFF header holds them.
std::string RiffSize(std::uint32_t size);

std::uint32_t LittleEndian32(const unsigned char* bytes);

}  // namespace quaddle
