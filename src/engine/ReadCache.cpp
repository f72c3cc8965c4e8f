/*
 * Holds one movable window of bytes: the owner moves it, sizes it, fills Buffer() and marks it
 * valid, after which CopyOut serves requests that lie wholly inside.
 */
#include "engine/ReadCache.h"

#include <cstring>
#include <new>

CReadCache::CReadCache(uint64_t capacity)
{
    Resize(capacity);
}

// Written as differences so that an offset near 2^64 cannot wrap around and pass the test.
bool CReadCache::Contains(uint64_t offset, uint64_t count) const
{
    // With a window of 50 bytes at 100, a request for 30 at 120 passes, since 20 <= 50 - 30; one
    // more byte fails.
    return valid_ && offset >= offset_ && count <= size_ && offset - offset_ <= size_ - count;
}

bool CReadCache::CopyOut(uint64_t offset, uint64_t count, void* destination) const
{
    if (!Contains(offset, count))
        return false;
    if (count != 0)
        std::memcpy(destination, buffer_.get() + (offset - offset_), count);
    return true;
}

void CReadCache::MoveTo(uint64_t offset)
{
    offset_ = offset;
    valid_ = false;
}

bool CReadCache::Resize(uint64_t n)
{
    if (capacity_ < n) {
        // A failed allocation leaves the old buffer, capacity and size in place.
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[n]);
        if (!grown) {
            valid_ = false;
            return false;
        }
        buffer_ = std::move(grown);
        capacity_ = n;
    }
    size_ = n;
    return true;
}

void CReadCache::SetValid(bool valid)
{
    valid_ = valid;
}
