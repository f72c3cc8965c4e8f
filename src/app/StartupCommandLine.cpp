/*
 * Turns the program's arguments into a decision on what to open, whether to show a window and
 * whether to save the options. ParseCommandLine strips the toolkit's options and sorts the rest
 * into switches, mode words and paths. ApplyArgumentOptions and ChooseStartupMode then read the
 * resulting CommandLine, and both keep to the defaults while hasArguments is 0. The
 * CSingleInstance is used only where paths may have to be exchanged with other processes. Parsing
 * comes first, because a result of 0 means there is a text to print and no mode to choose.
 */
#include "app/StartupCommandLine.h"

#include "fs/PathUtils.h"
#include "settings/AppOptions.h"
#include "support/Text.h"
#include "support/VersionInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace {

// Some of these have no dash and case is ignored, so a file called "help" in the current folder
// has to be given as "./help" to be taken for a path.
constexpr const char* kHelpSwitches[] = {"--help", "/Help", "Help", "-H", "-?", "/H", "/?", "?"};

bool IsHelpSwitch(const std::string& argument)
{
    for (const char* option : kHelpSwitches) {
        if (text::EqualsNoCase(argument, option))
            return true;
    }
    return false;
}

// Qt's options as Qt 6 reads them, with one leading "-" or two: those that take the next
// argument as their value, those that stand alone, and those whose value may follow a "=".
// The X11 ones are read only on that platform, but are no paths on any.
constexpr const char* kToolkitValueOptions[] = {"platform",
                                                "platformpluginpath",
                                                "platformtheme",
                                                "plugin",
                                                "qwindowgeometry",
                                                "qwindowtitle",
                                                "qwindowicon",
                                                "session",
                                                "style",
                                                "stylesheet",
                                                "qmljsdebugger",
                                                "display",
                                                "geometry",
                                                "title",
                                                "icon",
                                                "name",
                                                "visual"};
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "testability", "sync", "nograb", "dograb"};
constexpr const char* kToolkitGluedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

// The option's name without its dashes, or empty for an argument that is no option.
std::string_view OptionName(const std::string& argument)
{
    // A lone "-" is no option. A bare "--" passes this test but leaves an empty name, which
    // callers treat the same way.
    if (argument.size() < 2 || argument[0] != '-')
        return {};
    return std::string_view(argument).substr(argument[1] == '-' ? 2 : 1);
}

// How many arguments a toolkit option at `argument` takes up: 0 for none, 1 or 2.
size_t ToolkitOptionLength(const std::string& argument)
{
    const std::string_view name = OptionName(argument);
    if (name.empty())
        return 0;
    for (const char* option : kToolkitValueOptions)
        if (name == option)
            return 2;
    for (const char* option : kToolkitFlags)
        if (name == option)
            return 1;
    // The prefix includes the "=", so "-style=fusion" takes up one argument, while "-style"
    // matched the first table and takes two. For a name shorter than the prefix, substr just
    // returns what there is.
    for (const char* option : kToolkitGluedOptions)
        if (name.substr(0, std::char_traits<char>::length(option)) == option)
            return 1;
    return 0;
}

std::string FileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Callers put what they like in argv[0]: "vemorin" from the search path, "./vemorin", a link.
// Any of these names the running program, and none of them is a path to analyse.
bool NamesExecutable(const std::string& argument, const std::string& executablePath)
{
    // Without this, an empty argument would equal the empty file name below and pass for the
    // program.
    if (executablePath.empty())
        return false;
    if (text::EqualsNoCase(argument, executablePath) || text::EqualsNoCase(argument, FileName(executablePath)))
        return true;
    struct stat named {
    }, running{};
    // Only an argument with a slash is looked up on disk: a bare word may come from the search
    // path, and stat would wrongly try it in the current folder. Device and inode are compared
    // together because inode numbers are unique only within one device.
    return argument.find('/') != std::string::npos && stat(argument.c_str(), &named) == 0 &&
           stat(executablePath.c_str(), &running) == 0 && named.st_dev == running.st_dev &&
           named.st_ino == running.st_ino;
}

std::string AgainstCurrentFolder(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char folder[kPathBufferSize];
    // When the current folder can't be read, the path stays relative rather than being lost.
    if (!getcwd(folder, sizeof folder))
        return path;
    // In the root folder the buffer holds just "/", so folder[1] is 0 and "a" becomes "/a". In
    // "/home" a separator is added, giving "/home/a".
    return std::string(folder) + (folder[1] ? "/" : "") + path;
}

} // namespace

std::string StartedProgramName(const std::string& argument0, const std::string& executablePath)
{
    std::string name = FileName(NamesExecutable(argument0, executablePath) ? argument0 : executablePath);
    return name.empty() ? std::string("vemorin") : name;
}

std::string CommandLineHelpText(const std::string& programName)
{
    const std::string& n = programName;
    return n + " FilePath... : opens the specified files and folders in Vemorin\n" + n +
           " shell FilePath : the same from the file manager; the files of one selection open in one window\n" + n +
           " --help : shows this text\n" + n + " --version : shows the version\n" +
           "Qt's own options (-platform NAME, -style NAME, -reverse and the others) are taken before the paths\n";
}

