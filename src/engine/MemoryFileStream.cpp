/*
 * Reads the memory file at explicit offsets with pread, which leaves the descriptor's file
 * position unmoved for others that read through it.
 */
#include "engine/MemoryFileStream.h"

#include "platform/MemoryFile.h"

#include <unistd.h>

#include <cerrno>

bool CMemoryFileStream::Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead)
{
    // As a file does: a read at or past the end succeeds with nothing.
    bytesRead = 0;
    const uint64_t size = file_.Size();
    if (offset >= size)
        return true;
    // Subtracting cannot wrap as offset + count could: size 100, offset 90 and count 20 give 10.
    if (count > size - offset)
        count = size - offset;
    char* p = static_cast<char*>(buffer);
    while (bytesRead < count) {
        const ssize_t n = ::pread(file_.Descriptor(), p + bytesRead, static_cast<size_t>(count - bytesRead),
                                  static_cast<off_t>(offset + bytesRead));
        if (n < 0 && errno == EINTR)
            continue;
        // An error after some bytes still returns true with a short count, so callers must check
        // bytesRead.
        if (n <= 0)
            return n == 0 || bytesRead > 0;
        bytesRead += static_cast<uint64_t>(n);
    }
    return true;
}

uint64_t CMemoryFileStream::GetSize()
{
    return file_.Size();
}

int CMemoryFileStream::GetDescriptor()
{
    return file_.Descriptor();
}
