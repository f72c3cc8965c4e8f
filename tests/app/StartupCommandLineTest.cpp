/*
 * Checks the way from argv to the first action of the program. ParseCommandLine fills a
 * CommandLine and answers 1 to go on or 0 to end the run; ChooseStartupMode then turns that
 * CommandLine, together with a CSingleInstance, into a StartupDecision holding the request,
 * whether to show a window and whether to save options. Two tables of argument lists cover the
 * parser: one for the program's own words, one for the options that belong to Qt. The fixture
 * tests add what needs a disk: links to the executable, real folders, and a folder where a shell
 * collection can or cannot take place.
 */
#include "app/StartupCommandLine.h"

#include "common/CaseName.h"
#include "common/TempFolderTest.h"
#include "fs/PathUtils.h"
#include "settings/AppOptions.h"

#include <unistd.h>

namespace {

// Handed to the parser as the running program's path, so the name to skip in argv[0] is fixed
// whatever the test binary is called.
constexpr const char* kExecutable = "/opt/vemorin/vemorin";

// One row of the first table: the arguments with argv[0] in front, then what the parse must return
// and leave behind. Where result is 0 the other fields are expected empty, even if a path or shell
// came before the switch, as in "vemorin /srv/a shell -H".
struct CommandLineCase {
    std::vector<std::string> arguments;
    int result;
    // Not a count and not the same as a non-empty list: shellext alone sets it, while shell alone
    // leaves it 0, so that start is treated like one without arguments.
    int hasArguments;
    std::string path;
    int shell;
    int shellExt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandLineCase. The brackets show where an argument with a space ends: [vemorin][Shell][/srv/a
// b].
void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    for (const std::string& argument : c.arguments)
        *out << '[' << argument << ']';
}

// Joins the arguments with underscores into the test's name. GoogleTest refuses empty and
// duplicate names, hence the fallback for the row with no arguments, and a new row must differ
// from the others after CaseName too.
std::string NameOf(const ::testing::TestParamInfo<CommandLineCase>& info)
{
    std::string name;
    for (const std::string& argument : info.param.arguments)
        name += (name.empty() ? "" : "_") + CaseName(argument);
    return name.empty() ? "NoArguments" : name;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> { };

TEST_P(CommandLineTest, Parses)
{
    const CommandLineCase& c = GetParam();
    CommandLine parsed;
    // A leftover value proves that the parser resets its output: the rows that expect an empty
    // path would fail if it merely left the field alone.
    parsed.path = "stale";
    EXPECT_EQ(ParseCommandLine(c.arguments, kExecutable, parsed), c.result);
    EXPECT_EQ(parsed.hasArguments, c.hasArguments);
    EXPECT_EQ(parsed.path, c.path);
    EXPECT_EQ(parsed.shell, c.shell);
    EXPECT_EQ(parsed.shellExt, c.shellExt);
}

// After the arguments a row gives result, hasArguments, path, shell and shellExt. So {"vemorin",
// "/srv/a", "SHELLEXT"} reads 1, 1, "/srv/a", 0, 1: go on, with a path, and with the word
// recognised in capitals.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandLineCase{{}, 1, 0, "", 0, 0}, CommandLineCase{{"vemorin"}, 1, 0, "", 0, 0},
        CommandLineCase{{"vemorin", "/srv/a"}, 1, 1, "/srv/a", 0, 0},
        // Every help switch, in any case, wherever it stands, ends the run.
        CommandLineCase{{"vemorin", "-?"}, 0, 0, "", 0, 0}, CommandLineCase{{"vemorin", "/h"}, 0, 0, "", 0, 0},
        CommandLineCase{{"vemorin", "--HELP"}, 0, 0, "", 0, 0}, CommandLineCase{{"vemorin", "/help"}, 0, 0, "", 0, 0},
        CommandLineCase{{"vemorin", "help"}, 0, 0, "", 0, 0}, CommandLineCase{{"vemorin", "-h"}, 0, 0, "", 0, 0},
        CommandLineCase{{"vemorin", "/?"}, 0, 0, "", 0, 0}, CommandLineCase{{"vemorin", "?"}, 0, 0, "", 0, 0},
        CommandLineCase{{"vemorin", "/srv/a", "shell", "-H"}, 0, 0, "", 0, 0},
        CommandLineCase{{"vemorin", "-help"}, 1, 1, "-help", 0, 0},
        // The last path wins.
        CommandLineCase{{"vemorin", "/srv/a", "/srv/b"}, 1, 1, "/srv/b", 0, 0},
        // The program's name is skipped however it is written; anything else in its place is a path.
        CommandLineCase{{kExecutable, "/srv/a"}, 1, 1, "/srv/a", 0, 0},
        CommandLineCase{{"VEMORIN", "/srv/a"}, 1, 1, "/srv/a", 0, 0},
        CommandLineCase{{"/srv/only", "shell"}, 1, 1, "/srv/only", 1, 0},
        CommandLineCase{{"/srv/x", "/srv/y"}, 1, 1, "/srv/y", 0, 0},
        CommandLineCase{{"vemorin", "Shell", "/srv/a b"}, 1, 1, "/srv/a b", 1, 0},
        CommandLineCase{{"vemorin", "/srv/a", "SHELLEXT"}, 1, 1, "/srv/a", 0, 1},
        CommandLineCase{{"vemorin", "shellext"}, 1, 1, "", 0, 1},
        CommandLineCase{{"vemorin", "shell", "shellext"}, 1, 1, "", 1, 1},
        // The desktop entry started without a file is a plain start.
        CommandLineCase{{"vemorin", "shell"}, 1, 0, "", 1, 0}),
    NameOf);

class StartupTest : public TempFolderTest { };

TEST_F(StartupTest, ALinkToTheExecutableNamesItToo)
{
    // The real test binary serves as the executable here, because the link has to lead to an
    // existing file to be recognised as the same program.
    const std::string executable = GetModulePath();
    ASSERT_EQ(symlink(executable.c_str(), Path("other-name").c_str()), 0);
    CommandLine parsed;
    ASSERT_EQ(ParseCommandLine({Path("other-name"), "/srv/a", "shell"}, executable, parsed), 1);
    EXPECT_EQ(parsed.path, "/srv/a");
    // The same CommandLine is parsed into again, so "/srv/a" from the first call must be gone. The
    // link's own path must not turn up as a path to open either.
    ASSERT_EQ(ParseCommandLine(std::vector<std::string>{Path("other-name"), "shell"}, executable, parsed), 1);
    EXPECT_EQ(parsed.path, "");
    EXPECT_EQ(parsed.hasArguments, 0);
}

TEST_F(StartupTest, ArgvFormMatchesTheListForm)
{
    // The closing null follows the C convention for argv and is not part of the count of 3 passed
    // below.
    const char* argv[] = {"vemorin", "shell", "/srv/a", nullptr};
    CommandLine parsed;
    ASSERT_EQ(ParseCommandLine(3, argv, kExecutable, parsed), 1);
    EXPECT_EQ(parsed.path, "/srv/a");
    EXPECT_EQ(parsed.shell, 1);
}

TEST_F(StartupTest, TheHelpTextNamesTheProgramAsItWasStarted)
{
    EXPECT_EQ(CommandLineHelpText("vemorin"),
              "vemorin FilePath... : opens the specified files and folders in Vemorin\n"
              "vemorin shell FilePath : the same from the file manager; the files of one selection open in one window\n"
              "vemorin --help : shows this text\n"
              "vemorin --version : shows the version\n"
              "Qt's own options (-platform NAME, -style NAME, -reverse and the others) are taken before the paths\n");
    const std::string executable = GetModulePath();
    ASSERT_EQ(symlink(executable.c_str(), Path("vem").c_str()), 0);
    // The name comes from the link as typed, not from its target: a user who started "vem" sees
    // "vem" in the help.
    EXPECT_EQ(StartedProgramName(Path("vem"), executable), "vem");
    EXPECT_EQ(StartedProgramName(executable, executable), executable.substr(executable.rfind('/') + 1));
    EXPECT_EQ(StartedProgramName("vemorin", kExecutable), "vemorin");
    // Something else in argv[0] (a caller that passes only a path) does not name the program.
    EXPECT_EQ(StartedProgramName("/srv/data.txt", kExecutable), "vemorin");
    // With nothing to take a name from, the fixed name is used, so the help text never starts with
    // a blank.
    EXPECT_EQ(StartedProgramName("", ""), "vemorin");
}

TEST_F(StartupTest, VersionEndsTheRunWithItsAnswer)
{
    CommandLine parsed;
    // The path stands before the switch and is still dropped, since the run ends without opening
    // anything.
    EXPECT_EQ(ParseCommandLine({"vemorin", "/srv/a", "--version", "shell"}, kExecutable, parsed), 0);
    EXPECT_EQ(parsed.version, 1);
    EXPECT_EQ(parsed.path, "");
    // Parsing stops counting at the first switch that ends the run. This also shows version being
    // reset, as the previous call left it at 1.
    EXPECT_EQ(ParseCommandLine({"vemorin", "-h", "--version"}, kExecutable, parsed), 0);
    EXPECT_EQ(parsed.version, 0) << "the first switch answers";
    const std::string answer = CommandLineVersionText("vemorin");
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test.
    EXPECT_EQ(answer.rfind("vemorin ", 0), 0u) << answer;
    EXPECT_EQ(answer.back(), '\n');
    EXPECT_EQ(answer.find("unknown"), std::string::npos) << answer;
}

TEST_F(StartupTest, RunsWithArgumentsForceThreeOptionsThatAreNotSaved)
{
    AppOptions options;
    // Each option starts at the opposite of its forced value (0 to 1, 1 to 0, 0 to 1), so a missed
    // assignment shows up below.
    options.IncludeSubDirectories = 0;
    options.EnableFolderExclusionFilters = 1;
    options.IncludePeResources = 0;
    const AppOptions before = options;
    CommandLine plain;
    ApplyArgumentOptions(plain, options);
    EXPECT_EQ(options, before);

    CommandLine withPath;
    // Path("") is the test's folder with a slash at its end, which is enough to count as a path
    // argument.
    ASSERT_EQ(ParseCommandLine({"vemorin", Path("")}, kExecutable, withPath), 1);
    ApplyArgumentOptions(withPath, options);
    EXPECT_EQ(options.IncludeSubDirectories, 1);
    EXPECT_EQ(options.EnableFolderExclusionFilters, 0);
    EXPECT_EQ(options.IncludePeResources, 1);
    CSingleInstance instance(Path("/"));
    // The forced values hold for this run; saving them would make them the settings of the next
    // plain start.
    EXPECT_FALSE(ChooseStartupMode(withPath, instance).saveOptions);
    EXPECT_TRUE(ChooseStartupMode(plain, instance).saveOptions);
}

TEST_F(StartupTest, APathIsADirectoryRequestOnlyWhenItNamesADirectory)
{
    WriteBytes(Path("file"), "x");
    CSingleInstance instance(root_ + "/");
    struct Case {
        std::string path;
        StartupRequest::Kind kind;
    };
    // A missing path still becomes a File request with its name unchanged, so the request is not
    // silently lost at this stage.
    for (const Case& c : {Case{root_, StartupRequest::Directory}, Case{Path("file"), StartupRequest::File},
                          Case{Path("missing"), StartupRequest::File}}) {
        CommandLine parsed;
        ASSERT_EQ(ParseCommandLine({"vemorin", c.path}, kExecutable, parsed), 1);
        const StartupDecision decision = ChooseStartupMode(parsed, instance);
        EXPECT_TRUE(decision.showWindow);
        EXPECT_EQ(decision.request.kind, c.kind) << c.path;
        EXPECT_EQ(decision.request.path, c.path);
    }
    // A CommandLine that was never parsed stands for a plain start and asks for nothing to be
    // analysed.
    CommandLine none;
    EXPECT_EQ(ChooseStartupMode(none, instance).request.kind, StartupRequest::None);
}

// Every path of the command line is analysed, in its order, as one list.
TEST_F(StartupTest, SeveralPathsAreOneListInTheirOrder)
{
    CSingleInstance instance(root_ + "/");
    // The folder sits between two other paths, in neither sorted nor grouped order, so sorting or
    // pulling folders out would be noticed. The second list shows that shell makes no difference
    // once there are several paths.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"vemorin", "/srv/b", root_, "/srv/a"},
          std::vector<std::string>{"vemorin", "shell", "/srv/b", root_, "/srv/a"}}) {
        CommandLine parsed;
        ASSERT_EQ(ParseCommandLine(arguments, kExecutable, parsed), 1);
        const StartupDecision decision = ChooseStartupMode(parsed, instance);
        EXPECT_TRUE(decision.showWindow);
        EXPECT_FALSE(decision.saveOptions);
        EXPECT_EQ(decision.request.kind, StartupRequest::PathList);
        EXPECT_EQ(decision.request.paths, (std::vector<std::string>{"/srv/b", root_, "/srv/a"}));
    }
}

