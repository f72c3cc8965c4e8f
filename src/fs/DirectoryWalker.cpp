#include "fs/DirectoryWalker.h"

#include "fs/PathUtils.h"
#include "fs/Wildcard.h"
#include "support/CancelFlag.h"
#include "support/Descriptor.h"
#include "support/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace {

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
    // For a link that leads into the folder: where its target lies below the top, and which
    // directory it was when it was placed.
    std::optional<std::string> insideTarget;
    DirectoryId targetId{};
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
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

// The kernel's own path of an open directory: every link resolved, whatever the depth of the
// links on the way. Empty when it has none to give (a removed directory, one beyond PATH_MAX).
std::string RealPathOf(int fd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer) || buffer[0] != '/')
        return {};
    return std::string(buffer, static_cast<size_t>(length));
}

std::optional<DirectoryId> IdOf(int fd)
{
    struct stat info { };
    if (fstat(fd, &info) != 0)
        return std::nullopt;
    return DirectoryId{info.st_dev, info.st_ino};
}

bool SameDirectory(int fd, int atFd, const std::string& relative)
{
    struct stat named { };
    const std::optional<DirectoryId> opened = IdOf(fd);
    return opened && fstatat(atFd, relative.empty() ? "." : relative.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           *opened == DirectoryId{named.st_dev, named.st_ino};
}

// A link is entered only when its target lies inside the folder being walked: a walk of a
// folder that holds a link to "/" (every Wine prefix does) would otherwise walk the whole
// system, into /proc and /dev. The place below the top is checked against the top's own
// descriptor, so a path that the kernel marks as removed, or that was swapped meanwhile,
// never counts as inside. A link whose target cannot be opened or placed (one beyond PATH_MAX)
// counts as leading out.
void PlaceDirectoryLink(const WalkState& state, int directoryFd, Listed& listed)
{
    const CDescriptor target(openat(directoryFd, listed.entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<DirectoryId> id = target.Get() >= 0 ? IdOf(target.Get()) : std::nullopt;
    std::string below;
    if (id && state.topFd >= 0 && !state.realTop.empty() &&
        LocateInside(state.realTop, RealPathOf(target.Get()), below) &&
        SameDirectory(target.Get(), state.topFd, below)) {
        listed.insideTarget = std::move(below);
        listed.targetId = *id;
        listed.enter = true;
    } else {
        listed.entry.leadsOutside = true;
    }
}

Listed DescribeEntry(const WalkState& state, int directoryFd, const dirent& found)
{
    Listed listed;
    DirectoryEntry& entry = listed.entry;
    entry.name = found.d_name;
    entry.type = found.d_type;
    struct stat info { };
    // Some file systems leave d_type unknown; lstat tells what readdir did not.
    if (entry.type == DT_UNKNOWN && fstatat(directoryFd, found.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.type = static_cast<unsigned char>(IFTODT(info.st_mode));
    }
    entry.isLink = entry.type == DT_LNK;
    // A dangling link, or one in a loop, fails here and stays a plain entry.
    entry.isDirectory = entry.type == DT_DIR ||
                        (entry.isLink && fstatat(directoryFd, found.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode));
    listed.enter = entry.isDirectory && !entry.isLink;
    if (entry.isDirectory && entry.isLink && state.followLinks)
        PlaceDirectoryLink(state, directoryFd, listed);
    return listed;
}

// Listings come sorted by name without regard to case, ties by their bytes: the order the
// file system keeps (a hash, on most) changes from one copy of a tree to the next.
bool ListedBefore(const Listed& a, const Listed& b)
{
    const int order = text::CompareNoCase(a.entry.name, b.entry.name);
    return order != 0 ? order < 0 : a.entry.name < b.entry.name;
}

// Tells the callback about a directory that could not be walked, or not to its end.
bool ReportProblem(WalkState& state, const std::string& parent, const std::string& name, bool isLink, int error)
{
    DirectoryEntry entry;
    entry.name = name;
    entry.isDirectory = true;
    entry.isLink = isLink;
    entry.type = isLink ? DT_LNK : DT_DIR;
    entry.error = error;
    if (state.callback(parent, entry, state.context) == 0 || IsCancelled(state)) {
        state.stopped = true;
        return false;
    }
    return true;
}

// The whole listing is read before the first callback, so that a slow callback holds no
// listing open. A read error keeps what came before it and is reported.
int ReadListing(WalkState& state, int fd, std::vector<Listed>& entries)
{
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* directory = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!directory) {
        const int error = errno;
        if (copy >= 0)
            close(copy);
        return error;
    }
    errno = 0;
    while (const dirent* found = readdir(directory)) {
        if (!IsDotOrDotDot(found->d_name))
            entries.push_back(DescribeEntry(state, fd, *found));
        errno = 0;
    }
    const int error = errno;
    closedir(directory);
    std::sort(entries.begin(), entries.end(), ListedBefore);
    return error;
}

bool ReportEntries(WalkState& state, const std::string& path, const std::vector<Listed>& entries)
{
    for (const std::string& pattern : state.patterns) {
        for (const Listed& listed : entries) {
            if (!MatchWildcard(pattern, listed.entry.name))
                continue;
            if (state.callback(path, listed.entry, state.context) == 0 || IsCancelled(state)) {
                state.stopped = true;
                return false;
            }
        }
    }
    return true;
}

// Where a walked path's last directory sits: its parent as walked, and its name.
std::pair<std::string, std::string> SplitWalkedPath(std::string path)
{
    StripTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

void WalkLevel(WalkState& state, CDescriptor& fd, const std::string& path, bool reachedByLink);

// Opens a walked directory again after one of its subdirectories was walked: through the
// subdirectory's "..", or else by its place below the top, and only when it is still the
// directory it was. -1 when neither leads back to it.
int Reopen(const WalkState& state, int childFd, const std::string& path, const DirectoryId& id)
{
    if (childFd >= 0) {
        CDescriptor parent(openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent.Get() >= 0 && IdOf(parent.Get()) == id)
            return parent.Release();
    }
    std::string below = path.substr(state.top.size());
    StripTrailingSlashes(below);
    CDescriptor again(
        openat(state.topFd, below.empty() ? "." : below.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (again.Get() >= 0 && IdOf(again.Get()) == id)
        return again.Release();
    return -1;
}

// Opens a subdirectory relative to its parent's descriptor, never through a link that was
// put in its place after the listing, and walks it unless it was entered before. The parent
// is closed meanwhile and opened again afterwards, so that a walk holds two directories open
// whatever the depth of the tree, and paths beyond PATH_MAX are no limit.
bool EnterRealSubdirectory(WalkState& state, CDescriptor& fd, const std::string& path, const Listed& listed)
{
    const std::optional<DirectoryId> parentId = IdOf(fd.Get());
    CDescriptor child(openat(fd.Get(), listed.entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.Get() < 0) {
        const int error = errno;
        return ReportProblem(state, path, listed.entry.name, false, error);
    }
    const std::optional<DirectoryId> id = IdOf(child.Get());
    if (!id || !parentId || !state.visited.insert(*id).second)
        return true;
    fd.Reset();
    WalkLevel(state, child, path + listed.entry.name + "/", false);
    fd.Reset(Reopen(state, child.Get(), path, *parentId));
    if (fd.Get() >= 0 || state.stopped)
        return fd.Get() >= 0;
    const auto [parent, name] = SplitWalkedPath(path);
    ReportProblem(state, parent, name, false, kWalkErrorMoved);
    return false;
}

// A link into the folder is walked under the path its target has below the top, so that its
// entries carry the names they have in the folder. Its parent stays open meanwhile: the
// target's ".." is not the parent.
bool EnterLinkedSubdirectory(WalkState& state, int fd, const Listed& listed)
{
    const std::string path = state.top + *listed.insideTarget + (listed.insideTarget->empty() ? "" : "/");
    const auto [parent, name] = SplitWalkedPath(path);
    CDescriptor target(openat(fd, listed.entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (target.Get() < 0) {
        const int error = errno;
        return ReportProblem(state, parent, name, true, error);
    }
    const std::optional<DirectoryId> id = IdOf(target.Get());
    if (id != listed.targetId)
        return ReportProblem(state, parent, name, true, kWalkErrorMoved);
    if (!state.visited.insert(*id).second)
        return true;
    WalkLevel(state, target, path, true);
    return !state.stopped;
}

void WalkSubdirectories(WalkState& state, CDescriptor& fd, const std::string& path, const std::vector<Listed>& entries)
{
    for (const Listed& listed : entries) {
        if (listed.enter) {
            const bool goOn = listed.insideTarget ? EnterLinkedSubdirectory(state, fd.Get(), listed)
                                                  : EnterRealSubdirectory(state, fd, path, listed);
            if (!goOn || state.stopped)
                return;
        }
        if (IsCancelled(state)) {
            state.stopped = true;
            return;
        }
    }
}

// Walks the directory open at fd, known as path (ending with "/"). fd stays open, or is
// open again, when this returns, unless the walk was stopped.
void WalkLevel(WalkState& state, CDescriptor& fd, const std::string& path, bool reachedByLink)
{
    state.stopped = false;
    if (IsCancelled(state))
        return;
    std::vector<Listed> entries;
    if (const int error = ReadListing(state, fd.Get(), entries)) {
        const auto [parent, name] = SplitWalkedPath(path);
        if (!ReportProblem(state, parent, name, reachedByLink, error))
            return;
    }
    if (!ReportEntries(state, path, entries) || !state.includeSubdirectories)
        return;
    WalkSubdirectories(state, fd, path, entries);
}

} // namespace

bool WalkDirectory(const std::string& directory, const std::vector<std::string>& patterns, bool includeSubdirectories,
                   const CCancelFlag* cancel, DirectoryEntryCallback callback, void* context, bool& stopped,
                   bool followLinks)
{
    stopped = false;
    if (!callback || directory.empty() || patterns.empty())
        return false;
    WalkState state{patterns, includeSubdirectories, followLinks, cancel, callback, context, stopped, {}, directory, {},
                    -1};
    if (state.top.back() != '/')
        state.top += '/';
    if (IsCancelled(state))
        return true;
    // The top is the folder the user named: a link there is followed like any path.
    CDescriptor fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<DirectoryId> id = fd.Get() >= 0 ? IdOf(fd.Get()) : std::nullopt;
    if (!id) {
        const int error = errno;
        ReportProblem(state, "", directory, false, error);
        return true;
    }
    const CDescriptor top(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
    state.topFd = top.Get();
    if (state.topFd >= 0)
        state.realTop = RealPathOf(state.topFd);
    state.visited.insert(*id);
    WalkLevel(state, fd, state.top, false);
    return true;
}

std::string DescribeWalkError(int error)
{
    if (error == kWalkErrorMoved)
        return "a folder in it was moved or removed while it was walked";
    return std::strerror(error);
}
