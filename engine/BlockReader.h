#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quaddle {

// Reads a file in large blocks with pread, so that a walk over many small pieces (the frames of
// an MP3 file) costs one system call per block, not one per piece. The descriptor's offset is
// never moved.
class TBlockReader {
public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    // `length`: the file's length when the walk starts; nothing past it is read. `blockSize`:
    // smaller where only a header is wanted.
    TBlockReader(int fd, std::uint64_t length, std::size_t blockSize = kBlockSize);

    // The `count` bytes at `offset` (at most the block size), or nullptr when the file ends, or a
    // read fails, before the last of them. Valid until the next call.
    const unsigned char* At(std::uint64_t offset, std::size_t count);

    std::uint64_t Length() const { return m_length; }
    // The errno of a read that failed, or 0.
    int Error() const { return m_error; }

private:
    int m_fd;
    std::uint64_t m_length;
    std::size_t m_blockSize;
    std::vector<unsigned char> m_block;
    std::uint64_t m_start = 0;  // the file offset of m_block[0]
    std::size_t m_held = 0;     // bytes of m_block that hold the file
    int m_error = 0;
};

}  // namespace quaddle