// name becomes the test's name and must be unique in the table; paths is what must remain, in
// order, once Qt's options and their values are taken out.
struct ToolkitCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> paths;
};

void PrintTo(const ToolkitCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolkitOptions : public ::testing::TestWithParam<ToolkitCase> { };

// QApplication reads its options from the same command line; none of them, nor their values,
// is a path to analyse.
TEST_P(ToolkitOptions, AreNoPaths)
{
    CommandLine parsed;
    ASSERT_EQ(ParseCommandLine(GetParam().arguments, kExecutable, parsed), 1);
    EXPECT_EQ(parsed.paths, GetParam().paths);
    // path mirrors the last entry of paths: the "Values" row leaves "/srv/a" and "/srv/b", so path
    // is "/srv/b". The empty case is split off because back() on an empty vector is undefined.
    EXPECT_EQ(parsed.path, GetParam().paths.empty() ? std::string() : GetParam().paths.back());
    EXPECT_EQ(parsed.hasArguments, GetParam().paths.empty() ? 0 : 1);
}

// An option with a separate value takes the next argument with it, so "-style fusion" removes two
// entries and "-style=fusion" one. At the end of the line, "-session" finds no value and just
// disappears.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ToolkitOptions,
    ::testing::Values(
        ToolkitCase{"Flags", {"vemorin", "-reverse", "/srv/a", "--widgetcount", "-testability"}, {"/srv/a"}},
        ToolkitCase{
            "Values",
            {"vemorin", "-style", "fusion", "/srv/a", "--platform", "offscreen", "-qwindowtitle", "T", "/srv/b"},
            {"/srv/a", "/srv/b"}},
        ToolkitCase{"GluedValues", {"vemorin", "-style=fusion", "--stylesheet=s.qss", "/srv/a"}, {"/srv/a"}},
        ToolkitCase{"X11", {"vemorin", "-display", ":0", "-name", "n", "-sync", "/srv/a"}, {"/srv/a"}},
        ToolkitCase{"AValueOptionAtTheEnd", {"vemorin", "/srv/a", "-session"}, {"/srv/a"}},
        ToolkitCase{"OnlyOptions", {"vemorin", "-platform", "offscreen"}, {}},
        // Qt reads its options as written: another case or a glued value it does not take is
        // no option of Qt's.
        ToolkitCase{"NotQtsOwn",
                    {"vemorin", "-Reverse", "-platform=x", "-stylefoo"},
                    {"-Reverse", "-platform=x", "-stylefoo"}}),
    [](const ::testing::TestParamInfo<ToolkitCase>& test) { return std::string(test.param.name); });

