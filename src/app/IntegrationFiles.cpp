#include "app/IntegrationFiles.h"

#include "app/ProgramIcon.h"
#include "fs/PathUtils.h"
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Relative values are ignored, for the variable as well as for HOME. An empty result makes
// IntegrationFiles leave out the files of that folder.
std::string AbsoluteFolder(const char* variable, const char* homeRelative)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + homeRelative;
    return std::string();
}

std::string FileStem(const std::string& executablePath)
{
    std::string name = executablePath.substr(executablePath.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // Only a real extension is cut: "tool.bin" gives "tool", while ".tool" and "tool." stay whole.
    // A path without a slash works too, since npos + 1 is 0.
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size())
        name.resize(dot);
    return name.empty() ? std::string("vemorin") : name;
}

// A desktop entry's string value: "\\" for a backslash, and no line break.
std::string EntryValue(const std::string& text)
{
    std::string value;
    for (char c : text) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else
            value += c;
    }
    return value;
}

// The marker sits in the second line because "#!" must come first. "exec" replaces the shell with
// the program, and the quoted "$@" keeps each selected path one argument, spaces included.
std::string Script(const std::string& executablePath)
{
    return "#!/bin/sh\n# " + std::string(kIntegrationMarker) +
           ": written by the program's Options, removed when the integration is switched off.\n"
           "# The file manager passes the selected items as the arguments.\nexec " +
           ShellQuoted(executablePath) + " shell \"$@\"\n";
}

// The name in "Actions=" must equal the one in the "[Desktop Action ...]" header, or the entry is
// not found. "%F" stands for all selected files in one call.
std::string ServiceMenu(const std::string& executablePath, const std::string& verbName)
{
    return "# " + std::string(kIntegrationMarker) +
           "\n[Desktop Entry]\nType=Service\nServiceTypes=KonqPopupMenu/Plugin\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nMimeType=all/all;\nActions=vemorinShell;\n\n"
           "[Desktop Action vemorinShell]\nName=" +
           EntryValue(verbName) + "\nIcon=vemorin\nExec=" + DesktopExecQuoted(executablePath) + " shell %F\n";
}

// Two layers of quoting: first for the shell-style parsing of the command, then for the value in
// the key file, which doubles the backslashes the first layer may have added.
std::string NemoAction(const std::string& executablePath, const std::string& verbName)
{
    return "# " + std::string(kIntegrationMarker) + "\n[Nemo Action]\nName=" + EntryValue(verbName) +
           "\nComment=Identify the selected files and folders by their content\nExec=" +
           EntryValue(ShellQuoted(executablePath)) +
           " shell %F\nIcon-Name=vemorin\nSelection=notnone\nExtensions=any;\n";
}

std::string MarkedIcon()
{
    // A comment before the root element keeps the file a valid SVG image.
    return "<!-- " + std::string(kIntegrationMarker) + " -->\n" + std::string(kProgramIconSvg);
}

// What is at path as far as the marker goes: a file of the integration's, a file of somebody
// else's (exists), nothing, or something that cannot be read by the rules (problem set).
bool CarriesMarker(const std::string& path, bool& exists, std::string& problem)
{
    std::string content;
    const FileReadResult read = ReadIntegrationFile(path, content, problem);
    exists = read != FileReadResult::Missing;
    return read == FileReadResult::Read && content.find(kIntegrationMarker) != std::string::npos;
}

std::string SizeText(std::size_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// The file a write of path goes to: path itself, or the target of a link there when that is a
// regular file of the user's. Empty, with problem set, when a link leads anywhere else.
std::string WriteTarget(const std::string& path, std::string& problem)
{
    struct stat info { };
    if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return path;
    if (!S_ISLNK(info.st_mode)) {
        problem = "is not a regular file";
        return std::string();
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        problem = errno == ENOENT ? "is a link to a missing file" : "is a link that cannot be followed";
        return std::string();
    }
    const std::string target = resolved;
    std::free(resolved);
    if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "is a link to something that is not a regular file";
        return std::string();
    }
    // Writing the target replaces it by a file of the user's: somebody else's file is theirs.
    if (info.st_uid != geteuid()) {
        problem = "is a link to a file of another user (" + target + ")";
        return std::string();
    }
    return target;
}

} // namespace

UserFolders CurrentUserFolders()
{
    return {AbsoluteFolder("XDG_DATA_HOME", "/.local/share"), AbsoluteFolder("XDG_CONFIG_HOME", "/.config")};
}

// Within single quotes only the quote itself is special to sh. It is written by closing, adding an
// escaped quote and reopening: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string DesktopExecQuoted(const std::string& text)
{
    // Inside the double quotes of an Exec argument, ", `, $ and \ are escaped with a backslash;
    // "%" is doubled so that it is no field code. The value's own escaping comes on top.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    // The second layer doubles the backslashes of the first: a$b is \$ after the loop and \\$ in
    // the file, and a single backslash ends up as four.
    return EntryValue(quoted + "\"");
}

