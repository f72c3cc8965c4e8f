/*
 * Moves a file by rename and, when the two paths lie on different file systems, by copying.
 * CopyOver fills a temporary file beside the target, so that the last rename stays within one file
 * system and replaces the target in one step. The source is unlinked only after that.
 */
#include "database/FileMove.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// Closes the descriptor however the copy ends.
struct CFd {
    int fd;
    ~CFd()
    {
        if (fd >= 0)
            close(fd);
    }
};

int CopyAll(int in, int out)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // write may take less than it was given: of 65536 bytes it may take 40000, and the next
        // round offers the other 25536.
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            done += n;
        }
    }
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int CopyOver(const std::string& from, const std::string& to)
{
    CFd in{open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return errno;
    struct stat info { };
    if (fstat(in.fd, &info) != 0)
        return errno;
    std::string temporary = FolderOf(to) + "/~vemorin-XXXXXX";
    CFd out{mkstemp(temporary.data())};
    if (out.fd < 0)
        return errno;
    int error = CopyAll(in.fd, out.fd);
    // mkstemp creates the file for its owner alone, so the source's permission bits are set here.
    if (!error && fchmod(out.fd, info.st_mode & 07777) != 0)
        error = errno;
    // Flushed before the rename, so that the target's name does not point to data still unwritten
    // after a crash.
    if (!error && fsync(out.fd) != 0)
        error = errno;
    if (!error && rename(temporary.c_str(), to.c_str()) != 0)
        error = errno;
    if (error) {
        unlink(temporary.c_str());
        return error;
    }
    // The target is already replaced here. A source that has vanished meanwhile counts as moved.
    if (unlink(from.c_str()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

} // namespace

int MoveFileReplacing(const std::string& from, const std::string& to)
{
    if (rename(from.c_str(), to.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return errno;
    return CopyOver(from, to);
}