TEST_F(StartupTest, AShellPathThatCannotBeHandedOverIsAnalysedHere)
{
    // The folder given to the instance does not exist, so no collection can be set up in it. The
    // path then falls back to an ordinary Directory request, as if shell had not been given.
    CSingleInstance instance(Path("missing/"));
    CommandLine parsed;
    ASSERT_EQ(ParseCommandLine({"vemorin", "shell", root_}, kExecutable, parsed), 1);
    const StartupDecision decision = ChooseStartupMode(parsed, instance);
    EXPECT_TRUE(decision.showWindow);
    EXPECT_FALSE(decision.saveOptions);
    EXPECT_EQ(decision.request.kind, StartupRequest::Directory);
    EXPECT_EQ(decision.request.path, root_);
}

TEST_F(StartupTest, AShellCollectorAloneAnalysesItsOwnPathAsAList)
{
    // Here the folder exists and the collection can run. No other process adds a path, yet the
    // result keeps the list form with a single entry, unlike the fallback in the test before.
    CSingleInstance instance(root_ + "/");
    CommandLine parsed;
    ASSERT_EQ(ParseCommandLine({"vemorin", "shell", "/srv/own"}, kExecutable, parsed), 1);
    const StartupDecision decision = ChooseStartupMode(parsed, instance);
    EXPECT_EQ(decision.request.kind, StartupRequest::PathList);
    EXPECT_EQ(decision.request.paths, std::vector<std::string>{"/srv/own"});
}

