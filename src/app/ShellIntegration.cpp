#include "app/ShellIntegration.h"

#include "app/ThunarActions.h"
#include "platform/ModuleLoader.h"
#include "platform/UserFolders.h"
#include "support/Prompt.h"
#include "support/Text.h"

#include <cstdint>
#include <set>

namespace {

constexpr std::size_t kVerbCharacters = 127;
// What a missing entry point counts as: E_FAIL.
constexpr int32_t kEntryMissing = static_cast<int32_t>(0x80004005u);

using RegistrationEntry = int32_t (*)();

// Calls the plug-in's entry point; loaded false when there is no plug-in to call. A plug-in
// runs in the user's process, so one that somebody else could have put there or changed (a
// program folder that others may write, a file of another user's) is never loaded: the rule
// the options file follows.
int32_t CallPlugin(const std::string& pluginPath, const char* entryName, bool& loaded)
{
    loaded = false;
    if (pluginPath.empty() || !platform::IsPrivateFile(pluginPath))
        return kEntryMissing;
    platform::ModuleHandle module = platform::LoadModule(pluginPath);
    if (!module)
        return kEntryMissing;
    loaded = true;
    auto entry = reinterpret_cast<RegistrationEntry>(platform::FindModuleSymbol(module, entryName));
    const int32_t result = entry ? entry() : kEntryMissing;
    platform::UnloadModule(module);
    return result;
}

std::vector<IntegrationFile> FilesOf(const ShellIntegrationSetup& setup)
{
    return IntegrationFiles(setup.executablePath, ShellVerbName(setup.executablePath), setup.folders);
}

int RemoveFiles(const ShellIntegrationSetup& setup, IntegrationProblems& problems)
{
    const int files = RemoveIntegrationFiles(FilesOf(setup), &problems);
    const int thunar = RemoveThunarAction(setup.folders.configHome, setup.executablePath, &problems);
    return files && thunar;
}

// Each file replaces the one an earlier installation left in its place (a link there kept),
// and the Thunar entry replaces the earlier entry: removing them first would gain nothing and
// lose the user's links.
int WriteFiles(const ShellIntegrationSetup& setup, IntegrationProblems& problems)
{
    const int files = WriteIntegrationFiles(FilesOf(setup), &problems);
    const int thunar = AddThunarAction(setup.folders.configHome, setup.executablePath,
                                       ShellVerbName(setup.executablePath), &problems);
    return files && thunar;
}

int Apply(int enable, const ShellIntegrationSetup& setup, IntegrationProblems& problems)
{
    bool loaded = false;
    CallPlugin(setup.pluginPath, "DllUnregisterServer", loaded);
    if (!enable)
        return RemoveFiles(setup, problems);
    if (CallPlugin(setup.pluginPath, "DllRegisterServer", loaded) >= 0) {
        RemoveFiles(setup, problems);
        return 1;
    }
    return WriteFiles(setup, problems);
}

// One box for everything that was left undone, so that a failure is never silent.
void ReportProblems(const IntegrationProblems& problems)
{
    if (problems.empty())
        return;
    std::string text = "The file manager integration left these files as they were:";
    std::set<std::string> named;
    for (const std::string& problem : problems) {
        if (named.insert(problem).second)
            text += "\r\n" + problem;
    }
    CPrompt::Current().MessageBox(nullptr, text, "Error", MessageError);
}

} // namespace

ShellIntegrationSetup CurrentShellIntegrationSetup()
{
    ShellIntegrationSetup setup;
    setup.executablePath = platform::ExecutablePath();
    const std::string directory = platform::ExecutableDirectory();
    if (!directory.empty())
        setup.pluginPath = directory + kShellExtensionName;
    setup.folders = CurrentUserFolders();
    return setup;
}

std::string ShellVerbName(const std::string& executablePath)
{
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is the name.
    std::string name = executablePath.substr(executablePath.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot + 1 < name.size())
        name.resize(dot);
    return std::string(text::CutToCharacters("Open with " + name, kVerbCharacters));
}

int ApplyShellIntegration(int enable, const ShellIntegrationSetup& setup)
{
    IntegrationProblems problems;
    const int result = Apply(enable, setup, problems);
    ReportProblems(problems);
    return result;
}

int ApplyShellIntegration(int enable)
{
    return ApplyShellIntegration(enable, CurrentShellIntegrationSetup());
}
