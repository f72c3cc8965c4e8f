// The editors that exist on the user's machine: the desktop's default for plain text, found
// through the mimeapps.list files and the desktop entries of a temporary XDG tree, and the
// hexadecimal editors on a temporary search path.

#include "app/EditorDefaults.h"

#include "common/ScopedEnvironment.h"
#include "common/TempFolderTest.h"
#include "settings/AppOptions.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <vector>

namespace {

namespace fs = std::filesystem;

class EditorDefaultsTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        fs::create_directories(Path("bin"));
        fs::create_directories(Path("config"));
        fs::create_directories(Path("data/applications"));
        fs::create_directories(Path("system/applications"));
        environment_.emplace_back("PATH", Path("bin"));
        environment_.emplace_back("HOME", Path("home"));
        environment_.emplace_back("XDG_CONFIG_HOME", Path("config"));
        environment_.emplace_back("XDG_CONFIG_DIRS", Path("etc-xdg"));
        environment_.emplace_back("XDG_DATA_HOME", Path("data"));
        environment_.emplace_back("XDG_DATA_DIRS", Path("system"));
        environment_.emplace_back("XDG_CURRENT_DESKTOP", "XFCE");
        environment_.emplace_back("TERMINAL", nullptr);
    }
    void TearDown() override
    {
        environment_.clear();
        TempFolderTest::TearDown();
    }

    std::string Program(const std::string& name)
    {
        const std::string path = Path("bin/" + name);
        WriteBytes(path, "#!/bin/sh\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    void Entry(const std::string& folder, const std::string& id, const std::string& exec,
               const std::string& more = std::string())
    {
        WriteBytes(Path(folder + "/" + id), "[Desktop Entry]\nType=Application\nName=E\nExec=" + exec + "\n" + more);
    }

    std::list<CScopedEnvironment> environment_;
};

TEST_F(EditorDefaultsTest, TheDesktopsDefaultForPlainTextIsTaken)
{
    const std::string mousepad = Program("mousepad");
    const std::string gedit = Program("gedit");
    Entry("system/applications", "org.xfce.mousepad.desktop", "mousepad %F");
    Entry("system/applications", "org.gnome.gedit.desktop", "gedit %U");
    Entry("data/applications", "wrapped.desktop", "flatpak run org.example.Editor %U");
    // The system's cache lists what can open text; the user's list names the default.
    WriteBytes(Path("system/applications/mimeinfo.cache"), "[MIME Cache]\ntext/plain=org.gnome.gedit.desktop;\n");
    EXPECT_EQ(DesktopTextEditor(), EditorCommand{gedit});
    WriteBytes(Path("config/mimeapps.list"),
               "[Added Associations]\ntext/plain=org.gnome.gedit.desktop;\n[Default Applications]\n"
               "text/plain=missing.desktop;wrapped.desktop;org.xfce.mousepad.desktop;\n");
    // A missing entry and one whose command an editor setting cannot carry are passed over.
    EXPECT_EQ(DesktopTextEditor(), EditorCommand{mousepad});
    // The desktop's own list comes first.
    WriteBytes(Path("config/XFCE-mimeapps.list"), "[Default Applications]\ntext/plain=org.gnome.gedit.desktop\n");
    EXPECT_EQ(DesktopTextEditor(), EditorCommand{gedit});
}

TEST_F(EditorDefaultsTest, WithoutAnEditorTheFileGoesToTheDesktop)
{
    EXPECT_EQ(DesktopTextEditor(), EditorCommand{});
    const std::string opener = Program("xdg-open");
    EXPECT_EQ(DesktopTextEditor(), EditorCommand{opener});
}

TEST_F(EditorDefaultsTest, TheFirstHexadecimalEditorOnThePathIsTaken)
{
    EXPECT_EQ(FindHexEditor(), "");
    const std::string bless = Program("bless");
    EXPECT_EQ(FindHexEditor(), bless);
    const std::string okteta = Program("okteta");
    // okteta is created after bless and still wins, so the order of preference comes from the
    // lookup and not from the folder.
    EXPECT_EQ(FindHexEditor(), okteta);
    // Written without chmod, the file has no execute permission and must not count as an editor.
    WriteBytes(Path("bin/ghex"), "not executable");
    EXPECT_EQ(FindHexEditor(), okteta);
}

