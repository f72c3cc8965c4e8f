#include "engine/FileStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

CFileStream::CFileStream(const std::string& path)
{
    SetPath(path);
}

CFileStream::CFileStream(const CDescriptor& file) : file_(&file)
{ }

CFileStream::~CFileStream()
{
    Close();
}

bool CFileStream::SetPath(const std::string& path)
{
    Close();
    file_ = nullptr;
    path_.clear();
    if (path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
        return false;
    path_ = path;
    return true;
}

// Only a regular file is opened: the path is first looked at without opening anything
// (O_PATH), so that a device met in a walk never sees an open (a tape rewinds, a watchdog
// arms) and a FIFO does not wait for a writer; then that very file is opened for reading.
// Where /proc is missing the path is opened again, without blocking, and must be a regular file.
static int OpenRegularFile(const std::string& path)
{
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    struct stat info { };
    if (handle < 0 || ::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (handle >= 0)
            ::close(handle);
        return -1;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
    int fd = ::open(self, kFlags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(path.c_str(), kFlags);
    ::close(handle);
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool CFileStream::Open()
{
    if (open_)
        return true;
    if (path_.empty() && !file_)
        return false;
    const int fd = file_ ? file_->Get() : OpenRegularFile(path_);
    if (fd < 0)
        return false;
    ::posix_fadvise(fd, 0, 0, advice_);
    fd_ = fd;
    open_ = true;
    return true;
}

bool CFileStream::Close()
{
    if (fd_ >= 0 && !file_)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
    return true;
}

// Reads until the count is reached or the file ends; short platform reads are normal.
bool CFileStream::Read(uint64_t offset, uint64_t count, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (!open_)
        return false;
    if (count == 0)
        return true;
    constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > kMaxOffset)
        return false;
    uint64_t total = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (total < count && offset + total <= kMaxOffset) {
        // One call of at most 1 GiB stays within what pread returns as ssize_t.
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count - total, 1u << 30));
        const ssize_t got = ::pread(fd_, out + total, chunk, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        total += static_cast<uint64_t>(got);
    }
    bytesRead = total;
    return true;
}

uint64_t CFileStream::SizeOfOpenFile() const
{
    struct stat info { };
    if (::fstat(fd_, &info) != 0 || info.st_size < 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

uint64_t CFileStream::GetSize()
{
    if (open_)
        return SizeOfOpenFile();
    if (!Open())
        return 0;
    const uint64_t size = SizeOfOpenFile();
    Close();
    return size;
}
