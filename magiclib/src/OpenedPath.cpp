#include "OpenedPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lm64 {

OpenedPath::OpenedPath(const char* path, bool follow) : path_(path), follow_(follow)
{
    // O_PATH opens nothing: no driver is called and a FIFO does not wait for a writer.
    handle_ = open(path, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (handle_ < 0 || fstat(handle_, &status_) != 0) {
        error_ = errno;
        if (handle_ >= 0)
            close(handle_);
        handle_ = -1;
    }
}

OpenedPath::~OpenedPath()
{
    if (reader_ >= 0)
        close(reader_);
    if (handle_ >= 0)
        close(handle_);
}

int OpenedPath::ReleaseReader()
{
    const int reader = reader_;
    reader_ = -1;
    return reader;
}

int OpenedPath::OpenForReading()
{
    if (reader_ >= 0 || handle_ < 0 || !S_ISREG(status_.st_mode))
        return reader_;
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle_);
    reader_ = open(self, kFlags);
    if (reader_ >= 0 || errno != ENOENT)
        return reader_;
    // Without /proc the name is opened again: not blocking and not through a link, and what
    // was opened is what counts from now on.
    reader_ = open(path_, kFlags | (follow_ ? 0 : O_NOFOLLOW));
    struct stat now { };
    if (reader_ < 0 || fstat(reader_, &now) != 0)
        return reader_;
    if (now.st_dev != status_.st_dev || now.st_ino != status_.st_ino)
        status_ = now;
    if (!S_ISREG(status_.st_mode)) {
        close(reader_);
        reader_ = -1;
    }
    return reader_;
}

} // namespace lm64
