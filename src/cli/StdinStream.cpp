/*
 * Copies a descriptor's bytes into file_, from which Read then serves them through view_.
 */
#include "cli/StdinStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

int CStdinStream::Load(int fd, uint64_t limit)
{
    if (const int error = file_.Clear(); error != 0)
        return error;
    std::vector<char> chunk(65536);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // A signal came before any bytes did, so the read is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        // Checked before appending, so the file never grows past limit; exactly limit bytes are
        // still accepted.
        if (file_.Size() + static_cast<uint64_t>(got) > limit) {
            file_.Clear();
            return EFBIG;
        }
        if (const int error = file_.Append(chunk.data(), static_cast<size_t>(got)); error != 0) {
            file_.Clear();
            return error;
        }
    }
}

bool CStdinStream::Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead)
{
    return view_.Read(offset, count, buffer, bytesRead);
}
