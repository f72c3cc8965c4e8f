#include "database/DatabasePaths.h"

#include "fs/PathUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for the result and its terminator in a 512-character buffer.
constexpr size_t kMaxResultCharacters = 511;

std::string DirectoryOr(const std::string& executableDirectory)
{
    return executableDirectory.empty() ? GetModuleDirectory() : executableDirectory;
}

int Resolve(const std::string& text, bool (*exists)(const std::string&), std::string& out,
            const std::string& executableDirectory)
{
    out.clear();
    if (IsAbsolutePath(text)) {
        out = text.substr(0, kMaxResultCharacters);
        return 1;
    }
    const std::string directory = DirectoryOr(executableDirectory);
    // The boxes show the executable folder's databases relative to it, and the options read a
    // relative path against it: there the text means what it meant when it was shown.
    if (!directory.empty() && !text.empty() && exists(directory + text)) {
        out = (directory + text).substr(0, kMaxResultCharacters);
        return 1;
    }
    // Kept absolute: the database path must name the same folder whatever the current
    // directory is later.
    if (!text.empty() && exists(text)) {
        char cwd[kPathBufferSize];
        if (getcwd(cwd, sizeof cwd))
            out = (std::string(cwd) + "/" + text).substr(0, kMaxResultCharacters);
        else
            out = text.substr(0, kMaxResultCharacters);
        return 1;
    }
    if (directory.empty())
        return 0;
    out = (directory + text).substr(0, kMaxResultCharacters);
    return 1;
}

bool FolderExists(const std::string& path)
{
    return IsDirectory(path) != 0;
}

} // namespace

bool IsReadableFile(const std::string& path)
{
    struct stat info { };
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The stat above keeps FIFOs and devices from being opened; O_NONBLOCK keeps the open from
    // hanging if a FIFO has taken the file's place since.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int ResolveFolderText(const std::string& text, std::string& out, const std::string& executableDirectory)
{
    return Resolve(text, &FolderExists, out, executableDirectory);
}

int ResolveFileText(const std::string& text, std::string& out, const std::string& executableDirectory)
{
    return Resolve(text, &IsReadableFile, out, executableDirectory);
}

std::string ShownDatabasePath(const std::string& path, const std::string& executableDirectory)
{
    std::string shown = path;
    const std::string directory = DirectoryOr(executableDirectory);
    std::string absolute;
    if (!directory.empty() && ResolvePath(directory, path, absolute)) {
        std::string base = directory;
        RemoveTrailingSlash(base);
        // The trailing "/" in directory keeps "/opt/v2/magic" from matching "/opt/v/". The second
        // test catches the folder itself, written without its slash.
        if (absolute.compare(0, directory.size(), directory) == 0 || absolute == base) {
            std::string relative;
            if (MakeRelativePath(directory, absolute, relative))
                shown = relative;
        }
    }
    if (shown.size() > 1 && shown.back() == '/')
        RemoveTrailingSlash(shown);
    return shown;
}
