/*
 * Picks one database path by trying places in a fixed order and returning at the first that fits.
 * Notices gathered on the way travel with the result, so a path can be found and a warning still
 * be present; a caller that accepts no substitute must check that there are no notices.
 */
#include "database/DatabaseLocation.h"

#include "engine/MagicLibrary.h"
#include "fs/InstallLayout.h"
#include "fs/PathUtils.h"

#include <sys/stat.h>

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Takes the location by value to keep the notices collected before the match.
DatabaseLocation Found(std::string path, DatabaseLocation location)
{
    location.found = 1;
    location.path = std::move(path);
    return location;
}

} // namespace

DatabaseLocation LocateDatabase(const std::string& option, const std::string& executableDirectory)
{
    DatabaseLocation location;
    const std::string directory = executableDirectory.empty() ? GetModuleDirectory() : executableDirectory;
    const bool installed = IsInstalledProgram(directory) != 0;
    // Only the exact default is skipped for an installed program; another configured path is still
    // tried, and warned about when missing.
    if (!option.empty() && !(installed && option == kDefaultDatabaseOption)) {
        std::string resolved;
        const bool ok = ResolvePath(directory, option, resolved) != 0;
        if (ok && (IsDirectory(resolved) || IsRegularFile(resolved)))
            return Found(resolved, std::move(location));
        location.notices.push_back({MessageWarning, "Magic database " + (ok ? resolved : option) +
                                                        " not found.\r\nDefault database will be loaded"});
    }
    // Names are appended without a separator, hence the trailing "/": "/opt/p/" gives
    // "/opt/p/magic.mgc". The compiled file wins over the source folder.
    if (!directory.empty()) {
        if (IsRegularFile(directory + "magic.mgc"))
            return Found(directory + "magic.mgc", std::move(location));
        if (IsDirectory(directory + "magic"))
            return Found(directory + "magic", std::move(location));
    }
    // Here found means that a path was chosen; its existence is not tested.
    if (installed)
        return Found(SystemDatabasePath(), std::move(location));
    location.notices.push_back({MessageError, "Magic database not found"});
    return location;
}

std::string SystemDatabasePath()
{
    CMagicLibrary library;
    // The result is copied into a string while the library object still lives.
    const char* path = library.Load() ? library.magic_getpath(nullptr, 0) : nullptr;
    return path && *path ? std::string(path) : std::string(kDebianSystemDatabase);
}

void ShowDatabaseNotices(const DatabaseLocation& location, PromptOwner owner)
{
    for (const DatabaseNotice& notice : location.notices)
        CPrompt::Current().MessageBox(owner, notice.text, nullptr, notice.kind);
}
