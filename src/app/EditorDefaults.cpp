/*
 * Chooses the program that opens a file when the configured editor is empty or the built-in
 * default and cannot be run. The text side goes from list files to entry ids, then to an entry's
 * Exec line and a program path; the hexadecimal side tries fixed names on the search path. An
 * empty string or an empty program means "not found", and callers move on to the next choice.
 * Nothing is cached: a call reads the environment and the files afresh. ResolveEditorPath, used
 * here, itself calls FindOnSearchPath.
 */
#include "app/EditorDefaults.h"

#include "app/EditorLauncher.h"
#include "app/IntegrationFiles.h"
#include "settings/AppOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Folders usually pass the X_OK test as well, hence the check for a regular file. stat follows
// links, so a link to a program counts as one.
bool IsExecutableFile(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Empty parts are dropped: "a;b;" gives "a" and "b". Callers rely on this when they look at the
// first character of a part without testing its length.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

std::string Environment(const char* name, const std::string& fallback)
{
    // A variable that is set but empty counts as unset, so the fallback applies to both.
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string Home()
{
    return Environment("HOME", "");
}

// The folders of the XDG search paths, the user's own first.
std::vector<std::string> ConfigFolders()
{
    std::vector<std::string> folders{Environment("XDG_CONFIG_HOME", Home() + "/.config")};
    for (const std::string& folder : Split(Environment("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
        folders.push_back(folder);
    return folders;
}

std::vector<std::string> ApplicationFolders()
{
    // The order matters: the first match wins in EntryPath, and the user's folder has to come
    // before the system's.
    std::vector<std::string> folders{Environment("XDG_DATA_HOME", Home() + "/.local/share") + "/applications"};
    for (const std::string& folder : Split(Environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        folders.push_back(folder + "/applications");
    return folders;
}

// The value of key in [section] of a desktop-entry-like file; empty when absent.
std::string IniValue(const std::string& path, const std::string& section, const std::string& key)
{
    std::string content;
    if (!ReadFileContent(path, content))
        return std::string();
    std::istringstream lines(content);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') {
            // Entry files can hold several sections with the same keys. An Exec line under
            // "[Desktop Action ...]" must not be taken for the one under "[Desktop Entry]", so
            // each header switches the flag again.
            inSection = line == "[" + section + "]";
            continue;
        }
        // The "=" is part of the comparison, so "Name" does not match "Name[de]=". For "Exec" the
        // first 5 characters are compared, and "Exec=gedit %U" yields "gedit %U". The first match
        // in the section is returned.
        if (inSection && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

// The applications a list file names for text/plain, in its order.
std::vector<std::string> ListedApplications()
{
    std::vector<std::string> listed;
    const auto add = [&listed](const std::string& path, const char* section) {
        for (const std::string& id : Split(IniValue(path, section, "text/plain"), ';'))
            listed.push_back(id);
    };
    // The lists are gathered from the most specific to the most general, and DesktopTextEditor
    // takes the first usable id. An id may appear more than once; that costs only a repeated test.
    const std::string desktops = Environment("XDG_CURRENT_DESKTOP", "");
    for (const std::string& folder : ConfigFolders()) {
        for (const std::string& desktop : Split(desktops, ':'))
            add(folder + "/" + desktop + "-mimeapps.list", "Default Applications");
        add(folder + "/mimeapps.list", "Default Applications");
    }
    for (const std::string& folder : ApplicationFolders())
        add(folder + "/mimeapps.list", "Default Applications");
    for (const std::string& folder : ApplicationFolders())
        add(folder + "/defaults.list", "Default Applications");
    for (const std::string& folder : ApplicationFolders())
        add(folder + "/mimeinfo.cache", "MIME Cache");
    return listed;
}

// An entry in an earlier folder hides one of the same name in a later folder. Empty when no folder
// has the id.
std::string EntryPath(const std::string& id)
{
    for (const std::string& folder : ApplicationFolders()) {
        struct stat info { };
        if (stat((folder + "/" + id).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return folder + "/" + id;
    }
    return std::string();
}

// The program of an Exec line of the form "program [%f|%F|%u|%U]"; empty for anything else
// (more arguments, quoting, a wrapper), which an editor setting cannot carry.
std::string PlainProgram(const std::string& exec)
{
    // "gedit %U" gives two words and passes; "env A=1 gedit %U" gives four and is refused, since
    // dropping the extra words would start something else.
    const std::vector<std::string> words = Split(exec, ' ');
    if (words.empty() || words.size() > 2)
        return std::string();
    if (words.size() == 2 && words[1] != "%f" && words[1] != "%F" && words[1] != "%u" && words[1] != "%U")
        return std::string();
    const std::string& program = words[0];
    if (program.find_first_of("\"'\\$`") != std::string::npos)
        return std::string();
    // An absolute path is tested where it is. Anything else goes to the search path, which refuses
    // names with a slash, so a relative path ends up empty.
    if (program[0] == '/')
        return IsExecutableFile(program) ? program : std::string();
    return FindOnSearchPath(program);
}

bool NeedsMachineDefault(const std::string& setting, const char* builtIn)
{
    // A program the user chose is never replaced, even when it is missing: the failure must name
    // that choice.
    if (!setting.empty() && setting != builtIn)
        return false;
    return !IsExecutableFile(ResolveEditorPath(setting.empty() ? builtIn : setting));
}

} // namespace

std::string FindOnSearchPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return std::string();
    for (const std::string& folder : Split(Environment("PATH", "/usr/bin:/bin"), ':')) {
        const std::string candidate = folder + "/" + name;
        // Relative folders in PATH are skipped, because what they hold depends on the current
        // directory.
        if (folder[0] == '/' && IsExecutableFile(candidate))
            return candidate;
    }
    return std::string();
}

std::string FindTerminalEmulator()
{
    const std::string chosen = Environment("TERMINAL", "");
    // A TERMINAL that names nothing executable is not final: the search goes on with
    // x-terminal-emulator.
    if (!chosen.empty()) {
        const std::string found = chosen[0] == '/' ? (IsExecutableFile(chosen) ? chosen : "")
                                                   : FindOnSearchPath(chosen);
        if (!found.empty())
            return found;
    }
    return FindOnSearchPath("x-terminal-emulator");
}

EditorCommand DesktopTextEditor()
{
    // An id is passed over when it has no entry file, no plain program, or needs a terminal that
    // is not there.
    for (const std::string& id : ListedApplications()) {
        const std::string entry = EntryPath(id);
        if (entry.empty())
            continue;
        const std::string program = PlainProgram(IniValue(entry, "Desktop Entry", "Exec"));
        if (program.empty())
            continue;
        // A terminal program started without one quits at once, and the user sees nothing.
        if (IniValue(entry, "Desktop Entry", "Terminal") != "true")
            return {program, {}};
        const std::string terminal = FindTerminalEmulator();
        // The file is appended later, after these arguments, which gives "terminal -e program
        // file".
        if (!terminal.empty())
            return {terminal, {"-e", program}};
    }
    // The program is empty when xdg-open is missing too, so callers must test it.
    return {FindOnSearchPath("xdg-open"), {}};
}

std::string FindHexEditor()
{
    for (const char* name : kHexEditorCandidates) {
        const std::string found = FindOnSearchPath(name);
        if (!found.empty())
            return found;
    }
    return std::string();
}

EditorCommand TextEditorCommand(const std::string& setting)
{
    if (NeedsMachineDefault(setting, kDefaultTextEditor)) {
        // When the desktop offers nothing, control falls through to the setting, so that the error
        // box can name the configured program.
        EditorCommand desktop = DesktopTextEditor();
        if (!desktop.program.empty())
            return desktop;
    }
    return {ResolveEditorPath(setting), {}};
}

EditorCommand HexEditorCommand(const std::string& setting)
{
    if (NeedsMachineDefault(setting, kDefaultHexEditor)) {
        const std::string found = FindHexEditor();
        if (!found.empty())
            return {found, {}};
    }
    return {ResolveEditorPath(setting), {}};
}

std::string MissingHexEditorAdvice()
{
    // EditorNotFoundQuestion puts this on a line of its own between two other sentences, so it has
    // to read as complete text.
    return "No hexadecimal editor is installed. Install one of ghex, okteta or bless (for example with "
           "\"sudo apt install ghex\"), or choose another editor.";
}
