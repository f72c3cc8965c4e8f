/*
 * Builds the user's configuration and state folder names and decides whether a file may lie beside
 * the program or belongs in a user folder. An absolute path in the environment wins over the home
 * folder, and an empty string means that neither was found. The code only inspects the file
 * system, so a returned folder need not exist yet.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

bool IsAbsolute(const char* path)
{
    return path && path[0] == '/';
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;
    const passwd* entry = getpwuid(geteuid());
    return entry && IsAbsolute(entry->pw_dir) ? entry->pw_dir : "";
}

std::string BaseFolder(const char* variable, const char* underHome)
{
    const char* base = std::getenv(variable);
    if (IsAbsolute(base))
        return std::string(base) + "/vemorin/";
    const std::string home = HomeFolder();
    // Home /home/u with "/.config" gives /home/u/.config/vemorin/; PrivateFileLocation relies on
    // the closing slash when it appends a file name.
    return home.empty() ? home : home + underHome + "/vemorin/";
}

// Owned by the user and writable by nobody else: group or others could otherwise replace it.
bool IsUsersAlone(const struct stat& info)
{
    return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string UserConfigFolder()
{
    return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserStateFolder()
{
    return BaseFolder("XDG_STATE_HOME", "/.local/state");
}

int IsPrivateFile(const std::string& path)
{
    const std::string folder = FolderOf(path);
    struct stat info { };
    // The folder is checked too, since whoever may write in it can swap the file. With lstat a
    // symbolic link fails S_ISDIR instead of being followed.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !IsUsersAlone(info) ||
        access(folder.c_str(), W_OK | X_OK) != 0)
        return 0;
    // A missing file passes, because it can still be made in the folder just checked; any other
    // error refuses it.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? 1 : 0;
    return S_ISREG(info.st_mode) && IsUsersAlone(info) ? 1 : 0;
}

std::string PrivateFileLocation(const std::string& besideProgram, const std::string& userFolder)
{
    if (IsPrivateFile(besideProgram))
        return besideProgram;
    if (userFolder.empty())
        return std::string();
    const size_t slash = besideProgram.rfind('/');
    return userFolder + (slash == std::string::npos ? besideProgram : besideProgram.substr(slash + 1));
}

} // namespace platform