std::string CommandLineVersionText(const std::string& programName)
{
    CVersionInfo info;
    std::string version;
    // The version comes from the running module, whatever name the program was started by.
    if (!info.Load(GetModulePath()) || !info.QueryString("ProductVersion", version))
        version = "(unknown version)";
    return programName + " " + version + "\n";
}

std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& arguments)
{
    std::vector<std::string> kept;
    for (size_t i = 0; i < arguments.size();) {
        // Index 0 is exempt, so a program name that looks like an option survives. For "vemorin
        // -style fusion a.exe", index 0 is kept, index 1 has length 2 and skips to 3, and "a.exe"
        // is kept.
        const size_t length = i == 0 ? 0 : ToolkitOptionLength(arguments[i]);
        if (length == 0)
            kept.push_back(arguments[i++]);
        else
            i += length; // a value option at the very end has no value to take
    }
    return kept;
}

int ParseCommandLine(const std::vector<std::string>& given, const std::string& executablePath, CommandLine& out)
{
    out = CommandLine{};
    const std::vector<std::string> arguments = WithoutToolkitOptions(given);
    // The size is taken after stripping, so "vemorin -style fusion" counts as a plain run:
    // hasArguments stays 0 and the options are saved at its end.
    if (arguments.size() <= 1)
        return 1;
    out.hasArguments = 1;
    bool hasPath = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i == 0 && NamesExecutable(argument, executablePath))
            continue;
        if (IsHelpSwitch(argument)) {
            // Clearing the result drops paths and mode words already read. Since version stays 0,
            // the caller can tell this from "--version"; whichever of the two comes first wins.
            out = CommandLine{};
            return 0;
        }
        if (text::EqualsNoCase(argument, "--version")) {
            out = CommandLine{};
            out.version = 1;
            return 0;
        }
        // Mode words count at any position, not just the first, so "a.exe shell" sets the same
        // fields as "shell a.exe".
        if (text::EqualsNoCase(argument, "shellext")) {
            out.shellExt = 1;
        } else if (text::EqualsNoCase(argument, "shell")) {
            out.shell = 1;
        } else {
            out.path = argument;
            out.paths.push_back(argument);
            hasPath = true;
        }
    }
    // The desktop entry's command holds the file-manager word; a launcher that starts the
    // entry without a file must get a plain run, options saved at its end included.
    if (out.shell && !out.shellExt && !hasPath)
        out.hasArguments = 0;
    return 1;
}

int ParseCommandLine(int argc, const char* const* argv, const std::string& executablePath, CommandLine& out)
{
    std::vector<std::string> arguments;
    // Stops at argc or at a null entry, whichever comes first; a null argv gives an empty list,
    // which parses as a plain run.
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        arguments.emplace_back(argv[i]);
    return ParseCommandLine(arguments, executablePath, out);
}

void ApplyArgumentOptions(const CommandLine& commandLine, AppOptions& options)
{
    if (!commandLine.hasArguments)
        return;
    options.IncludeSubDirectories = 1;
    options.EnableFolderExclusionFilters = 0;
    options.IncludePeResources = 1;
}

StartupRequest PathRequest(const std::string& path)
{
    StartupRequest request;
    // A path that does not exist also becomes a File request; nothing is refused here.
    request.kind = IsDirectory(path) ? StartupRequest::Directory : StartupRequest::File;
    request.path = path;
    return request;
}

StartupDecision ChooseStartupMode(const CommandLine& commandLine, CSingleInstance& instance)
{
    StartupDecision decision;
    if (!commandLine.hasArguments)
        return decision;
    // Set before the modes branch, so no run with arguments writes the options file, whichever way
    // it returns.
    decision.saveOptions = false;
    // Tested before "shell", so it wins when both words are given. Paths on the command line are
    // then ignored, and the list may come back empty.
    if (commandLine.shellExt) {
        decision.request.kind = StartupRequest::PathList;
        decision.request.paths = instance.CollectShellExtPaths(static_cast<uint32_t>(getpid()));
        return decision;
    }
    // The selection is already complete, so this branch returns without touching the instance, its
    // lock or its socket.
    if (commandLine.shell && commandLine.paths.size() > 1) {
        decision.request.kind = StartupRequest::PathList;
        for (const std::string& path : commandLine.paths)
            decision.request.paths.push_back(AgainstCurrentFolder(path));
        return decision;
    }
    if (commandLine.shell) {
        const std::string path = AgainstCurrentFolder(commandLine.path);
        CSingleInstance::Collection collection = instance.CollectShellPaths(path);
        if (collection.role == CSingleInstance::Role::HandedOver) {
            // The request keeps its default, because the collecting process opens the path.
            decision.showWindow = false;
        } else if (collection.role == CSingleInstance::Role::Collector) {
            // The collector makes a list request even when only its own path arrived.
            decision.request.kind = StartupRequest::PathList;
            decision.request.paths = std::move(collection.paths);
        } else if (!path.empty()) {
            // Reached when the path was neither handed over nor collected. An empty argument gives
            // an empty path, which leaves the default request and an empty window start.
            decision.request = PathRequest(path);
        }
        return decision;
    }
    if (commandLine.paths.size() > 1) {
        decision.request.kind = StartupRequest::PathList;
        // These paths stay as typed: this same process opens them, so its current folder still
        // applies.
        decision.request.paths = commandLine.paths;
    } else if (!commandLine.path.empty()) {
        decision.request = PathRequest(commandLine.path);
    }
    return decision;
}
