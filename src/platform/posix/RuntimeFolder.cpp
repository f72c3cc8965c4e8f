#include "platform/RuntimeFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool IsPrivateDirectory(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string UserName(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    return entry && entry->pw_name ? std::string(entry->pw_name) : std::string();
}

// Why a folder that EnsurePrivateFolder refused can not be used, in the user's words.
std::string RefusalReason(const std::string& path, int createError, struct stat& info)
{
    if (lstat(path.c_str(), &info) != 0)
        return std::string("it could not be made: ") + std::strerror(createError ? createError : errno);
    if (S_ISLNK(info.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != geteuid()) {
        const std::string name = UserName(info.st_uid);
        return "it belongs to another user (" + (name.empty() ? std::string() : name + ", ") + "uid " +
               std::to_string(info.st_uid) + ")";
    }
    return "other users may enter it";
}

std::string Identity(const struct stat& info)
{
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_uid) + ":" +
           std::to_string(info.st_mode);
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? std::string(entry->pw_dir) : std::string();
}

// A folder of the user that only the user may enter. Home folders may be shared by several
// machines, while sockets and locks are this machine's: the folder is named after the host.
std::string CacheRuntimeFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base = cache && cache[0] == '/' ? std::string(cache) : std::string();
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty())
            return std::string();
        base = home + "/.cache";
    }
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0' || std::strchr(host, '/'))
        std::strcpy(host, "localhost");
    // The cache and our folder in it are made when missing, private as the user's own.
    mkdir(base.c_str(), 0700);
    mkdir((base + "/vemorin").c_str(), 0700);
    const std::string folder = base + "/vemorin/runtime-" + host;
    return EnsurePrivateFolder(folder) ? folder + '/' : std::string();
}

} // namespace

int EnsurePrivateFolder(const std::string& path)
{
    if (path.empty())
        return 0;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return 0;
    // lstat, so that a link to somebody's folder, planted under a shared /tmp, is refused.
    struct stat info { };
    return lstat(path.c_str(), &info) == 0 && IsPrivateDirectory(info);
}

RuntimeFolderChoice ChooseRuntimeFolder()
{
    RuntimeFolderChoice choice;
    // The base directory's rules: an absolute path that the user alone owns and enters.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info { };
    if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && IsPrivateDirectory(info)) {
        std::string folder = std::string(runtime) + "/vemorin";
        if (EnsurePrivateFolder(folder)) {
            choice.folder = folder + '/';
            return choice;
        }
    }
    const std::string shared = "/tmp/vemorin-" + std::to_string(geteuid());
    errno = 0;
    if (EnsurePrivateFolder(shared)) {
        choice.folder = shared + '/';
        return choice;
    }
    const int createError = errno == EEXIST ? 0 : errno;
    struct stat found { };
    choice.refused = shared;
    choice.refusedReason = RefusalReason(shared, createError, found);
    choice.refusedIdentity = Identity(found);
    choice.folder = CacheRuntimeFolder();
    return choice;
}

std::string PrivateRuntimeFolder()
{
    return ChooseRuntimeFolder().folder;
}

} // namespace platform
