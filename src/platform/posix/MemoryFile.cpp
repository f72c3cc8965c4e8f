/*
 * Keeps a growing byte buffer in an anonymous in-memory file and lends it out as a read-only
 * mapping. Clear creates the descriptor and must come first; until then writes fail with EBADF. A
 * pointer from View lasts only until the next Clear, WriteAt, Append, growing Extend or
 * destruction, since each of these unmaps it.
 */
#include "platform/MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

CMemoryFile::~CMemoryFile()
{
    Unmap();
    if (fd_ >= 0)
        ::close(fd_);
}

void CMemoryFile::Unmap()
{
    if (view_)
        ::munmap(view_, static_cast<size_t>(viewSize_));
    view_ = nullptr;
    viewSize_ = 0;
}

int CMemoryFile::Clear()
{
    Unmap();
    if (fd_ < 0) {
        fd_ = ::memfd_create("vemorin-item", MFD_CLOEXEC);
        if (fd_ < 0)
            return errno;
    }
    size_ = 0;
    return ::ftruncate(fd_, 0) == 0 ? 0 : errno;
}

int CMemoryFile::WriteAt(uint64_t offset, const void* data, size_t count)
{
    if (fd_ < 0)
        return EBADF;
    Unmap();
    const char* p = static_cast<const char*>(data);
    // pwrite may take fewer bytes than asked: if 4 of 10 bytes go in at offset 0, the next round
    // writes 6 at offset 4.
    while (count > 0) {
        const ssize_t n = ::pwrite(fd_, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        p += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    // Overwriting never shrinks the file: 4 bytes at offset 2 of 10 end at 6, and the size stays
    // 10.
    if (offset > size_)
        size_ = offset;
    return 0;
}

int CMemoryFile::Append(const void* data, size_t count)
{
    return WriteAt(size_, data, count);
}

int CMemoryFile::Extend(uint64_t size)
{
    if (fd_ < 0)
        return EBADF;
    if (size <= size_)
        return 0;
    Unmap();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        return errno;
    size_ = size;
    return 0;
}

const unsigned char* CMemoryFile::View()
{
    if (fd_ < 0 || size_ == 0)
        return nullptr;
    if (!view_) {
        void* p = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED)
            return nullptr;
        view_ = p;
        viewSize_ = size_;
    }
    return static_cast<const unsigned char*>(view_);
}

} // namespace platform
