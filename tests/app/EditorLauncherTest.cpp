/*
 * Tests how an editor setting becomes a running program: expanding environment variables,
 * resolving the path, passing the file name and reporting failures. The launcher tests start a
 * shell script in place of an editor; it writes its arguments into a FIFO, and reading that FIFO
 * makes the test wait for the script. Messages go to a headless prompt installed for the duration
 * of each test, where their texts are compared and answers can be queued. Tests that change the
 * search path or the desktop's folders do so through scoped variables, which they end before
 * checking the results.
 */
#include "app/EditorLauncher.h"

#include "app/EditorDefaults.h"
#include "common/CaseName.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolderTest.h"
#include "fs/PathUtils.h"
#include "platform/Environment.h"
#include "settings/AppOptions.h"

#include <cstdlib>
#include <future>
#include <list>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text also serves as the label on failure and, through CaseName, as the test's name, so two
// cases need different texts.
struct ExpansionCase {
    std::string text;
    std::string expanded;
};

// Found by GoogleTest when it prints a parameter; the quotes keep the empty case visible.
void PrintTo(const ExpansionCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class ExpansionTest : public ::testing::TestWithParam<ExpansionCase> {
protected:
    static void SetUpTestSuite()
    {
        setenv("VEMORIN_T_DIR", "/opt/tools", 1);
        // The value holds references itself, so a second round of expansion would show up as a
        // changed result.
        setenv("VEMORIN_T_ODD", "$VEMORIN_T_DIR ${x} $(id)", 1);
        // Removed in case the environment of the test run happens to define it.
        unsetenv("VEMORIN_T_UNSET");
    }
};

TEST_P(ExpansionTest, Expands)
{
    EXPECT_EQ(platform::ExpandEnvironmentVariables(GetParam().text), GetParam().expanded);
}

// A name ends at the first character that cannot belong to it: in
// "$VEMORIN_T_DIR.x/$VEMORIN_T_DIR" the "." ends the first one, giving "/opt/tools" + ".x/" +
// "/opt/tools". The double slash stays, as expansion does not tidy paths. Braces are needed when a
// letter follows directly, as in "${VEMORIN_T_DIR}hex".
INSTANTIATE_TEST_SUITE_P(Settings, ExpansionTest,
                         ::testing::Values(ExpansionCase{"$VEMORIN_T_DIR/hex", "/opt/tools/hex"},
                                           ExpansionCase{"${VEMORIN_T_DIR}hex", "/opt/toolshex"},
                                           ExpansionCase{"$VEMORIN_T_DIR.x/$VEMORIN_T_DIR", "/opt/tools.x//opt/tools"},
                                           // Unset variables and a "$" that starts no name stay as written.
                                           ExpansionCase{"$VEMORIN_T_UNSET/hex", "$VEMORIN_T_UNSET/hex"},
                                           ExpansionCase{"${VEMORIN_T_UNSET}", "${VEMORIN_T_UNSET}"},
                                           ExpansionCase{"${VEMORIN_T_DIR", "${VEMORIN_T_DIR"},
                                           ExpansionCase{"a$ b${} $1 $-", "a$ b${} $1 $-"},
                                           ExpansionCase{"$(VEMORIN_T_DIR)", "$(VEMORIN_T_DIR)"},
                                           // A value is inserted as it is, never expanded again.
                                           ExpansionCase{"$VEMORIN_T_ODD", "$VEMORIN_T_DIR ${x} $(id)"},
                                           ExpansionCase{"", ""}),
                         [](const auto& p) { return CaseName(p.param.text); });

// An editor stand-in that notes what its descriptors lead to, then writes its argument count
// and arguments into a FIFO: the test reads it without guessing when the editor ran.
class EditorLauncherTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        prompt_.SetEcho(false);
        previous_ = CPrompt::Install(&prompt_);
        // The script inherits this variable and finds its output folder through it; the tests also
        // use it inside editor settings.
        setenv("VEMORIN_EDITOR_DIR", root_.c_str(), 1);
        // Opening a FIFO for reading blocks until a writer opens it, which is what makes Report()
        // wait for the editor.
        ASSERT_EQ(mkfifo(Path("report").c_str(), 0600), 0);
        WriteBytes(Path("probe"), "");
        // Opened without O_CLOEXEC, so the editor would hold this descriptor too unless the
        // launcher keeps it back.
        probe_ = open(Path("probe").c_str(), O_RDONLY); // inheritable on purpose
        // The descriptor list is written before the report, so it is complete once Report() has
        // returned. For the single argument "/srv/file" the report is "1", NUL, "/srv/file", NUL:
        // 12 bytes.
        WriteBytes(Path("editor"), "#!/bin/sh\n"
                                   "fds=$(for f in /proc/$$/fd/*; do readlink \"$f\"; done)\n"
                                   "printf '%s\\n' \"$fds\" > \"$VEMORIN_EDITOR_DIR/descriptors\"\n"
                                   "printf '%s\\0' \"$#\" \"$@\" > \"$VEMORIN_EDITOR_DIR/report\"\n");
        ASSERT_EQ(chmod(Path("editor").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        close(probe_);
        // prompt_ is a member of the fixture and goes away with it, so the earlier prompt has to
        // be back in place before that.
        CPrompt::Install(previous_);
        unsetenv("VEMORIN_EDITOR_DIR");
        TempFolderTest::TearDown();
    }

    // Blocks until the editor has written its report, its arguments each followed by a NUL.
    std::string Report() { return ReadBytes(Path("report")); }

    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
    int probe_ = -1;
};

// The name is full of quotes, command substitutions and separators. If a shell ever read it, the
// argument would arrive changed or split, or a "pwned" file would appear.
TEST_F(EditorLauncherTest, ThePathReachesTheEditorAsOneUninterpretedArgument)
{
    const std::string path = Path("a b \"q\" 'x' $(touch pwned) `touch pwned2` $HOME ;|&.txt");
    ASSERT_EQ(LaunchEditor("${VEMORIN_EDITOR_DIR}/editor", path), 1);
    // The length 2 is needed because a string built from the literal alone would stop at its NUL
    // and lose it.
    EXPECT_EQ(Report(), std::string("1\0", 2) + path + '\0');
    const std::string descriptors = ReadBytes(Path("descriptors"));
    // Guards the next check, which an empty list would pass without proving anything. An empty
    // list still has its newline, hence more than 1.
    EXPECT_GT(descriptors.size(), 1u) << "the standard descriptors are listed";
    EXPECT_EQ(descriptors.find(Path("probe")), std::string::npos) << descriptors;
    // Looked for in the temporary folder and in the current one, where a command run by a shell
    // would have left it.
    EXPECT_NE(access(Path("pwned").c_str(), F_OK), 0);
    EXPECT_NE(access("pwned", F_OK), 0);
    EXPECT_NE(access("pwned2", F_OK), 0);
    EXPECT_TRUE(prompt_.Messages().empty());
}

TEST_F(EditorLauncherTest, ARelativeEditorIsTakenAgainstTheExecutableFolder)
{
    std::string relative;
    ASSERT_EQ(MakeRelativePath(GetModuleDirectory(), Path("editor"), relative), 1);
    AppOptions options;
    options.HexEditor = relative;
    // A text editor that cannot start shows that the hexadecimal setting is the one used.
    options.TextEditor = "/nonexistent/text-editor";
    ASSERT_EQ(OpenWithHexEditor(options, "-n"), EditorLaunch::Started);
    // A name that starts with "-" must not reach the editor as an option.
    EXPECT_EQ(Report(), std::string("1\0./-n\0", 7));
    EXPECT_EQ(ResolveEditorPath("tools/TamselHexEditor64", "/opt/app/"), "/opt/app/tools/TamselHexEditor64");
    // The expanded setting is absolute, so the program folder plays no part. With root_ "/tmp/t",
    // "/tmp/t/../x/./ed" becomes "/tmp/x/ed", although no such folder has to exist.
    EXPECT_EQ(ResolveEditorPath("$VEMORIN_EDITOR_DIR/../x/./ed", "/opt/app/"),
              root_.substr(0, root_.rfind('/')) + "/x/ed");
}

// Three failures give three messages in the order of the calls. OpenWithTextEditor knows which
// setting is involved and asks about the Options, while LaunchEditor just states the error. With
// no answer queued, the question is not taken as a yes.
TEST_F(EditorLauncherTest, AnEditorThatCannotStartIsNamedInTheError)
{
    AppOptions options;
    options.TextEditor = "$VEMORIN_EDITOR_DIR/missing";
    EXPECT_EQ(OpenWithTextEditor(options, "/srv/file"), EditorLaunch::NotStarted);
    EXPECT_EQ(LaunchEditor("NoSuchEditor", "/srv/file"), 0);
    // This file exists but cannot be run, and is reported in the same words as a missing one.
    WriteBytes(Path("plain"), "not a program");
    EXPECT_EQ(LaunchEditor(Path("plain"), "/srv/file"), 0);
    const auto messages = prompt_.Messages();
    ASSERT_EQ(messages.size(), 3u);
    // The message shows the setting after expansion, not the "$VEMORIN_EDITOR_DIR" that was
    // written.
    EXPECT_EQ(messages[0].text, "Application " + Path("missing") +
                                    " not found\r\nDo you want to choose another text editor in the Options ?");
    EXPECT_EQ(messages[0].kind, MessageErrorYesNo);
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[1].text, "Application NoSuchEditor not found");
    EXPECT_EQ(messages[2].text, "Application " + Path("plain") + " not found");
}