// A file manager that starts one process with the whole selection gets one window for it at
// once, without the socket and its quiet wait; relative names are taken against the folder the
// file manager started the process in.
TEST_F(StartupTest, AShellSelectionOfSeveralPathsIsOneListHere)
{
    char cwd[4096];
    // Stops the test before the buffer is read as a string, since its content is unspecified when
    // getcwd fails.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    CSingleInstance instance(root_ + "/");
    CommandLine parsed;
    ASSERT_EQ(ParseCommandLine({"vemorin", "shell", "/srv/a b", "rel/c", "/srv/d"}, kExecutable, parsed), 1);
    // The parser keeps names as typed; "rel/c" becomes absolute later, in ChooseStartupMode. The
    // extra parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(parsed.paths, (std::vector<std::string>{"/srv/a b", "rel/c", "/srv/d"}));
    const StartupDecision decision = ChooseStartupMode(parsed, instance);
    EXPECT_TRUE(decision.showWindow);
    EXPECT_FALSE(decision.saveOptions);
    EXPECT_EQ(decision.request.kind, StartupRequest::PathList);
    EXPECT_EQ(decision.request.paths, (std::vector<std::string>{"/srv/a b", std::string(cwd) + "/rel/c", "/srv/d"}));
    // A result other than 0 from access means that the lock file is absent, so the collecting path
    // was not entered.
    EXPECT_NE(access(Path(std::string(kShellLockName) + ".lock").c_str(), F_OK), 0) << "no collection was started";
}

} // namespace
