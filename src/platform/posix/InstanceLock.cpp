/*
 * Lets one instance at a time hold a name, through an exclusive flock on a file, which the kernel
 * drops when the holder ends.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

CInstanceLock::Result CInstanceLock::Create(const std::string& folder, const std::string& name)
{
    Release();
    const std::string path = folder + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return Failed;
    struct stat info { };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return Failed;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // close may change errno, which the caller reads after Failed.
        const int error = errno;
        close(fd);
        errno = error;
        return error == EWOULDBLOCK ? HeldElsewhere : Failed;
    }
    fd_ = fd;
    return Acquired;
}

void CInstanceLock::Release()
{
    if (fd_ < 0)
        return;
    // The file itself stays: were it deleted, two instances could each lock a different file of
    // the same name.
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

} // namespace platform