// Yes to the question asks for the Options; without any hexadecimal editor on the machine the
// question also says which to install.
TEST_F(EditorLauncherTest, AMissingEditorOffersTheOptions)
{
    // The search path is narrowed to the temporary folder, so hexadecimal editors installed on the
    // machine cannot change the question.
    std::optional<CScopedEnvironment> path(std::in_place, "PATH", root_);
    AppOptions options;
    options.HexEditor = Path("missing-hex");
    // One answer for two questions: the second launch finds the queue empty and ends as
    // NotStarted.
    prompt_.QueueAnswer(kIdYes);
    EXPECT_EQ(OpenWithHexEditor(options, "/srv/file"), EditorLaunch::ChooseInOptions);
    // With an editor now on the search path the advice to install one disappears. It is not
    // started in place of the missing one, because the setting names a program of the user's own.
    WriteBytes(Path("okteta"), "#!/bin/sh\n");
    chmod(Path("okteta").c_str(), 0755);
    EXPECT_EQ(OpenWithHexEditor(options, "/srv/file"), EditorLaunch::NotStarted);
    path.reset();
    const auto messages = prompt_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::string notFound = "Application " + Path("missing-hex") + " not found\r\n";
    const std::string question = "Do you want to choose another hexadecimal editor in the Options ?";
    EXPECT_EQ(messages[0].text, notFound + MissingHexEditorAdvice() + "\r\n" + question);
    EXPECT_EQ(messages[1].text, notFound + question);
}