// A handler whose entry needs a terminal runs in the terminal emulator ($TERMINAL first), or
// gives way to the next handler when there is none: started without one it quits at once.
struct TerminalCase {
    const char* name;
    std::vector<const char*> programs; // on the search path besides vim and xdg-open
    const char* terminalVariable; // null: unset
    // What is started: the program's name in bin/ and its arguments before the file.
    const char* program;
    std::vector<const char*> arguments;
};

void PrintTo(const TerminalCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerminalEntryTest : public EditorDefaultsTest, public ::testing::WithParamInterface<TerminalCase> { };

TEST_P(TerminalEntryTest, ATerminalProgramGetsATerminalOrGivesWay)
{
    const TerminalCase& c = GetParam();
    Program("vim");
    Program("xdg-open");
    for (const char* name : c.programs)
        Program(name);
    if (c.terminalVariable)
        setenv("TERMINAL", c.terminalVariable, 1);
    Entry("system/applications", "vim.desktop", "vim %F", "Terminal=true\n");
    Entry("system/applications", "org.xfce.mousepad.desktop", "mousepad %F", "Terminal=false\n");
    WriteBytes(Path("config/mimeapps.list"),
               "[Default Applications]\ntext/plain=vim.desktop;org.xfce.mousepad.desktop;\n");
    EditorCommand expected{Path(std::string("bin/") + c.program), {}};
    for (const char* argument : c.arguments)
        expected.arguments.push_back(std::string(argument) == "vim" ? Path("bin/vim") : argument);
    EXPECT_EQ(DesktopTextEditor(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, TerminalEntryTest,
    ::testing::Values(
        TerminalCase{
            "InTheDebianTerminal", {"x-terminal-emulator", "mousepad"}, nullptr, "x-terminal-emulator", {"-e", "vim"}},
        TerminalCase{"InTheUsersTerminal", {"x-terminal-emulator", "foot"}, "foot", "foot", {"-e", "vim"}},
        TerminalCase{
            "AMissingUsersTerminalGivesWay", {"x-terminal-emulator"}, "gone", "x-terminal-emulator", {"-e", "vim"}},
        TerminalCase{"WithoutATerminalTheNextHandler", {"mousepad"}, nullptr, "mousepad", {}},
        TerminalCase{"WithoutEitherTheDesktop", {}, nullptr, "xdg-open", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// The machine's editors stand in for missing built-in defaults only when a file is opened:
// the setting, which the options save, keeps what the user (or nobody) chose.
TEST_F(EditorDefaultsTest, OnlyMissingBuiltInDefaultsAreStandedInFor)
{
    if (access(kDefaultTextEditor, X_OK) == 0 || access(kDefaultHexEditor, X_OK) == 0)
        GTEST_SKIP() << "the built-in editors are installed here";
    const std::string okteta = Program("okteta");
    const std::string opener = Program("xdg-open");
    EXPECT_EQ(TextEditorCommand(kDefaultTextEditor), EditorCommand{opener});
    EXPECT_EQ(TextEditorCommand(""), EditorCommand{opener});
    EXPECT_EQ(HexEditorCommand(kDefaultHexEditor), EditorCommand{okteta});

    EXPECT_EQ(TextEditorCommand(Path("gone/editor")), EditorCommand{Path("gone/editor")});
    EXPECT_EQ(HexEditorCommand("$HOME/hex"), EditorCommand{Path("home/hex")});

    // Nothing to take: the setting's own program, which the launch names.
    std::filesystem::remove(okteta);
    EXPECT_EQ(HexEditorCommand(kDefaultHexEditor), EditorCommand{kDefaultHexEditor});
}

} // namespace
