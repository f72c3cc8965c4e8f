#pragma once
// An item named by a path, looked at once: a descriptor that names it without opening it, and
// its status from that descriptor. Only a regular file is then opened for reading, and that
// very file, so that a FIFO or a device swapped in meanwhile is never opened: nothing waits
// for a writer, and no device sees an open.

#include <sys/stat.h>

namespace lm64 {

class OpenedPath {
public:
    // follow: MAGIC_SYMLINK, look at what a link leads to instead of the link.
    OpenedPath(const char* path, bool follow);
    ~OpenedPath();
    OpenedPath(const OpenedPath&) = delete;
    OpenedPath& operator=(const OpenedPath&) = delete;

    bool Found() const { return handle_ >= 0; }
    int Error() const { return error_; } // when not found
    const struct stat& Status() const { return status_; }

    // A descriptor open for reading (not blocking) on the regular file looked at, owned by this
    // object; -1 when it cannot be opened. Where the file system offers no way to reopen the
    // descriptor, the path is opened again and Status() then tells what that open found.
    int OpenForReading();
    // The descriptor OpenForReading gave, owned by the caller from now on; -1 when none.
    int ReleaseReader();

private:
    const char* path_;
    bool follow_;
    int handle_ = -1;
    int reader_ = -1;
    int error_ = 0;
    struct stat status_ { };
};

} // namespace lm64
