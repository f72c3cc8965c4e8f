/*
 * Builds, splits and compares POSIX paths as plain text, and goes to the system only to find the
 * executable, read the current directory, test for a directory or create one. ResolvePath takes
 * its default base from GetModuleDirectory, makes a relative base absolute and lets
 * NormalizeAbsolute rebuild the text from the pieces of SplitComponents. MakeRelativePath goes the
 * opposite way, from two paths to the steps between them. Creation runs from CreateFileDirectory
 * through CreateDirectoryTree to the recursive CreateTree. Failure shows as 0 or an empty string,
 * and no state is kept between calls.
 */
#include "fs/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The pieces are views into `path`, so its text must outlive them; MakeRelativePath also relies on
// this to turn a piece back into an offset. Empty pieces are dropped: "/a//b/" gives "a" and "b".
std::vector<std::string_view> SplitComponents(std::string_view path)
{
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Lexical: ".." after a symbolic link goes to the link's parent, not to the target's, and
// nothing is looked up on disk.
std::string NormalizeAbsolute(std::string_view path)
{
    std::vector<std::string_view> kept;
    for (std::string_view component : SplitComponents(path)) {
        if (component == ".")
            continue;
        // A ".." with nothing left to remove is dropped, so the result cannot climb above the
        // root: "/../a" gives "/a".
        if (component != "..")
            kept.push_back(component);
        else if (!kept.empty())
            kept.pop_back();
    }
    std::string result;
    for (std::string_view component : kept) {
        result += '/';
        result += component;
    }
    // The empty test comes first, which keeps back() off an empty path. "/a/.." leaves no
    // component and becomes "/", while "/a/b/" keeps its final "/".
    if (result.empty() || path.back() == '/')
        result += '/';
    return result;
}

std::string CurrentDirectory()
{
    char buffer[kPathBufferSize];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string AbsoluteBase(std::string base)
{
    if (IsAbsolutePath(base))
        return base;
    std::string cwd = CurrentDirectory();
    return cwd.empty() ? std::string() : cwd + '/' + base;
}

// Tries the directory itself first and climbs only on ENOENT. With just "/a" present, "/a/b/c"
// fails, the call for "/a/b" creates that one, and the second mkdir then succeeds. The climb ends
// where RemoveLastPathComponent has nothing left to cut.
int CreateTree(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0777) == 0)
        return 1;
    // An existing file of that name is no directory: report it instead of success.
    if (errno == EEXIST)
        return IsDirectory(dir);
    if (errno != ENOENT)
        return 0;
    std::string parent = dir;
    if (!RemoveLastPathComponent(parent) || !CreateTree(parent))
        return 0;
    // The result is ignored because another process may have created the directory in between;
    // what counts is that it is there now.
    mkdir(dir.c_str(), 0777);
    return IsDirectory(dir);
}

} // namespace

std::string GetModulePath()
{
    char buffer[kPathBufferSize];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A link that fills the whole buffer may have been cut.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string GetModuleDirectory()
{
    std::string directory;
    ExtractDirectory(GetModulePath(), directory);
    return directory;
}

int ExtractDirectory(std::string_view path, std::string& out, std::size_t size)
{
    std::size_t slash = path.rfind('/');
    // The directory part takes slash + 1 bytes and the terminator one more: for "/usr/bin/x" slash
    // is 8, so `size` must be at least 10.
    if (slash == std::string_view::npos || slash + 2 > size) {
        out.clear();
        return 0;
    }
    out = std::string(path.substr(0, slash + 1));
    return 1;
}

std::string_view GetFileExtension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return path.substr(path.size());
    return path.substr(dot + 1);
}

