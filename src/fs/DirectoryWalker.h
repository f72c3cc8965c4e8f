#pragma once
// Enumerates a directory, optionally with all its subdirectories, calling back once per
// entry. A walk enters every directory at most once, so link loops, links to ancestors and
// directories reachable by two names end without a second visit. A symbolic link to a
// directory is followed only when its target lies inside the folder being walked; one that
// leads out is reported as an entry and not entered. A directory's own entries are all
// reported before any of its subdirectories is entered; entries come sorted by name without
// regard to case (the program's case rule), names equal that way by their bytes.

#include <string>
#include <vector>

class CCancelFlag;

// A directory was lost from the walk because it, or one in it, was moved or removed meanwhile.
inline constexpr int kWalkErrorMoved = -1;

// The reason of DirectoryEntry::error, for a message.
std::string DescribeWalkError(int error);

// One name found in a directory, with what readdir told about it (and, where readdir could
// not tell, lstat).
struct DirectoryEntry {
    std::string name; // the bytes the file system holds, never re-encoded
    bool isDirectory = false; // a directory, or a symbolic link that leads to one
    bool isLink = false; // a symbolic link, dangling ones included
    // A link to a directory outside the folder being walked (or to one that could not be
    // opened or placed): the walk does not enter it, and the entry stands for the link itself.
    bool leadsOutside = false;
    // Non-zero on the one report of a directory that could not be listed, or not to its end:
    // an errno value, or kWalkErrorMoved. The entry then stands for that directory; for the
    // walked directory itself directoryPath is empty and name is the directory as given.
    int error = 0;
    unsigned char type = 0; // DT_* of the entry itself; DT_UNKNOWN when even lstat failed
};

// directoryPath is the directory in which the entry was found, ending with "/": the walked
// directory as it was given, followed by the entry's place below it (for a directory reached
// through a link, the place of the link's target). The entry's full path is directoryPath
// followed by entry.name. Non-zero goes on, 0 stops the whole walk.
using DirectoryEntryCallback = int (*)(const std::string& directoryPath, const DirectoryEntry& entry, void* context);

// Walks directory ("/" is appended when missing). Each pattern is applied in order to the
// entries of every directory with MatchWildcard; subdirectories are entered whether or not
// their names match. The cancel flag (may be null) is tested at the start of each
// directory, after each callback that asked to go on, after each subdirectory walk and
// after each non-directory entry of the subdirectory pass.
// Returns false, calling nothing, without a callback, a directory or a pattern; otherwise
// true, also when the walk was cut short by the callback or the flag (stopped is then set).
// A flag already set when the walk starts returns at once with stopped false.
// A directory that cannot be opened or read (no permission, an I/O error) is reported once,
// with DirectoryEntry::error, and the walk goes on with its siblings. Directories are opened
// relative to their parents, so depth and paths beyond PATH_MAX are no limit. Visited
// directories are told apart by device and inode: names would miss hard-to-see aliases (bind
// mounts, link chains), and letter case carries meaning on this file system.
// followLinks: links to directories inside the folder are entered; without it no link is.
bool WalkDirectory(const std::string& directory, const std::vector<std::string>& patterns, bool includeSubdirectories,
                   const CCancelFlag* cancel, DirectoryEntryCallback callback, void* context, bool& stopped,
                   bool followLinks = true);
