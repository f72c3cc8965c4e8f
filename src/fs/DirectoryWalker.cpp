#include "fs/DirectoryWalker.h"

#include "fs/CancelFlag.h"
#include "fs/PathUtils.h"
#include "fs/Wildcard.h"
#include "support/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

namespace {

// The kernel gives up after 40 links in one lookup; a longer chain cannot lead anywhere.
constexpr int kMaxLinkHops = 40;

using DirectoryId = std::pair<dev_t, ino_t>;

struct WalkState {
    const std::vector<std::string>& patterns;
    bool includeSubdirectories;
    bool followLinks;
    const CCancelFlag* cancel;
    DirectoryEntryCallback callback;
    void* context;
    bool& stopped;
    std::set<DirectoryId> visited;
};

bool IsCancelled(const WalkState& state)
{
    return state.cancel && state.cancel->IsSet();
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void StripTrailingSlashes(std::string& path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

bool IsDirectoryLink(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRealDirectory(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The kernel reads a relative link target from the directory that holds the link.
std::string AgainstLinkDirectory(const std::string& link, const std::string& target)
{
    const size_t slash = link.rfind('/');
    if (IsAbsolutePath(target) || slash == std::string::npos) return target;
    return link.substr(0, slash + 1) + target;
}

// Once no component is a link, "x/.." names the directory holding x, so it can be cut out.
// It is cut only after a real directory: after anything else the kernel would refuse the
// path, and the shorter one might name something that exists.
std::string CollapseDotComponents(const std::string& path)
{
    const bool absolute = path[0] == '/';
    std::string out = absolute ? "/" : "";
    std::vector<size_t> starts;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." && !starts.empty() && out.compare(starts.back(), 3, "../") != 0 &&
            IsRealDirectory(out.substr(0, out.size() - 1))) {
            out.resize(starts.back());
            starts.pop_back();
            continue;
        }
        if (part == ".." && starts.empty() && absolute) continue;
        starts.push_back(out.size());
        out += part + "/";
    }
    if (out.empty()) return path.back() == '/' ? "./" : ".";
    if (path.back() != '/' && out.size() > 1) out.pop_back();
    return out;
}

// Rewrites the longest prefix that is a link to a directory, and starts over on the new
// path, until no prefix is one. False when a link cannot be read or the chain goes on.
bool ReplaceLinks(std::string& full, bool& replacedAny)
{
    std::string prefix = full;
    StripTrailingSlashes(prefix);
    for (int hops = 0;;) {
        if (IsDirectoryLink(prefix)) {
            std::string target;
            if (++hops > kMaxLinkHops || !ReadLinkTarget(prefix, target)) return false;
            full = AgainstLinkDirectory(prefix, target) + full.substr(prefix.size());
            prefix = full;
            StripTrailingSlashes(prefix);
            replacedAny = true;
        } else if (!RemoveLastPathComponent(prefix)) {
            return true;
        }
    }
}

DirectoryEntry DescribeEntry(int directoryFd, const dirent& found)
{
    DirectoryEntry entry;
    entry.name = found.d_name;
    entry.type = found.d_type;
    struct stat info {};
    // Some file systems leave d_type unknown; lstat tells what readdir did not.
    if (entry.type == DT_UNKNOWN &&
        fstatat(directoryFd, found.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.type = static_cast<unsigned char>(IFTODT(info.st_mode));
    }
    entry.isLink = entry.type == DT_LNK;
    // A dangling link, or one in a loop, fails here and stays a plain entry.
    entry.isDirectory = entry.type == DT_DIR ||
                        (entry.isLink && fstatat(directoryFd, found.d_name, &info, 0) == 0 &&
                         S_ISDIR(info.st_mode));
    return entry;
}

// Listings come sorted by name without regard to case, ties by their bytes: the order the
// file system keeps (a hash, on most) changes from one copy of a tree to the next.
bool EntryBefore(const DirectoryEntry& a, const DirectoryEntry& b)
{
    const int order = text::CompareNoCase(a.name, b.name);
    return order != 0 ? order < 0 : a.name < b.name;
}

// Opens path unless the directory behind it (whatever name led here) was entered before.
DIR* OpenUnvisited(const std::string& path, std::set<DirectoryId>& visited)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    DIR* directory = nullptr;
    if (fstat(fd, &info) == 0 && visited.emplace(info.st_dev, info.st_ino).second) {
        directory = fdopendir(fd);
    }
    if (!directory) close(fd);
    return directory;
}

// The whole listing is read before the first callback: only one directory is open at a
// time whatever the depth of the tree, and a slow callback holds no descriptor. A read
// error ends the listing and keeps what came before it.
bool ReadUnvisitedDirectory(const std::string& path, std::set<DirectoryId>& visited,
                            std::vector<DirectoryEntry>& entries)
{
    DIR* directory = OpenUnvisited(path, visited);
    if (!directory) return false;
    while (const dirent* found = readdir(directory)) {
        if (!IsDotOrDotDot(found->d_name)) entries.push_back(DescribeEntry(dirfd(directory), *found));
    }
    closedir(directory);
    std::sort(entries.begin(), entries.end(), EntryBefore);
    return true;
}

bool ReportEntries(WalkState& state, const std::string& path,
                   const std::vector<DirectoryEntry>& entries)
{
    for (const std::string& pattern : state.patterns) {
        for (const DirectoryEntry& entry : entries) {
            if (!MatchWildcard(pattern, entry.name)) continue;
            if (state.callback(path, entry, state.context) == 0 || IsCancelled(state)) {
                state.stopped = true;
                return false;
            }
        }
    }
    return true;
}

void WalkLevel(WalkState& state, std::string path, bool linksResolved);

// A child of a resolved directory can only bring a new link in through its own name, so
// only then is the whole path looked at again.
void EnterSubdirectory(WalkState& state, const std::string& parent, bool parentResolved,
                       const DirectoryEntry& entry)
{
    std::string path = parent + entry.name;
    bool resolved = parentResolved && !entry.isLink;
    std::string target;
    if (state.followLinks && !resolved && ResolveLinkedPath(path, target)) {
        path = std::move(target);
        resolved = true;
    }
    WalkLevel(state, std::move(path), resolved);
}

void WalkSubdirectories(WalkState& state, const std::string& path, bool linksResolved,
                        const std::vector<DirectoryEntry>& entries)
{
    for (const DirectoryEntry& entry : entries) {
        if (entry.isDirectory) {
            EnterSubdirectory(state, path, linksResolved, entry);
            if (state.stopped) return;
        }
        if (IsCancelled(state)) {
            state.stopped = true;
            return;
        }
    }
}

void WalkLevel(WalkState& state, std::string path, bool linksResolved)
{
    state.stopped = false;
    if (IsCancelled(state)) return;
    if (path.back() != '/') path += '/';
    std::vector<DirectoryEntry> entries;
    if (path.size() >= PATH_MAX || !ReadUnvisitedDirectory(path, state.visited, entries)) return;
    if (!ReportEntries(state, path, entries) || !state.includeSubdirectories) return;
    WalkSubdirectories(state, path, linksResolved, entries);
}

}  // namespace

bool WalkDirectory(const std::string& directory, const std::vector<std::string>& patterns,
                   bool includeSubdirectories, const CCancelFlag* cancel,
                   DirectoryEntryCallback callback, void* context, bool& stopped,
                   bool followLinks)
{
    stopped = false;
    if (!callback || directory.empty() || patterns.empty()) return false;
    WalkState state{patterns, includeSubdirectories, followLinks, cancel, callback, context,
                    stopped, {}};
    WalkLevel(state, directory, false);
    return true;
}

bool ResolveLinkedPath(const std::string& path, std::string& resolved)
{
    resolved.clear();
    if (path.empty()) return false;
    std::string full = path;
    bool replacedAny = false;
    if (!ReplaceLinks(full, replacedAny)) {
        resolved = path;
        return false;
    }
    if (replacedAny) full = CollapseDotComponents(full);
    // A path cut to fit would name another file.
    if (full.size() >= PATH_MAX) {
        resolved = path;
        return false;
    }
    resolved = std::move(full);
    return true;
}

bool ReadLinkTarget(const std::string& link, std::string& target)
{
    std::string name = link;
    StripTrailingSlashes(name);  // with a trailing "/" readlink would read the target instead
    char buffer[PATH_MAX];
    const ssize_t length = readlink(name.c_str(), buffer, sizeof buffer);
    // A full buffer may hold a cut target.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer)) return false;
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}
