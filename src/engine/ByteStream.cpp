#include "engine/ByteStream.h"

#include <algorithm>
#include <cstring>

#include "engine/ReadCache.h"

uint32_t CByteStream::AddRef()
{
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CByteStream::Release()
{
    const uint32_t remaining = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        if (IsOpen())
            Close();
        delete this;
    }
    return remaining;
}

bool CByteStream::IsOpen()
{
    return open_;
}

uint64_t CByteStream::GetBaseOffset()
{
    return 0;
}

// The window grows to the request, but never beyond what the stream still holds, so that a
// count taken from a damaged file cannot make the cache allocate more than the file's size.
static uint64_t ReadAheadFor(CByteStream& stream, uint64_t offset, uint64_t count, uint64_t current)
{
    const uint64_t size = stream.GetSize();
    const uint64_t available = size > offset ? size - offset : 0;
    return std::max(current, std::min(count, available));
}

bool CByteStream::ReadCached(CReadCache& cache, uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (count == 0 || cache.Contains(offset, count)) {
        cache.CopyOut(offset, count, buffer);
        bytesRead = count;
        return true;
    }
    cache.MoveTo(offset);
    if (cache.Size() < count && !cache.Resize(ReadAheadFor(*this, offset, count, cache.Size())))
        return false;
    uint64_t got = 0;
    bool result = Read(offset, cache.Size(), cache.Buffer(), got);
    got = std::min(got, cache.Size());
    result = result || got >= count;
    cache.SetValid(result);
    cache.Resize(got);
    const uint64_t n = std::min(count, got);
    if (n != 0)
        std::memcpy(buffer, cache.Buffer(), n);
    bytesRead = n;
    return result;
}
