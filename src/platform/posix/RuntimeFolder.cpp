#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

bool IsPrivateDirectory(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

int EnsurePrivateFolder(const std::string& path)
{
    if (path.empty())
        return 0;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return 0;
    // lstat, so that a link to somebody's folder, planted under a shared /tmp, is refused.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && IsPrivateDirectory(info);
}

std::string PrivateRuntimeFolder()
{
    // The base directory's rules: an absolute path that the user alone owns and enters.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && IsPrivateDirectory(info)) {
        std::string folder = std::string(runtime) + "/vemorin";
        if (EnsurePrivateFolder(folder))
            return folder + '/';
    }
    std::string folder = "/tmp/vemorin-" + std::to_string(geteuid());
    return EnsurePrivateFolder(folder) ? folder + '/' : std::string();
}

} // namespace platform