std::vector<IntegrationFile> IntegrationFiles(const std::string& executablePath, const std::string& verbName,
                                              const UserFolders& folders)
{
    std::vector<IntegrationFile> files;
    // The service menu and the action are named after the executable, the scripts after the verb,
    // because file managers show a script under its file name.
    const std::string stem = FileStem(executablePath);
    if (!folders.dataHome.empty()) {
        files.push_back({folders.dataHome + "/nautilus/scripts/" + verbName, Script(executablePath), 0755});
        // Plasma runs a service menu of the user's folder only when it is executable.
        files.push_back(
            {folders.dataHome + "/kio/servicemenus/" + stem + ".desktop", ServiceMenu(executablePath, verbName), 0755});
        files.push_back(
            {folders.dataHome + "/nemo/actions/" + stem + ".nemo_action", NemoAction(executablePath, verbName), 0644});
        // The file name must match the "vemorin" in the Icon and Icon-Name keys above, which look
        // the icon up by name in the theme.
        files.push_back({folders.dataHome + "/icons/hicolor/scalable/apps/vemorin.svg", MarkedIcon(), 0644});
    }
    if (!folders.configHome.empty())
        files.push_back({folders.configHome + "/caja/scripts/" + verbName, Script(executablePath), 0755});
    return files;
}

void AddProblem(IntegrationProblems* problems, const std::string& path, const std::string& why)
{
    if (problems)
        problems->push_back(path + ": " + why);
}

int WriteIntegrationFiles(const std::vector<IntegrationFile>& files, IntegrationProblems* problems)
{
    int written = 1;
    for (const IntegrationFile& file : files) {
        bool exists = false;
        std::string problem;
        if (!CarriesMarker(file.path, exists, problem) && exists) {
            written = 0;
            AddProblem(problems, file.path, problem.empty() ? "is not a file that the program wrote" : problem);
            continue;
        }
        if (!ReplaceFileContent(file.path, file.content, file.mode, problem)) {
            written = 0;
            AddProblem(problems, file.path, problem);
        }
    }
    return written;
}

int RemoveIntegrationFiles(const std::vector<IntegrationFile>& files, IntegrationProblems* problems)
{
    int removed = 1;
    for (const IntegrationFile& file : files) {
        bool exists = false;
        std::string problem;
        // Something unreadable at the name is none of the program's files: it stays.
        if (CarriesMarker(file.path, exists, problem) && unlink(file.path.c_str()) != 0 && errno != ENOENT) {
            removed = 0;
            AddProblem(problems, file.path, std::strerror(errno));
        }
    }
    return removed;
}

FileReadResult ReadIntegrationFile(const std::string& path, std::string& content, std::string& problem)
{
    content.clear();
    problem.clear();
    // Looked at before it is opened, so that no device is ever opened, and again after.
    struct stat info { };
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileReadResult::Missing;
        problem = std::strerror(errno);
        return FileReadResult::Refused;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "is not a regular file";
        return FileReadResult::Refused;
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        const int error = errno;
        problem = std::strerror(error);
        return error == ENOENT ? FileReadResult::Missing : FileReadResult::Refused;
    }
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        problem = "is not a regular file";
        return FileReadResult::Refused;
    }
    bool tooLarge = static_cast<uint64_t>(info.st_size) > kIntegrationFileMaxBytes;
    ssize_t got = 0;
    char buffer[65536];
    while (!tooLarge && ((got = read(descriptor, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))) {
        if (got <= 0)
            continue;
        // A file that grows while it is read is held to the same cap.
        tooLarge = content.size() + static_cast<std::size_t>(got) > kIntegrationFileMaxBytes;
        if (!tooLarge)
            content.append(buffer, static_cast<std::size_t>(got));
    }
    const int readError = got < 0 ? errno : 0;
    close(descriptor);
    if (tooLarge || got != 0) {
        content.clear();
        problem = tooLarge ? "is larger than " + SizeText(kIntegrationFileMaxBytes) : std::strerror(readError);
        return FileReadResult::Refused;
    }
    return FileReadResult::Read;
}

bool ReadFileContent(const std::string& path, std::string& content)
{
    std::string problem;
    return ReadIntegrationFile(path, content, problem) == FileReadResult::Read;
}

int ReplaceFileContent(const std::string& path, const std::string& content, unsigned mode, std::string& problem)
{
    problem.clear();
    if (!CreateFileDirectory(path)) {
        problem = "its folder cannot be made";
        return 0;
    }
    const std::string target = WriteTarget(path, problem);
    if (target.empty())
        return 0;
    // The target is the file itself by now: the link in its place, if any, is kept.
    const auto options = platform::AtomicFileOptions::ExactMode(mode);
    if (const int error = platform::CAtomicFile::Replace(target, content, options)) {
        problem = std::strerror(error);
        return 0;
    }
    return 1;
}

int ReplaceFileContent(const std::string& path, const std::string& content, unsigned mode)
{
    std::string problem;
    return ReplaceFileContent(path, content, mode, problem);
}
