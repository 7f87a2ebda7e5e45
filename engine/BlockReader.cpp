#include "BlockReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quaddle {

TBlockReader::TBlockReader(int fd, std::uint64_t length, std::size_t blockSize)
    : m_fd(fd), m_length(length), m_blockSize(blockSize) {}

const unsigned char* TBlockReader::At(std::uint64_t offset, std::size_t count) {
    if (count > m_blockSize || offset > m_length || count > m_length - offset) {
        return nullptr;
    }
    if (offset >= m_start && offset - m_start + count <= m_held) {
        return m_block.data() + (offset - m_start);
    }
    // A new block from `offset` on: a walk goes forwards, so what lies before it is done with.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_blockSize, m_length - offset));
    if (m_block.size() < want) {
        m_block.resize(want);
    }
    m_start = offset;
    m_held = 0;
    while (m_held < want) {
        const ssize_t n = ::pread(m_fd, m_block.data() + m_held, want - m_held,
                                  static_cast<off_t>(offset + m_held));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            m_error = errno;
            break;
        }
        if (n == 0) {
            break;  // the file was shortened under us
        }
        m_held += static_cast<std::size_t>(n);
    }
    return m_held >= count ? m_block.data() : nullptr;
}

}  // namespace quaddle