// A bare name is a command on the search path, as the user would type it, never a file beside
// the program.
TEST_F(EditorLauncherTest, ABareEditorNameIsLookedUpOnTheSearchPath)
{
    // The first folder does not exist, so the lookup has to go on to the second.
    std::optional<CScopedEnvironment> path(std::in_place, "PATH", "/nonexistent:" + root_);
    EXPECT_EQ(ResolveEditorPath("editor", "/opt/app/"), Path("editor"));
    // A name that is not found comes back unchanged, not joined to "/opt/app/".
    EXPECT_EQ(ResolveEditorPath("NoSuchEditor", "/opt/app/"), "NoSuchEditor");
    AppOptions options;
    options.TextEditor = "editor";
    // The result is kept and checked after the search path has been restored.
    const EditorLaunch launch = OpenWithTextEditor(options, "/srv/file");
    path.reset();
    ASSERT_EQ(launch, EditorLaunch::Started);
    EXPECT_EQ(Report(), std::string("1\0/srv/file\0", 12));
    EXPECT_TRUE(prompt_.Messages().empty());
}

// A terminal program started without a terminal quits at once, and the user sees nothing but
// the report of it; an editor that does its work ends without one.
TEST_F(EditorLauncherTest, AnEditorThatEndsWithAFailureIsReported)
{
    // Succeeds only when both standard input and output are terminals, so status 1 also shows that
    // the launcher did not pass on a terminal.
    WriteBytes(Path("vim"), "#!/bin/sh\n[ -t 0 ] && [ -t 1 ] || exit 1\n");
    ASSERT_EQ(chmod(Path("vim").c_str(), 0755), 0);
    // The callback comes whenever the program ends, so the test waits on the future. A promise
    // accepts one value, so a second report would throw.
    std::promise<std::pair<std::string, int>> failed;
    AppOptions options;
    options.TextEditor = Path("vim");
    ASSERT_EQ(OpenWithTextEditor(options, "/srv/file", nullptr,
                                 [&](const std::string& program, int status) {
                                     failed.set_value({program, status});
                                 }),
              EditorLaunch::Started);
    const auto [program, status] = failed.get_future().get();
    EXPECT_EQ(program, Path("vim"));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(EditorFailedText(program, status), "Application " + Path("vim") + " ended with exit status 1");

    bool reported = false;
    options.HexEditor = Path("editor");
    ASSERT_EQ(OpenWithHexEditor(options, "/srv/file", nullptr, [&](const std::string&, int) { reported = true; }),
              EditorLaunch::Started);
    EXPECT_EQ(Report(), std::string("1\0/srv/file\0", 12));
    EXPECT_FALSE(reported);
}

