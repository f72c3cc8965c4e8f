/*
 * Copies each read out of memory, cut to what remains; past the end it succeeds with zero bytes.
 */
#include "engine/BufferStream.h"

#include <algorithm>
#include <cstring>

CBufferStream::CBufferStream(const void* bytes, uint64_t size)
    : bytes_(static_cast<const unsigned char*>(bytes)), size_(bytes ? size : 0)
{ }

bool CBufferStream::Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (offset >= size_ || count == 0)
        return true;
    // The check above keeps this subtraction from wrapping.
    bytesRead = std::min(count, size_ - offset);
    std::memcpy(buffer, bytes_ + offset, static_cast<size_t>(bytesRead));
    return true;
}
