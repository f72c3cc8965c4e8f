// vemorin: the desktop program. It reads the command line (a help switch or "--version" only
// answers on standard output; Qt's own options are left to QApplication, which gets the whole
// command line), loads the options, chooses its start mode (plain, paths, or one of the
// file-manager modes, which gather the paths of other processes into one window or hand this
// process's path to the one that gathers), shows the main window until the user closes it, and
// saves the options of a run without arguments, with an error box when they could not be saved.
// It ends with 0, or with 1 when there is no display to show the window on.

#include "app/OptionsSave.h"
#include "app/StartupCommandLine.h"
#include "app/ui/MainDialog.h"
#include "app/ui/StartupTestHook.h"
#include "fs/PathUtils.h"
#include "settings/AppOptions.h"
#include "support/ExceptionHardware.h"
#include "support/Prompt.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Everything the run builds, kept in main's frame and on the heap: a processor fault on the
// interface thread abandons the frames below main's guard without destroying what they hold,
// and the crash report that follows still needs the application, its prompt and every window
// the application knows of, intact.
struct CProgram {
    int argc = 0;
    char** argv = nullptr;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<CQtPrompt> prompt;
    std::unique_ptr<AppOptions> options;
    StartupDecision decision;
    std::unique_ptr<CMainDialog> window;
    std::unique_ptr<CStartupTestHook> testHook;
};

// What Qt says while the application starts, held back: when it finds no display it ends the
// process with an abort after several lines of its own, and the user is told once instead.
std::vector<std::string>* startupMessages = nullptr;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fputs("vemorin: no display found (neither DISPLAY nor WAYLAND_DISPLAY leads to one); vemorin-cli "
                   "identifies files without one\n",
                   stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (startupMessages)
        startupMessages->push_back(text.toLocal8Bit().toStdString());
}

void StartInterface(CProgram& program)
{
    std::vector<std::string> held;
    startupMessages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(&HoldStartupMessage);
    program.application = std::make_unique<QApplication>(program.argc, program.argv);
    qInstallMessageHandler(previous);
    startupMessages = nullptr;
    for (const std::string& message : held)
        std::fprintf(stderr, "%s\n", message.c_str());
    QApplication::setApplicationName(QStringLiteral("Vemorin"));
    QApplication::setWindowIcon(LoadProgramIcon(IconResource::Program));
    program.prompt = std::make_unique<CQtPrompt>();
    CPrompt::Install(program.prompt.get());
    if (const std::optional<std::string> rowsFile = CStartupTestHook::RowsFile()) {
        program.testHook = std::make_unique<CStartupTestHook>(*rowsFile);
        program.testHook->Attend(*program.prompt);
    }
}

// The mode choice runs before the interface exists, so that a process that only hands its path
// over ends at once; what it has to report (a socket that could not be created) waits in a
// headless prompt for the window, or goes to standard error when there will be none.
StartupDecision ChooseMode(const CommandLine& commandLine, std::vector<CHeadlessPrompt::Message>& notices)
{
    CHeadlessPrompt collecting;
    collecting.SetEcho(false);
    CPrompt* previous = CPrompt::Install(&collecting);
    CSingleInstance instance;
    if (CStartupTestHook::RowsFile())
        instance.SetCollectingHook(&CStartupTestHook::PauseCollection);
    StartupDecision decision = ChooseStartupMode(commandLine, instance);
    CPrompt::Install(previous);
    notices = collecting.Messages();
    return decision;
}

void Run(CProgram& program)
{
    const std::string executable = GetModulePath();
    CommandLine commandLine;
    if (!ParseCommandLine(program.argc, program.argv, executable, commandLine)) {
        // Answered before the interface exists: a help switch must work without a display.
        const std::string name = StartedProgramName(program.argc > 0 ? program.argv[0] : "", executable);
        const std::string answer = commandLine.version ? CommandLineVersionText(name) : CommandLineHelpText(name);
        std::fputs(answer.c_str(), stdout);
        return;
    }

    program.options = std::make_unique<AppOptions>();
    const std::string optionsFile = GetOptionsFilePath();
    program.options->Load(optionsFile, commandLine.hasArguments == 0);
    // Only for this run: runs with arguments never save the options.
    ApplyArgumentOptions(commandLine, *program.options);

    std::vector<CHeadlessPrompt::Message> notices;
    program.decision = ChooseMode(commandLine, notices);
    if (!program.decision.showWindow) {
        for (const CHeadlessPrompt::Message& notice : notices)
            std::fprintf(stderr, "vemorin: %s\n", notice.text.c_str());
        return;
    }

    StartInterface(program);
    for (const CHeadlessPrompt::Message& notice : notices)
        program.prompt->MessageBox(nullptr, notice.text, notice.title.c_str(), notice.kind);
    program.window = std::make_unique<CMainDialog>(*program.options, &program.decision.request);
    if (program.testHook)
        program.testHook->Watch(*program.window);
    program.window->ShowModal(nullptr, IconResource::Program);
    if (program.decision.saveOptions)
        SaveOptions(*program.options, optionsFile, nullptr);
    program.testHook.reset();
    program.window.reset();
    program.options.reset();
}

} // namespace

int main(int argc, char** argv)
{
    CProgram program;
    program.argc = argc;
    program.argv = argv;
    try {
        CallGuarded([&program] { Run(program); });
    } catch (const CExceptionHardware& fault) {
        fault.Report();
        // The fault interrupted the interface thread anywhere, even inside the toolkit: nothing
        // of what it left behind may be torn down or saved.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