// The desktop's handler for text, when its entry needs a terminal, runs in the terminal
// emulator with the file; the built-in setting stays as it was.
TEST_F(EditorLauncherTest, ATerminalHandlerRunsInTheTerminalEmulator)
{
    // The desktop's handler steps in for a built-in editor that is missing, so with that editor
    // installed there is nothing to test.
    if (access(kDefaultTextEditor, X_OK) == 0)
        GTEST_SKIP() << "the built-in text editor is installed here";
    for (const char* folder : {"bin", "config", "data/applications"})
        tempFolder_.MakeDirectory(folder);
    WriteBytes(Path("bin/vim"), "#!/bin/sh\nexit 1\n");
    ASSERT_EQ(chmod(Path("bin/vim").c_str(), 0755), 0);
    // Stands for the terminal emulator and hands its own arguments to the reporting script, which
    // shows the command line the terminal was given. The script is named by its full path, as the
    // search path holds just "bin".
    WriteBytes(Path("bin/x-terminal-emulator"), "#!/bin/sh\nexec \"$VEMORIN_EDITOR_DIR/editor\" \"$@\"\n");
    ASSERT_EQ(chmod(Path("bin/x-terminal-emulator").c_str(), 0755), 0);
    WriteBytes(Path("data/applications/vim.desktop"),
               "[Desktop Entry]\nType=Application\nName=Vim\nExec=vim %F\nTerminal=true\n");
    WriteBytes(Path("config/mimeapps.list"), "[Default Applications]\ntext/plain=vim.desktop\n");
    // Together these hide the machine's own setup: the "none" folders hold no entries, and without
    // TERMINAL and XDG_CURRENT_DESKTOP neither a preferred terminal nor a desktop's own list can
    // take precedence.
    std::list<CScopedEnvironment> environment;
    environment.emplace_back("PATH", Path("bin"));
    environment.emplace_back("XDG_CONFIG_HOME", Path("config"));
    environment.emplace_back("XDG_CONFIG_DIRS", Path("none"));
    environment.emplace_back("XDG_DATA_HOME", Path("data"));
    environment.emplace_back("XDG_DATA_DIRS", Path("none"));
    environment.emplace_back("XDG_CURRENT_DESKTOP", nullptr);
    environment.emplace_back("TERMINAL", nullptr);
    AppOptions options;
    options.TextEditor = kDefaultTextEditor;
    const EditorLaunch launch = OpenWithTextEditor(options, "/srv/notes.txt");
    environment.clear();
    ASSERT_EQ(launch, EditorLaunch::Started);
    // Three arguments reach the terminal: "-e", the full path of vim and the file. The NULs are
    // added as characters because one inside a literal would end the string there.
    EXPECT_EQ(Report(), "3" + std::string(1, '\0') + "-e" + '\0' + Path("bin/vim") + '\0' + "/srv/notes.txt" + '\0');
    EXPECT_EQ(options.TextEditor, kDefaultTextEditor);
    EXPECT_TRUE(prompt_.Messages().empty());
}

// The editor itself exists, so the refusal comes from the empty path alone, and without a message.
// Report() must not be called here: with no writer it would block forever.
TEST_F(EditorLauncherTest, AnEmptyPathStartsNothing)
{
    EXPECT_EQ(LaunchEditor(Path("editor"), ""), 0);
    EXPECT_TRUE(prompt_.Messages().empty());
}

} // namespace
