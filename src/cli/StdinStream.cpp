/*
 * Holds all of the input in bytes_, so that Read can serve it at any offset, in any order, once
 * Load has filled it.
 */
#include "cli/StdinStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int CStdinStream::Load(int fd, uint64_t limit)
{
    bytes_.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before any data came; it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (bytes_.size() + static_cast<uint64_t>(got) > limit) {
            // The swap frees the memory, which clear() need not do.
            std::string().swap(bytes_);
            return EFBIG;
        }
        bytes_.append(chunk, static_cast<size_t>(got));
    }
}

bool CStdinStream::Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead)
{
    // As a file does: a read at or past the end succeeds with nothing.
    bytesRead = 0;
    if (offset >= bytes_.size())
        return true;
    // Of 10 bytes, a read of 4 at offset 8 gives 2.
    bytesRead = std::min<uint64_t>(count, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(bytesRead));
    return true;
}
