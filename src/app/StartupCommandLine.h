#pragma once
// The program's command line and its start mode: a help switch ends the run, the words "shell"
// and "shellext" select the file-manager modes (SingleInstance.h), and paths may be given, all
// of which are analysed. Qt's own options are Qt's (QApplication reads them from the same
// command line) and are never taken for paths.
// The desktop entry (resources/vemorin.desktop) and the file managers' actions start the program
// as "vemorin shell <paths>", once with every selected item; a file manager that starts one
// process per item gets them gathered into one window all the same.
//
// How the desktop program uses it:
//     CommandLine commandLine;
//     if (!ParseCommandLine(argc, argv, GetModulePath(), commandLine))
//         -> CommandLineHelpText or, for commandLine.version, CommandLineVersionText on
//            standard output, exit 0 (before any display is opened)
//     options.Load(file); ApplyArgumentOptions(commandLine, options);
//     CSingleInstance instance;
//     StartupDecision decision = ChooseStartupMode(commandLine, instance);
//     if (decision.showWindow) -> main window with decision.request
//     if (decision.saveOptions) SaveOptions(options, file, nullptr);  (app/OptionsSave.h)

#include "app/SingleInstance.h"
#include "app/StartupRequest.h"

#include <string>
#include <vector>

class AppOptions;

struct CommandLine {
    int hasArguments = 0; // more than the program's name, and more than a lone "shell"
    std::string path; // the last argument that is neither a help switch nor a mode word
    std::vector<std::string> paths; // every such argument, in order
    int shell = 0;
    int shellExt = 0;
    int version = 0; // "--version" ended the parse
};

// The name the program was started by, for its answers: the file name of argv[0] when that
// names the running executable (a link of another name included), else the executable's own.
std::string StartedProgramName(const std::string& argument0, const std::string& executablePath);
// The answers to a help switch and to "--version", one line each: "vemorin FilePath : opens
// specified file in Vemorin" and so on, with the name the program was started by.
std::string CommandLineHelpText(const std::string& programName);
std::string CommandLineVersionText(const std::string& programName);

// The arguments without Qt's own options and their values ("-style fusion", "--reverse",
// "-platform offscreen", also those of the X11 platform, such as "-display :0"); the first
// argument, the program's name, always stays.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& arguments);

// 0 when a help switch or "--version" was given (the caller answers and ends), else 1. Qt's
// options are left out first (WithoutToolkitOptions). argv[0] is skipped when it names the
// running executable (executablePath): equal to its full path or file name ignoring case, or
// the same file reached by another path or link; otherwise it counts as an argument.
// Comparisons of switches and words ignore case.
int ParseCommandLine(const std::vector<std::string>& arguments, const std::string& executablePath, CommandLine& out);
int ParseCommandLine(int argc, const char* const* argv, const std::string& executablePath, CommandLine& out);

// Runs with arguments include subdirectories and PE resources and leave out the folder
// exclusion filters. Only for this run: such runs never save the options.
void ApplyArgumentOptions(const CommandLine& commandLine, AppOptions& options);

struct StartupDecision {
    bool showWindow = true; // false: the path was handed to another instance; end quietly
    bool saveOptions = true; // only runs without arguments write the options file
    StartupRequest request;
};

// The start mode, in this order: "shellext", "shell", paths, nothing. The file-manager
// modes hand over or collect paths through `instance` and may wait a few hundred milliseconds.
// A path that could be neither handed over nor collected is analysed by this process itself.
// "shell" with several paths has the whole selection already and analyses it as one list.
// The paths of "shell" are made absolute against the current folder first, because the
// collecting process may have another one. Several paths without "shell" are a list request
// (kind 3) as well, one a path request.
StartupDecision ChooseStartupMode(const CommandLine& commandLine, CSingleInstance& instance);

// A path request: kind 2 when the path names an existing directory, else kind 1.
StartupRequest PathRequest(const std::string& path);
