#include "cli/UserOptions.h"

#include "fs/PathUtils.h"
#include "settings/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The desktop program's file name, which its options file is named after.
constexpr const char* kWindowProgram = "vemorin";

// Why CIniFile would not load the file: it follows no link and reads regular files of a
// bounded size only.
std::string WhyUnread(const std::string& path)
{
    struct stat info { };
    if (lstat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISLNK(info.st_mode))
        return "a symbolic link, which is not followed";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (static_cast<std::size_t>(info.st_size) > CIniFile::kMaxFileBytes)
        return "larger than " + std::to_string(CIniFile::kMaxFileBytes >> 20) + " MiB";
    return access(path.c_str(), R_OK) != 0 ? std::strerror(errno) : "it could not be read";
}

// Only the report switches are taken: the command line's own options decide everything else.
bool ReadReportSwitches(const std::string& path, bool mustExist, AppOptions& options, std::string& problem)
{
    AppOptions file;
    const CIniFile::LoadResult result = path.empty() ? CIniFile::LoadResult::Missing : file.Read(path);
    if (result == CIniFile::LoadResult::Missing && !mustExist)
        return true; // the window, too, starts from the defaults then
    if (result != CIniFile::LoadResult::Loaded) {
        problem = "cannot read the options file " + path + ": " + WhyUnread(path);
        return false;
    }
    for (std::string_view kind : AppOptions::kReportPeResourceKinds)
        *options.ReportPeResourceSwitch(kind) = *file.ReportPeResourceSwitch(kind);
    return true;
}

} // namespace

std::string WindowOptionsFile()
{
    const std::string folder = GetModuleDirectory();
    return folder.empty() ? std::string() : GetOptionsFilePath(folder + kWindowProgram);
}

UserOptions UserOptionsOf(const CliOptions& cli)
{
    UserOptions user;
    AppOptions options;
    if (!cli.optionsFile.empty() || cli.useOptions) {
        const bool named = !cli.optionsFile.empty();
        if (!ReadReportSwitches(named ? cli.optionsFile : WindowOptionsFile(), named, options, user.problem))
            return user;
    }
    for (const ReportSwitchChange& change : cli.peReport) {
        if (int* report = options.ReportPeResourceSwitch(change.kind)) {
            *report = change.on ? 1 : 0;
            continue;
        }
        for (std::string_view kind : AppOptions::kReportPeResourceKinds) // "all"
            *options.ReportPeResourceSwitch(kind) = change.on ? 1 : 0;
    }
    user.options = options;
    return user;
}