int IsDirectory(std::string_view path)
{
    // stat follows links, so a link to a directory counts as one. The copy supplies the terminator
    // that a view may lack.
    struct stat info { };
    return !path.empty() && stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int ResolvePath(std::string_view base, std::string_view path, std::string& out)
{
    std::string baseDir = base.empty() ? GetModuleDirectory() : std::string(base);
    std::string result;
    if (path.empty() || path == "./") {
        result = baseDir;
    } else if (IsAbsolutePath(path)) {
        result = NormalizeAbsolute(path);
    } else {
        std::string absolute = AbsoluteBase(baseDir);
        // A doubled "/" at the joint does no harm, since normalising drops it: "/app/" with
        // "../db" becomes "/app//../db" and then "/db".
        if (!absolute.empty())
            result = NormalizeAbsolute(absolute + '/' + std::string(path));
    }
    // Empty here means that the executable's or the current directory could not be found. A length
    // equal to the buffer size is refused too, which leaves room for a terminator.
    if (result.empty() || result.size() >= kPathBufferSize) {
        out.clear();
        return 0;
    }
    out = std::move(result);
    return 1;
}

int MakeRelativePath(std::string_view base, std::string_view path, std::string& out)
{
    std::string baseCopy(base);
    std::string pathCopy(path);
    if (baseCopy.empty() || pathCopy.empty()) {
        out = pathCopy;
        return 0;
    }
    // The root becomes an empty string here, which every path starts with, so "/a" against "/"
    // still gives "a" below.
    if (baseCopy.back() == '/')
        baseCopy.pop_back();
    std::string_view p = pathCopy;
    if (p.starts_with(baseCopy)) {
        std::string_view rest = p.substr(baseCopy.size());
        std::size_t start = rest.find_first_not_of('/');
        if (start == std::string_view::npos) {
            out = "./";
            return 1;
        }
        // A match that ends inside a name ("/app" against "/app2") is no containment.
        if (start > 0) {
            out = std::string(rest.substr(start));
            return 1;
        }
    }
    if (!IsAbsolutePath(baseCopy) || !IsAbsolutePath(p)) {
        out = pathCopy;
        return 0;
    }
    std::vector<std::string_view> baseParts = SplitComponents(baseCopy);
    std::vector<std::string_view> pathParts = SplitComponents(p);
    std::size_t matched = 0;
    while (matched < baseParts.size() && matched < pathParts.size() && baseParts[matched] == pathParts[matched])
        ++matched;
    std::string result;
    for (std::size_t i = matched; i < baseParts.size(); ++i)
        result += "../";
    // The rest is cut from the original text, so its own separators and final "/" survive.
    // "/app2/x" against "/app" shares no component and gives "../app2/x".
    if (matched < pathParts.size())
        result += p.substr(static_cast<std::size_t>(pathParts[matched].data() - p.data()));
    out = result.empty() ? std::string("./") : result;
    return 1;
}

std::string BaseDirectoryOf(std::string_view path, bool isDirectory, bool parentForDirectories)
{
    std::string base(path);
    if (isDirectory) {
        if (!parentForDirectories)
            return base;
        // Without this the search below would find the final "/" itself and return the directory
        // instead of its parent.
        if (!base.empty() && base.back() == '/')
            base.pop_back();
    }
    if (base.empty())
        return base;
    const std::size_t slash = base.find_last_of('/');
    if (slash != std::string::npos && slash >= 1)
        base.resize(slash + 1);
    else if (base.front() == '/')
        base = "/";
    return base;
}

std::string NameBelowBase(std::string_view path, std::string_view base)
{
    if (path.size() <= base.size() || !path.starts_with(base))
        return std::string(path);
    std::string_view name = path.substr(base.size());
    if (name.front() == '/')
        name.remove_prefix(1);
    return std::string(name);
}

// `relative` must not be the string that either argument views, because it is cleared before they
// are read.
int LocateInside(std::string_view directory, std::string_view path, std::string& relative)
{
    relative.clear();
    if (directory.size() > 1 && directory.back() == '/')
        directory.remove_suffix(1);
    if (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (directory.empty() || !path.starts_with(directory))
        return 0;
    std::string_view rest = path.substr(directory.size());
    // The root is exempt because its own "/" is the boundary: "/a" leaves "a", whereas "/app2"
    // against "/app" leaves "2" and is refused.
    if (directory != "/" && !rest.empty() && rest.front() != '/')
        return 0;
    // The search gives npos when nothing but "/" is left, and std::min limits the cut to what is
    // there.
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    relative = std::string(rest);
    return 1;
}

int IsRelativePath(std::string_view path)
{
    return !path.empty() && path[0] != '/';
}

int IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path[0] == '/';
}

int RemoveLastPathComponent(std::string& path)
{
    if (path.empty())
        return 0;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return 0;
    // Skips the whole run of separators: in "/a//b" slash is 3 and keep is 1, which leaves "/a".
    // For "/a" only the root precedes the name, so nothing is cut.
    std::size_t keep = path.find_last_not_of('/', slash);
    if (keep == std::string::npos)
        return 0;
    path.erase(keep + 1);
    return 1;
}

int RemoveTrailingSlash(std::string& path)
{
    if (path.empty())
        return 0;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return 1;
}

int CreateDirectoryTree(std::string_view path)
{
    std::string dir(path);
    if (dir.empty())
        return 0;
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return CreateTree(dir);
}

// A bare file name gives 0: its directory part is empty, which both calls below refuse.
int CreateFileDirectory(std::string_view filePath)
{
    std::string dir;
    ExtractDirectory(filePath, dir);
    if (IsDirectory(dir))
        return 1;
    return CreateDirectoryTree(dir);
}
