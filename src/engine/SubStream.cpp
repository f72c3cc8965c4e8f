/*
 * Shifts reads by start_ and cuts them at length_, so the inner stream is reached only within the
 * range.
 */
#include "engine/SubStream.h"

#include <algorithm>

CSubStream::CSubStream(CByteStream& inner, uint64_t start, uint64_t length)
    : inner_(inner), start_(start), length_(length)
{ }

// A view that opened its source and is dropped without Close must not leave it open.
CSubStream::~CSubStream()
{
    Close();
}

bool CSubStream::Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    // With a length of 100, a read of 50 at offset 90 asks for 10 bytes; at or past the end it
    // asks for 0.
    const uint64_t available = offset < length_ ? length_ - offset : 0;
    if (available != 0 && start_ > UINT64_MAX - offset)
        return false;
    return inner_.Read(start_ + offset, std::min(count, available), buffer, bytesRead);
}

bool CSubStream::Open()
{
    if (inner_.IsOpen())
        return true;
    openedInner_ = inner_.Open();
    return openedInner_;
}

bool CSubStream::Close()
{
    if (!openedInner_)
        return true;
    // Cleared first, so a second Close leaves the inner stream alone.
    openedInner_ = false;
    return inner_.Close();
}
