/*
 * Turns an editor setting into a program path and starts that program on a file. Two ways share
 * the resolving and starting steps: LaunchEditor only reports a failure, while the OpenWith
 * functions ask whether to go to the Options and return the answer for the caller to act on.
 * Nothing here opens the Options.
 */
#include "app/EditorLauncher.h"

#include "app/EditorDefaults.h"
#include "fs/PathUtils.h"
#include "platform/Environment.h"
#include "platform/ProcessLaunch.h"
#include "settings/AppOptions.h"
#include "support/ErrorReport.h"
#include "support/Text.h"

namespace {
// The expanded setting lived in a buffer of 512 characters.
constexpr std::size_t kExpandedCharacters = 511;

// The path travels as one element of the argument list, so spaces in it do not split it. "-r.txt"
// becomes "./-r.txt", which names the same file; an empty program fails without a launch attempt.
bool StartEditor(const std::string& program, const std::string& path)
{
    const std::string argument = path[0] == '-' ? "./" + path : path;
    return !program.empty() && platform::StartProcess(program, {argument});
}

EditorLaunch OpenWith(const std::string& setting, EditorRole role, const std::string& path, PromptOwner owner)
{
    if (path.empty())
        return EditorLaunch::NotStarted;
    const std::string program = ResolveEditorPath(setting);
    if (StartEditor(program, path))
        return EditorLaunch::Started;
    // The box names the resolved path, not the raw setting, so the user sees what was tried. An
    // answer other than Yes counts as declining.
    const int answer = CPrompt::Current().MessageBox(owner, EditorNotFoundQuestion(program, role), "Error",
                                                     MessageErrorYesNo);
    return answer == kIdYes ? EditorLaunch::ChooseInOptions : EditorLaunch::NotStarted;
}
} // namespace

std::string ResolveEditorPath(const std::string& setting, const std::string& baseDirectory)
{
    // The cut comes after the expansion, since a short setting can grow past the limit through its
    // variables.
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
    if (!StartEditor(program, path)) {
        ShowErrorBox(owner, "Application " + program + " not found");
        return 0;
    }
    return 1;
}

std::string EditorNotFoundQuestion(const std::string& program, EditorRole role)
{
    std::string question = "Application " + program + " not found";
    // The search path is looked through again at this moment. When another hexadecimal editor is
    // present the advice is left out, and only the question about the Options follows.
    if (role == EditorRole::Hexadecimal && FindHexEditor().empty())
        question += "\r\n" + MissingHexEditorAdvice();
    question += role == EditorRole::Text ? "\r\nDo you want to choose another text editor in the Options ?"
                                         : "\r\nDo you want to choose another hexadecimal editor in the Options ?";
    return question;
}

EditorLaunch OpenWithTextEditor(const AppOptions& options, const std::string& path, PromptOwner owner)
{
    return OpenWith(options.TextEditor, EditorRole::Text, path, owner);
}

EditorLaunch OpenWithHexEditor(const AppOptions& options, const std::string& path, PromptOwner owner)
{
    return OpenWith(options.HexEditor, EditorRole::Hexadecimal, path, owner);
}
