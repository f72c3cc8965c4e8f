#include "app/EditorLauncher.h"

#include "settings/AppOptions.h"
#include "fs/PathUtils.h"
#include "platform/Environment.h"
#include "platform/ProcessLaunch.h"
#include "support/ErrorReport.h"
#include "support/Text.h"

namespace {
// The expanded setting lived in a buffer of 512 characters.
constexpr std::size_t kExpandedCharacters = 511;
} // namespace

std::string ResolveEditorPath(const std::string& setting, const std::string& baseDirectory)
{
    const std::string expanded(
        text::CutToCharacters(platform::ExpandEnvironmentVariables(setting), kExpandedCharacters));
    std::string resolved;
    // An expansion too long to resolve is still named in the error, as the user wrote it.
    return ResolvePath(baseDirectory, expanded, resolved) ? resolved : expanded;
}

int LaunchEditor(const std::string& setting, const std::string& path, PromptOwner owner)
{
    if (path.empty())
        return 0;
    const std::string program = ResolveEditorPath(setting);
    const std::string argument = path[0] == '-' ? "./" + path : path;
    if (program.empty() || !platform::StartProcess(program, {argument})) {
        ShowErrorBox(owner, "Application " + program + " not found");
        return 0;
    }
    return 1;
}

int OpenWithTextEditor(const AppOptions& options, const std::string& path, PromptOwner owner)
{
    return LaunchEditor(options.TextEditor, path, owner);
}

int OpenWithHexEditor(const AppOptions& options, const std::string& path, PromptOwner owner)
{
    return LaunchEditor(options.HexEditor, path, owner);
}
