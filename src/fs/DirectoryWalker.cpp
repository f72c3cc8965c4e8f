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
#include <optional>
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
    // The directory as given, with its "/": every reported path starts with it, so that the
    // names cut from the reported paths are the names below the folder being walked.
    std::string top;
    // Where the kernel has the top (empty when it cannot tell), and the top itself open.
    std::string realTop;
    int topFd = -1;
};

// One entry of a listing, and whether the subdirectory pass enters it and under which path.
struct Listed {
    DirectoryEntry entry;
    bool enter = false;
    // For a link that leads into the folder: where its target lies below the top.
    std::optional<std::string> insideTarget;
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

// The kernel's own path of an open directory: every link resolved, whatever the depth of the
// links on the way. Empty when it has none to give (a removed directory, one beyond PATH_MAX).
std::string RealPathOf(int fd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer) || buffer[0] != '/') return {};
    return std::string(buffer, static_cast<size_t>(length));
}

bool SameDirectory(int fd, int atFd, const std::string& relative)
{
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 &&
           fstatat(atFd, relative.empty() ? "." : relative.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A link is entered only when its target lies inside the folder being walked: a walk of a
// folder that holds a link to "/" (every Wine prefix does) would otherwise walk the whole
// system, into /proc and /dev. The place below the top is checked against the top's own
// descriptor, so a path that the kernel marks as removed, or that was swapped meanwhile,
// never counts as inside. A link whose target cannot be opened counts as leading out.
void PlaceDirectoryLink(const WalkState& state, int directoryFd, Listed& listed)
{
    const int fd = openat(directoryFd, listed.entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string below;
    if (fd >= 0 && state.topFd >= 0 && !state.realTop.empty() &&
        LocateInside(state.realTop, RealPathOf(fd), below) && SameDirectory(fd, state.topFd, below)) {
        listed.insideTarget = std::move(below);
        listed.enter = true;
    } else {
        listed.entry.leadsOutside = true;
    }
    if (fd >= 0) close(fd);
}

Listed DescribeEntry(const WalkState& state, int directoryFd, const dirent& found)
{
    Listed listed;
    DirectoryEntry& entry = listed.entry;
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
    listed.enter = entry.isDirectory && !entry.isLink;
    if (entry.isDirectory && entry.isLink && state.followLinks) PlaceDirectoryLink(state, directoryFd, listed);
    return listed;
}

// Listings come sorted by name without regard to case, ties by their bytes: the order the
// file system keeps (a hash, on most) changes from one copy of a tree to the next.
bool ListedBefore(const Listed& a, const Listed& b)
{
    const int order = text::CompareNoCase(a.entry.name, b.entry.name);
    return order != 0 ? order < 0 : a.entry.name < b.entry.name;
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
bool ReadUnvisitedDirectory(WalkState& state, const std::string& path, std::vector<Listed>& entries)
{
    DIR* directory = OpenUnvisited(path, state.visited);
    if (!directory) return false;
    while (const dirent* found = readdir(directory)) {
        if (!IsDotOrDotDot(found->d_name)) entries.push_back(DescribeEntry(state, dirfd(directory), *found));
    }
    closedir(directory);
    std::sort(entries.begin(), entries.end(), ListedBefore);
    return true;
}

bool ReportEntries(WalkState& state, const std::string& path, const std::vector<Listed>& entries)
{
    for (const std::string& pattern : state.patterns) {
        for (const Listed& listed : entries) {
            if (!MatchWildcard(pattern, listed.entry.name)) continue;
            if (state.callback(path, listed.entry, state.context) == 0 || IsCancelled(state)) {
                state.stopped = true;
                return false;
            }
        }
    }
    return true;
}

void WalkLevel(WalkState& state, std::string path);

// A link into the folder is walked under the path its target has below the top, so that its
// entries carry the names they have in the folder.
void WalkSubdirectories(WalkState& state, const std::string& path, const std::vector<Listed>& entries)
{
    for (const Listed& listed : entries) {
        if (listed.enter) {
            WalkLevel(state, listed.insideTarget ? state.top + *listed.insideTarget : path + listed.entry.name);
            if (state.stopped) return;
        }
        if (IsCancelled(state)) {
            state.stopped = true;
            return;
        }
    }
}

void WalkLevel(WalkState& state, std::string path)
{
    state.stopped = false;
    if (IsCancelled(state)) return;
    if (path.back() != '/') path += '/';
    std::vector<Listed> entries;
    if (path.size() >= PATH_MAX || !ReadUnvisitedDirectory(state, path, entries)) return;
    if (!ReportEntries(state, path, entries) || !state.includeSubdirectories) return;
    WalkSubdirectories(state, path, entries);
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
                    stopped, {}, directory, {}, -1};
    if (state.top.back() != '/') state.top += '/';
    state.topFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.topFd >= 0) state.realTop = RealPathOf(state.topFd);
    WalkLevel(state, state.top);
    if (state.topFd >= 0) close(state.topFd);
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
