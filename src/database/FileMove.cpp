#include "database/FileMove.h"

#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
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

int CopyAll(int in, platform::CAtomicFile& out)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (const int error = out.Write(std::string_view(buffer.data(), static_cast<size_t>(got))))
            return error;
    }
}

int CopyOver(const std::string& from, const std::string& to)
{
    CFd in{open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return errno;
    struct stat info { };
    if (fstat(in.fd, &info) != 0)
        return errno;
    // The copy takes the source's permissions; whatever is at the target's name is replaced,
    // as the rename on one file system does.
    platform::CAtomicFile out;
    const auto options = platform::AtomicFileOptions::ExactMode(info.st_mode & 07777);
    int error = out.Open(to, options);
    if (!error)
        error = CopyAll(in.fd, out);
    if (!error)
        error = out.Commit();
    if (error)
        return error; // the temporary copy is gone with out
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
