/*
 * Turns an editor setting into a program path and starts that program on a file. LaunchEditor runs
 * the setting as it stands and reports only a failed start. The "Open With" functions first let
 * EditorDefaults substitute a missing default, then start the program with a handler for its exit,
 * and ask a question when the start fails. The handler may run on another thread after the call
 * has returned, so it owns what it uses.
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

// The command's own arguments must stay in front: {"-e", "/usr/bin/vim"} with "/tmp/a" becomes -e
// /usr/bin/vim /tmp/a. The path must not be empty, which both callers check first.
std::vector<std::string> EditorArguments(const EditorCommand& command, const std::string& path)
{
    std::vector<std::string> arguments = command.arguments;
    arguments.push_back(path[0] == '-' ? "./" + path : path);
    return arguments;
}

bool StartEditor(const std::string& program, const std::string& path)
{
    return !program.empty() && platform::StartProcess(program, EditorArguments({program, {}}, path));
}

EditorLaunch OpenWith(const EditorCommand& command, EditorRole role, const std::string& path, PromptOwner owner,
                      EditorFailureHandler onFailure)
{
    if (path.empty())
        return EditorLaunch::NotStarted;
    const std::string& program = command.program;
    // The program name is copied and the handler moved into the lambda, since the command and this
    // call's parameters are gone by the time the editor ends. Exit status 0 is not reported.
    const auto ended = [program, onFailure = std::move(onFailure)](int status) {
        if (status != 0 && onFailure)
            onFailure(program, status);
    };
    // The program must exist as a file: the helper would otherwise look the name up itself.
    if (!program.empty() && program.find('/') != std::string::npos &&
        platform::StartHelper(program, EditorArguments(command, path), ended))
        return EditorLaunch::Started;
    // Reached for an empty program, for a bare name that was not found and for a failed start
    // alike. Any answer but Yes counts as declining.
    const int answer = CPrompt::Current().MessageBox(owner, EditorNotFoundQuestion(program, role), "Error",
                                                     MessageErrorYesNo);
    return answer == kIdYes ? EditorLaunch::ChooseInOptions : EditorLaunch::NotStarted;
}
} // namespace

std::string ResolveEditorPath(const std::string& setting, const std::string& baseDirectory)
{
    // The limit applies to the expanded text, so a short setting with a long variable value can be
    // cut. The cut comes before the slash test and the lookup, which both see the shortened text.
    const std::string expanded(
        text::CutToCharacters(platform::ExpandEnvironmentVariables(setting), kExpandedCharacters));
    if (!expanded.empty() && expanded.find('/') == std::string::npos) {
        // A bare name is a command, as a shell would take it; none lives beside the program.
        const std::string found = FindOnSearchPath(expanded);
        // The unchanged name still has no slash. OpenWith takes that as a failed lookup, and the
        // box can show the name.
        return found.empty() ? expanded : found;
    }
    std::string resolved;
    // An expansion too long to resolve is still named in the error, as the user wrote it.
    return ResolvePath(baseDirectory, expanded, resolved) ? resolved : expanded;
}

// No machine default is substituted here, and no handler is passed, so a later failure of the
// editor goes unreported.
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
    // The machine is searched again here: if the chosen editor is missing but okteta is installed,
    // the advice to install one is left out.
    if (role == EditorRole::Hexadecimal && FindHexEditor().empty())
        question += "\r\n" + MissingHexEditorAdvice();
    question += role == EditorRole::Text ? "\r\nDo you want to choose another text editor in the Options ?"
                                         : "\r\nDo you want to choose another hexadecimal editor in the Options ?";
    return question;
}

EditorLaunch OpenWithTextEditor(const AppOptions& options, const std::string& path, PromptOwner owner,
                                EditorFailureHandler onFailure)
{
    // The command is worked out anew at each launch, so an editor installed in the meantime is
    // found. The options are only read.
    return OpenWith(TextEditorCommand(options.TextEditor), EditorRole::Text, path, owner, std::move(onFailure));
}

EditorLaunch OpenWithHexEditor(const AppOptions& options, const std::string& path, PromptOwner owner,
                               EditorFailureHandler onFailure)
{
    return OpenWith(HexEditorCommand(options.HexEditor), EditorRole::Hexadecimal, path, owner, std::move(onFailure));
}

std::string EditorFailedText(const std::string& program, int status)
{
    // A negative status stands for an end without an exit code and is not printed; 2 gives " ended
    // with exit status 2".
    return "Application " + program +
           (status < 0 ? " ended abnormally" : " ended with exit status " + std::to_string(status));
}
