/*
 * Builds the files that add the program to several file managers, and writes or removes them.
 * IntegrationFiles only computes paths, contents and modes; the write and remove functions take
 * that list and check the marker in each existing file before touching it. The paths depend on the
 * executable's name and the verb, so removal finds the files only when given the same values as
 * the writing. Each content embeds the program's path in the quoting its reader expects.
 */
#include "app/IntegrationFiles.h"

#include "app/ProgramIcon.h"
#include "fs/PathUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

bool CarriesMarker(const std::string& path, bool& exists)
{
    std::string content;
    exists = ReadFileContent(path, content);
    return exists && content.find(kIntegrationMarker) != std::string::npos;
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

int WriteIntegrationFiles(const std::vector<IntegrationFile>& files)
{
    int written = 1;
    // One failure does not stop the rest: the remaining files are still written, and the result is
    // 0.
    for (const IntegrationFile& file : files) {
        bool exists = false;
        // The call has to come first in the condition, as it sets exists. No marker in a file that
        // was read means it is someone else's.
        if (!CarriesMarker(file.path, exists) && exists) {
            written = 0; // the user's own file of that name
            continue;
        }
        if (!ReplaceFileContent(file.path, file.content, file.mode))
            written = 0;
    }
    return written;
}

int RemoveIntegrationFiles(const std::vector<IntegrationFile>& files)
{
    int removed = 1;
    for (const IntegrationFile& file : files) {
        bool exists = false;
        // A file without the marker is left in place and does not count as a failure. ENOENT is
        // accepted because the file may vanish between the read and the unlink, which is the
        // wanted outcome anyway.
        if (CarriesMarker(file.path, exists) && unlink(file.path.c_str()) != 0 && errno != ENOENT)
            removed = 0;
    }
    return removed;
}

bool ReadFileContent(const std::string& path, std::string& content)
{
    content.clear();
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    char buffer[8192];
    ssize_t got = 0;
    // An interrupted read is repeated; the loop ends at the end of the file (0) or on another
    // error (negative). After an error, content may hold the part read so far, so callers must go
    // by the result.
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            content.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return got == 0;
}

int ReplaceFileContent(const std::string& path, const std::string& content, unsigned mode)
{
    if (!CreateFileDirectory(path))
        return 0;
    // The temporary file lies beside the target because rename works only within one file system.
    // There it replaces the target in one step, so a reader sees either the old content or the
    // new.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return 0;
    // mkstemp creates the file for its owner only; fchmod then sets the exact bits, which the
    // umask does not reduce.
    bool ok = fchmod(descriptor, static_cast<mode_t>(mode)) == 0;
    for (std::size_t done = 0; ok && done < content.size();) {
        // write may take fewer bytes than offered, so done moves on by what was taken and the next
        // round sends the rest.
        const ssize_t wrote = write(descriptor, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        if (ok)
            done += static_cast<std::size_t>(wrote);
    }
    // The data is flushed before the rename, so that a crash should not leave the new name on
    // incomplete content. The calls stand before "&& ok" so that the descriptor is closed after an
    // earlier failure too.
    ok = fsync(descriptor) == 0 && ok;
    ok = close(descriptor) == 0 && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0)
        return 1;
    // Reached when a step failed: the target is untouched, and the temporary file must not stay
    // behind.
    unlink(temporary.c_str());
    return 0;
}
