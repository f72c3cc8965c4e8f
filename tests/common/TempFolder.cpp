/*
 * Makes a uniquely named folder, fills it on request and deletes the whole tree when the object is
 * destroyed. The constructor settles root_, on which every later path is built, and the destructor
 * hands that same path to RemoveAt. The removal works entry by entry relative to an open parent
 * folder and passes over errors, since it runs in a destructor.
 */
#include "common/TempFolder.h"

#include "common/FileBytes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace {

// Removes an entry through descriptors, so that depth is no limit. A folder is made accessible
// first; a link is removed as a link, so that nothing outside the folder is changed.
void RemoveAt(int parentFd, const char* name)
{
    struct stat entry { };
    if (fstatat(parentFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(entry.st_mode)) {
        unlinkat(parentFd, name, 0);
        return;
    }
    // Without read, write and search rights a folder can't be listed or emptied. The type check
    // above has to come first, because this call would follow a link and change its target's mode.
    fchmodat(parentFd, name, 0700, 0);
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // From here on the stream owns the descriptor and closedir closes it; only when fdopendir
    // fails must it be closed by hand.
    DIR* directory = fdopendir(fd);
    if (!directory) {
        close(fd);
        return;
    }
    while (const dirent* child = readdir(directory)) {
        const std::string childName = child->d_name;
        if (childName != "." && childName != "..")
            RemoveAt(dirfd(directory), childName.c_str());
    }
    closedir(directory);
    unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

CTempFolder::CTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() /
                           (std::string("vemorin-") + program_invocation_short_name + "-XXXXXX"))
                              .string();
    char resolved[PATH_MAX];
    // mkdtemp overwrites the six X in place, so afterwards the pattern is the path of the new
    // folder.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder for " + pattern + ": " + std::to_string(errno));
    root_ = realpath(pattern.c_str(), resolved) ? resolved : pattern;
}

CTempFolder::~CTempFolder()
{
    RemoveAt(AT_FDCWD, root_.c_str());
}

std::string CTempFolder::Write(const std::string& relative, std::string_view bytes) const
{
    const std::string path = Path(relative);
    std::error_code ignored;
    // An error here is dropped, whereas MakeDirectory uses the overload that throws.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    WriteBytes(path, bytes);
    return path;
}

std::string CTempFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    return Write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string CTempFolder::MakeDirectory(const std::string& relative) const
{
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    return path;
}
