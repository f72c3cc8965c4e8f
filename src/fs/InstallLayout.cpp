#include "fs/InstallLayout.h"

#include "support/BuildSettings.h"

#include <sys/stat.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0;
}

} // namespace

std::string InstalledLibraryDirectory(const std::string& executableDirectory)
{
    return executableDirectory + VEMORIN_LIBRARY_DIR_FROM_BINDIR "/";
}

int IsInstalledProgram(const std::string& executableDirectory)
{
    // Beside the executable wins, so that a build folder stays a build folder even where an
    // installed copy lies relative to it.
    if (executableDirectory.empty() || Exists(executableDirectory + kMagicLibraryFileName))
        return 0;
    return Exists(InstalledLibraryDirectory(executableDirectory) + kMagicLibraryFileName) ? 1 : 0;
}
