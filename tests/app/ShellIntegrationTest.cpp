// The file-manager integration for a user: the files it writes (run as the file managers run
// them, so that the quoting of an awkward program path is shown to hold), the Thunar actions
// file it edits without touching the user's own actions, exactly what it removes again, and
// the plug-in it prefers.

#include "app/ShellIntegration.h"

#include "app/IntegrationFiles.h"
#include "app/ThunarActions.h"
#include "common/ChildProcess.h"
#include "common/ScopedEnvironment.h"
#include "common/TempFolderTest.h"
#include "fs/PathUtils.h"
#include "support/Prompt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The exit status of a command (no shell) that shares the test's standard streams.
int RunProgram(const std::vector<std::string>& command)
{
    return RunChild({.program = command[0],
                     .arguments = {command.begin() + 1, command.end()},
                     .input = ChildStream::Inherit,
                     .output = ChildStream::Inherit})
        .status;
}

// The permission bits, including set-id and sticky but not the file type; 0 when the path can not
// be examined.
unsigned Mode(const std::string& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The value of a key in a desktop-entry-like text.
std::string Value(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The "=" must follow the key directly, so "Name" does not match a "Name[de]=" line. The
        // first match wins, whatever group it is in, and a missing key looks like an empty value.
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

// A key file's string value with its escapes read: "\\" a backslash, "\s" a space.
std::string Unescaped(const std::string& value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The character after a backslash is consumed with it, so two backslashes and an "s" give
        // a backslash and an "s", not a space. A lone backslash at the end is kept.
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next;
        } else {
            unescaped += value[i];
        }
    }
    return unescaped;
}

// A desktop entry's Exec value as a launcher reads it: the string escapes first, then the
// arguments (double quotes with backslash escapes), then "%%" for a "%".
std::vector<std::string> ExecArguments(const std::string& value)
{
    const std::string unescaped = Unescaped(value);
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false, any = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Tested before the quote itself, so that an escaped quote inside an argument does not end
        // it. Outside quotes a backslash is an ordinary character.
        if (inQuotes && c == '\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == '"') {
            inQuotes = !inQuotes;
            // Remembers that a quote was seen, so that an empty quoted argument is kept although
            // there are no characters in it. A run of plain spaces sets nothing and so yields no
            // empty arguments.
            any = true;
        } else if (c == ' ' && !inQuotes) {
            if (any || !current.empty())
                arguments.push_back(current);
            current.clear();
            any = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            // A doubled percent sign collapses inside quotes as well as outside. A single one is
            // kept, so a field code such as %F comes out as the argument "%F".
            current += '%';
            ++i;
        } else {
            current += c;
        }
    }
    if (any || !current.empty())
        arguments.push_back(current);
    return arguments;
}

std::string XmlUnescaped(std::string text)
{
    // The ampersand comes last: "&amp;lt;" has to become "&lt;", and would end as "<" if its
    // ampersand were restored first.
    for (auto [entity, character] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::string(entity).size(), character);
    }
    return text;
}

// Gives each test a program and the data and config folders beneath the temporary folder, so the
// files are written there and not into the user's real settings. The program is a script that
// records its arguments; tests start it through the written files and compare the record with
// Expected().
class ShellIntegrationTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // A program path with a space, a quote and a percent sign, which each syntax must carry.
        ASSERT_TRUE(fs::create_directories(Path("bin dir")));
        program_ = Path("bin dir/ve'mo%rin");
        // The script writes its arguments to its own path plus ".args", each ended by a NUL byte,
        // so spaces, quotes and line breaks within an argument stay distinguishable from its end.
        WriteBytes(program_, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.args\"\n");
        ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
        setup_.executablePath = program_;
        // The data folder comes first and the config folder second; the path helpers below count
        // on that order.
        setup_.folders = {Path("data"), Path("config")};
        verb_ = "Open with ve'mo%rin";
    }

    std::vector<std::string> Recorded()
    {
        std::vector<std::string> arguments;
        const std::string text = ReadBytes(program_ + ".args");
        // Each argument runs up to its NUL: "shell", NUL, "-n", NUL gives two entries. An empty
        // argument is kept, and bytes after the last NUL would be dropped.
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(text.substr(start, end - start));
        // Without the removal, a later launch that never reached the program would be judged by
        // this record.
        fs::remove(program_ + ".args");
        return arguments;
    }

    // What the file managers that parse a command like a shell do with %F.
    std::vector<std::string> RunCommand(std::string command)
    {
        // The command must contain %F, because replace throws std::out_of_range for a position of
        // npos.
        const std::size_t field = command.find("%F");
        command.replace(field, 2, ShellQuoted(kPaths[0]) + " " + ShellQuoted(kPaths[1]));
        // A failed run gives a vector that can not equal Expected(), so the comparison fails and
        // shows why.
        return RunProgram({"/bin/sh", "-c", command}) == 0 ? Recorded() : std::vector<std::string>{"(failed)"};
    }

    std::vector<std::string> Expected() const { return {"shell", kPaths[0], kPaths[1]}; }

    std::string Thunar() const { return Path("config/Thunar/uca.xml"); }
    std::string NautilusScript() const { return Path("data/nautilus/scripts/") + verb_; }
    std::string CajaScript() const { return Path("config/caja/scripts/") + verb_; }
    std::string ServiceMenu() const { return Path("data/kio/servicemenus/ve'mo%rin.desktop"); }
    std::string NemoAction() const { return Path("data/nemo/actions/ve'mo%rin.nemo_action"); }
    std::string Icon() const { return Path("data/icons/hicolor/scalable/apps/vemorin.svg"); }
    std::vector<std::string> AllFiles() const
    {
        return {NautilusScript(), CajaScript(), ServiceMenu(), NemoAction(), Icon(), Thunar()};
    }

    // The first path has spaces, both kinds of quote and a command substitution; the second looks
    // like an option. Weak quoting would split the first or run the substitution.
    const std::string kPaths[2] = {"/srv/a b/it's \"x\" $(id).txt", "-n"};
    std::string program_;
    std::string verb_;
    ShellIntegrationSetup setup_;
};

TEST_F(ShellIntegrationTest, ApplyWritesEveryFileSoThatItRunsTheProgramWithTheSelection)
{
    // A first argument of 1 installs and 0 removes. The result is 1 for success and 0 when a part
    // could not be done, even though the other parts are still carried out.
    ASSERT_EQ(ApplyShellIntegration(1, setup_), 1);
    for (const std::string& script : {NautilusScript(), CajaScript()}) {
        EXPECT_EQ(Mode(script), 0755u) << script;
        // A script gets the selection as its own arguments, so it is started directly, which also
        // needs the execute bits checked above.
        ASSERT_EQ(RunProgram({script, kPaths[0], kPaths[1]}), 0) << script;
        EXPECT_EQ(Recorded(), Expected()) << script;
    }

    const std::string menu = ReadBytes(ServiceMenu());
    EXPECT_EQ(Mode(ServiceMenu()), 0755u);
    EXPECT_EQ(Value(menu, "Type"), "Service");
    EXPECT_EQ(Value(menu, "MimeType"), "all/all;");
    EXPECT_EQ(Value(menu, "Name"), verb_);
    EXPECT_EQ(Value(menu, "Icon"), "vemorin");
    // This value is split up but not run: %F must stand as an argument of its own, where a
    // launcher puts the selection.
    EXPECT_EQ(ExecArguments(Value(menu, "Exec")), (std::vector<std::string>{program_, "shell", "%F"}));

    const std::string action = ReadBytes(NemoAction());
    EXPECT_EQ(Value(action, "Name"), verb_);
    EXPECT_EQ(Value(action, "Selection"), "notnone");
    EXPECT_EQ(Value(action, "Extensions"), "any;");
    // The key file's string escapes have to come off before a shell sees the command; its own
    // quoting must then carry the awkward program path.
    EXPECT_EQ(RunCommand(Unescaped(Value(action, "Exec"))), Expected());

    const std::string uca = ReadBytes(Thunar());
    EXPECT_EQ(uca.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n", 0), 0u) << uca;
    // "<command>" is 9 characters long, so this is the offset of the first character of its
    // content.
    const std::size_t command = uca.find("<command>") + 9;
    std::string thunarCommand = XmlUnescaped(uca.substr(command, uca.find("</command>") - command));
    // The layers come off in the reverse order of writing: XML entities first, then doubled
    // percent signs, then the shell's quoting. "mo%%rin" becomes "mo%rin", while the single sign
    // of %F stays for RunCommand to replace.
    for (std::size_t at; (at = thunarCommand.find("%%")) != std::string::npos;)
        thunarCommand.replace(at, 2, "%");
    EXPECT_EQ(RunCommand(thunarCommand), Expected());
    EXPECT_NE(uca.find("<name>Open with ve'mo%rin</name>"), std::string::npos);
    EXPECT_NE(uca.find("<directories/>"), std::string::npos);

    const std::string icon = ReadBytes(Icon());
    EXPECT_NE(icon.find("<svg"), std::string::npos);
    EXPECT_NE(icon.find(kIntegrationMarker), std::string::npos);
}

// Thunar's file as the user left it: two actions of theirs, in Thunar's own layout.
const char kUsersActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon>utilities-terminal</icon>\n"
    "\t<name>Open Terminal Here</name>\n\t<unique-id>1600000000000000-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n\t<directories/>\n</action>\n<action>\n\t<icon></icon>\n\t<name>Checksum</name>\n"
    "\t<unique-id>1600000000000001-2</unique-id>\n\t<command>sha256sum %F &gt; /tmp/sums</command>\n"
    "\t<patterns>*</patterns>\n\t<other-files/>\n</action>\n</actions>\n";

TEST_F(ShellIntegrationTest, ClearingRemovesExactlyWhatWasWrittenAndKeepsTheUsersOwn)
{
    // The mode 0600 is the user's choice and has to survive the edit of the file, as checked
    // below.
    ASSERT_EQ(ReplaceFileContent(Thunar(), kUsersActions, 0600), 1);
    ASSERT_EQ(ReplaceFileContent(Path("data/nautilus/scripts/My script"), "#!/bin/sh\n", 0755), 1);
    // The user's own file where the Caja script would go is neither replaced nor removed.
    ASSERT_EQ(ReplaceFileContent(CajaScript(), "#!/bin/sh\necho mine\n", 0700), 1);

    ASSERT_EQ(ApplyShellIntegration(1, setup_), 0) << "the user's Caja script is in the way";
    // A second installation must replace the Thunar entry of the first, not add another beside it.
    ASSERT_EQ(ApplyShellIntegration(1, setup_), 0);
    const std::string uca = ReadBytes(Thunar());
    // When the first and the last occurrence are at the same offset, there can not be two.
    EXPECT_EQ(uca.find("vemorin-integration-"), uca.rfind("vemorin-integration-")) << "one entry after two installs";
    // The closing tag with its line break takes 11 bytes and sizeof counts the final NUL, so
    // taking off 12 leaves the text up to "</actions>". The user's actions must stay in front,
    // byte for byte.
    EXPECT_EQ(uca.find(std::string(kUsersActions).substr(0, sizeof kUsersActions - 12)), 0u) << uca;
    EXPECT_EQ(Mode(Thunar()), 0600u);
    for (const std::string& file : {NautilusScript(), ServiceMenu(), NemoAction(), Icon()})
        EXPECT_TRUE(fs::exists(file)) << file;

    ASSERT_EQ(ApplyShellIntegration(0, setup_), 1);
    // Removal has to restore the file exactly, layout and line breaks included.
    EXPECT_EQ(ReadBytes(Thunar()), kUsersActions);
    for (const std::string& file : {NautilusScript(), ServiceMenu(), NemoAction(), Icon()})
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(ReadBytes(CajaScript()), "#!/bin/sh\necho mine\n");
    EXPECT_TRUE(fs::exists(Path("data/nautilus/scripts/My script")));
    // Removing what is not there is no failure.
    EXPECT_EQ(ApplyShellIntegration(0, setup_), 1);
}

TEST_F(ShellIntegrationTest, AThunarFileOfAnotherShapeIsLeftAlone)
{
    ASSERT_EQ(ReplaceFileContent(Thunar(), "not an actions file\n", 0644), 1);
    EXPECT_EQ(ApplyShellIntegration(1, setup_), 0);
    EXPECT_EQ(ReadBytes(Thunar()), "not an actions file\n");
    // The refused Thunar file makes the result 0 but does not stop the other files from being
    // written.
    EXPECT_TRUE(fs::exists(NautilusScript()));
}

// A plug-in beside the program that registers itself replaces the files; one that fails
// leaves the program to write them. Every installation removes first.
TEST_F(ShellIntegrationTest, APluginThatRegistersTakesThePlaceOfTheFiles)
{
    const std::string plugin = Path("VemorinShellExt64.so");
    fs::copy_file(GetModuleDirectory() + "libvemorin-shellext-standin.so", plugin);
    setup_.pluginPath = plugin;
    // The plug-in reads both variables at each call, so they have to be set before the
    // installation. It appends to the log, which thus keeps the order of calls across the whole
    // test.
    setenv("VEMORIN_SHELLEXT_LOG", Path("calls").c_str(), 1);
    setenv("VEMORIN_SHELLEXT_RESULT", "0", 1);
    EXPECT_EQ(ApplyShellIntegration(1, setup_), 1);
    EXPECT_EQ(ReadBytes(Path("calls")), "DllUnregisterServer\nDllRegisterServer\n");
    for (const std::string& file : AllFiles())
        EXPECT_FALSE(fs::exists(file)) << file;

    // The hexadecimal prefix is understood because the number is parsed with base 0. As a 32-bit
    // signed result it is negative, and the installation is expected to fall back to the files and
    // still report 1.
    setenv("VEMORIN_SHELLEXT_RESULT", "0x80004005", 1);
    EXPECT_EQ(ApplyShellIntegration(1, setup_), 1);
    for (const std::string& file : AllFiles())
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(ApplyShellIntegration(0, setup_), 1);
    // Thunar's own file is not in this list, so the test does not require it to disappear.
    for (const std::string& file : {NautilusScript(), CajaScript(), ServiceMenu(), NemoAction(), Icon()})
        EXPECT_FALSE(fs::exists(file)) << file;
    // Two calls come from the first installation, two from the one whose registration failed, and
    // one from the removal.
    EXPECT_EQ(ReadBytes(Path("calls")), "DllUnregisterServer\nDllRegisterServer\nDllUnregisterServer\n"
                                        "DllRegisterServer\nDllUnregisterServer\n");
    // The environment belongs to the whole process, so later tests would otherwise inherit these
    // values.
    unsetenv("VEMORIN_SHELLEXT_LOG");
    unsetenv("VEMORIN_SHELLEXT_RESULT");
}

// A plug-in is code run in the user's process: it is loaded only where nobody but the user can
// have put it, by the rule the options file follows (its folder and the file belong to the
// user, nobody else may write them, the file is no link). Anywhere else it is not even opened,
// and the program writes the files itself.
struct PluginCase {
    const char* name;
    unsigned folderMode;
    unsigned fileMode;
    bool link; // the plug-in's name is a link to a private copy
    bool otherFolderOwner;
    bool otherFileOwner;
};

void PrintTo(const PluginCase& c, std::ostream* out)
{
    *out << c.name;
}

class PluginRuleTest : public ShellIntegrationTest, public ::testing::WithParamInterface<PluginCase> { };

// Somebody else: no account needed, only a number that is not the user's.
constexpr uid_t kOtherUser = 54321;

TEST_P(PluginRuleTest, APluginOthersCouldHavePlacedIsNeverLoaded)
{
    const PluginCase& c = GetParam();
    if ((c.otherFolderOwner || c.otherFileOwner) && geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const std::string folder = Path("program");
    ASSERT_TRUE(fs::create_directories(folder));
    const std::string standIn = GetModuleDirectory() + "libvemorin-shellext-standin.so";
    const std::string plugin = folder + "/VemorinShellExt64.so";
    if (c.link) {
        fs::copy_file(standIn, Path("private.so"));
        fs::create_symlink(Path("private.so"), plugin);
    } else {
        fs::copy_file(standIn, plugin);
        ASSERT_EQ(chmod(plugin.c_str(), c.fileMode), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    if (c.otherFileOwner) {
        ASSERT_EQ(chown(plugin.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    }
    if (c.otherFolderOwner) {
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
    }
    setup_.pluginPath = plugin;
    CScopedEnvironment log("VEMORIN_SHELLEXT_LOG", Path("calls").c_str());
    CScopedEnvironment result("VEMORIN_SHELLEXT_RESULT", "0");

    EXPECT_EQ(ApplyShellIntegration(1, setup_), 1);
    EXPECT_FALSE(fs::exists(Path("calls"))) << ReadBytes(Path("calls"));
    for (const std::string& file : AllFiles()) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    EXPECT_EQ(ApplyShellIntegration(0, setup_), 1);
    EXPECT_FALSE(fs::exists(Path("calls"))) << ReadBytes(Path("calls"));
    EXPECT_FALSE(fs::exists(NautilusScript()));
}

INSTANTIATE_TEST_SUITE_P(Plugin, PluginRuleTest,
                         ::testing::Values(PluginCase{"FolderWritableByOthers", 0777, 0755, false, false, false},
                                           PluginCase{"FolderWritableByGroup", 0775, 0755, false, false, false},
                                           PluginCase{"FileWritableByOthers", 0755, 0757, false, false, false},
                                           PluginCase{"FileWritableByGroup", 0755, 0775, false, false, false},
                                           PluginCase{"FileIsALink", 0755, 0755, true, false, false},
                                           PluginCase{"FolderOfAnotherUser", 0755, 0755, false, true, false},
                                           PluginCase{"FileOfAnotherUser", 0755, 0755, false, false, true}),
                         [](const ::testing::TestParamInfo<PluginCase>& param) {
                             return std::string(param.param.name);
                         });

// The integration of a user whose home folder is a throwaway one: HOME points at it and the XDG
// variables are cleared, so that every file goes where it goes for a real user.
class HomeIntegrationTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::create_directories(Path("home")));
        setup_.executablePath = Path("vemorin");
        WriteBytes(setup_.executablePath, "#!/bin/sh\n");
        setup_.folders = CurrentUserFolders();
        ASSERT_EQ(setup_.folders.configHome, Path("home/.config"));
        previous_ = CPrompt::Install(&prompt_);
        prompt_.SetEcho(false);
    }
    void TearDown() override { CPrompt::Install(previous_); }

    std::string Uca() const { return Path("home/.config/Thunar/uca.xml"); }
    std::string Script() const { return Path("home/.local/share/nautilus/scripts/Open with vemorin"); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : prompt_.Messages())
            texts.push_back(message.text);
        return texts;
    }

    CScopedEnvironment home_{"HOME", (root_ + "/home").c_str()};
    CScopedEnvironment config_{"XDG_CONFIG_HOME", nullptr};
    CScopedEnvironment data_{"XDG_DATA_HOME", nullptr};
    ShellIntegrationSetup setup_;
    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
};

// What may sit at a file's name instead of a file the program can use.
enum class Hostile { Fifo, LinkToDevZero, TooLarge, DanglingLink, LinkToOthersFile };

struct HostileCase {
    const char* name;
    bool thunar; // uca.xml, else the Nautilus script
    Hostile kind;
    const char* reason;
    // Removal has to read it too (uca.xml's action), and so fails.
    bool removalFails;
    // Removal takes the name away: a link to a file with the program's marker is the entry
    // itself (the file it leads to stays).
    bool removalTakesTheName = false;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostileFileTest : public HomeIntegrationTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // Puts the thing in place; false when this machine cannot (giving a file away needs root).
    bool Place(const std::string& path)
    {
        const HostileCase& c = GetParam();
        fs::create_directories(fs::path(path).parent_path());
        switch (c.kind) {
        case Hostile::Fifo: return mkfifo(path.c_str(), 0600) == 0;
        case Hostile::LinkToDevZero: return symlink("/dev/zero", path.c_str()) == 0;
        case Hostile::TooLarge: return WriteBytes(path, std::string(kIntegrationFileMaxBytes + 1, ' '));
        case Hostile::DanglingLink: return symlink(Path("nowhere/file").c_str(), path.c_str()) == 0;
        case Hostile::LinkToOthersFile:
            if (geteuid() != 0)
                return false;
            // Content the program would take as its own: actions, or a script with its marker.
            fs::create_directories(Path("others"));
            WriteBytes(Path("others/file"), c.thunar ? std::string(kUsersActions)
                                                     : "#!/bin/sh\n# " + std::string(kIntegrationMarker) + "\n");
            return chown(Path("others/file").c_str(), 54321, static_cast<gid_t>(-1)) == 0 &&
                   symlink(Path("others/file").c_str(), path.c_str()) == 0;
        }
        return false;
    }
    // The kind of thing at path and what tells it apart, so that any change shows.
    static std::string State(const std::string& path)
    {
        struct stat info { };
        if (lstat(path.c_str(), &info) != 0)
            return "missing";
        if (S_ISLNK(info.st_mode))
            return "link to " + fs::read_symlink(path).string();
        if (S_ISFIFO(info.st_mode))
            return "fifo";
        return "file of " + std::to_string(info.st_size) + " bytes";
    }
};

// Nothing blocks, nothing is read past the cap, nothing is replaced: the Options' Apply ends
// with a box that names the file and why, and the thing stays as it was.
TEST_P(HostileFileTest, IsRefusedWithAMessageAndLeftAsItWas)
{
    const HostileCase& c = GetParam();
    const std::string path = c.thunar ? Uca() : Script();
    if (!Place(path))
        GTEST_SKIP() << "giving a file to another user needs root";
    const std::string before = State(path);
    const std::string others = ReadBytes(Path("others/file"));

    EXPECT_EQ(ApplyShellIntegration(1, setup_), 0);
    ASSERT_EQ(prompt_.Messages().size(), 1u);
    EXPECT_EQ(prompt_.Messages()[0].title, "Error");
    EXPECT_NE(Texts()[0].find("\r\n" + path + ": " + c.reason), std::string::npos) << Texts()[0];
    EXPECT_EQ(State(path), before);
    EXPECT_EQ(ReadBytes(Path("others/file")), others);
    EXPECT_FALSE(fs::exists(Path("nowhere")));

    EXPECT_EQ(ApplyShellIntegration(0, setup_), c.removalFails ? 0 : 1);
    EXPECT_EQ(prompt_.Messages().size(), c.removalFails ? 2u : 1u);
    EXPECT_EQ(State(path), c.removalTakesTheName ? "missing" : before);
    EXPECT_EQ(ReadBytes(Path("others/file")), others);
    EXPECT_EQ(FolderNames(fs::path(path).parent_path()),
              c.removalTakesTheName ? std::vector<std::string>{} : std::vector<std::string>{fs::path(path).filename()})
        << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Home, HostileFileTest,
    ::testing::Values(
        HostileCase{"ThunarFifo", true, Hostile::Fifo, "is not a regular file", true},
        HostileCase{"ThunarLinkToDevZero", true, Hostile::LinkToDevZero, "is not a regular file", true},
        HostileCase{"ThunarTooLarge", true, Hostile::TooLarge, "is larger than 16 MiB", true},
        HostileCase{"ThunarDanglingLink", true, Hostile::DanglingLink, "is a link to a missing file", false},
        HostileCase{"ThunarLinkToOthersFile", true, Hostile::LinkToOthersFile, "is a link to a file of another user",
                    false},
        HostileCase{"ScriptFifo", false, Hostile::Fifo, "is not a regular file", false},
        HostileCase{"ScriptLinkToDevZero", false, Hostile::LinkToDevZero, "is not a regular file", false},
        HostileCase{"ScriptTooLarge", false, Hostile::TooLarge, "is larger than 16 MiB", false},
        HostileCase{"ScriptDanglingLink", false, Hostile::DanglingLink, "is a link to a missing file", false},
        HostileCase{"ScriptLinkToOthersFile", false, Hostile::LinkToOthersFile, "is a link to a file of another user",
                    false, true}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.name); });

// Dotfiles kept in a repository: uca.xml is a link into it. The link stays; its target, the
// user's, is edited in place (its mode kept) and given back byte for byte on removal.
TEST_F(HomeIntegrationTest, AThunarFileThatIsALinkIsEditedThroughIt)
{
    const std::string target = Path("dotfiles/thunar/uca.xml");
    ASSERT_TRUE(fs::create_directories(Path("dotfiles/thunar")) && WriteBytes(target, kUsersActions));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(fs::create_directories(Path("home/.config/Thunar")));
    // A relative link, as a dotfiles manager makes them.
    fs::create_symlink("../../../dotfiles/thunar/uca.xml", Uca());

    EXPECT_EQ(ApplyShellIntegration(1, setup_), 1) << (Texts().empty() ? "" : Texts()[0]);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(fs::read_symlink(Uca()), "../../../dotfiles/thunar/uca.xml");
    const std::string edited = ReadBytes(target);
    EXPECT_EQ(edited.rfind(std::string(kUsersActions).substr(0, sizeof kUsersActions - 12), 0), 0u) << edited;
    EXPECT_NE(edited.find(ThunarActionId(setup_.executablePath)), std::string::npos);
    EXPECT_EQ(Mode(target), 0640u);

    EXPECT_EQ(ApplyShellIntegration(0, setup_), 1);
    EXPECT_EQ(fs::read_symlink(Uca()), "../../../dotfiles/thunar/uca.xml");
    EXPECT_EQ(ReadBytes(target), kUsersActions);
    EXPECT_EQ(FolderNames(Path("dotfiles/thunar")), std::vector<std::string>{"uca.xml"});
    EXPECT_EQ(FolderNames(Path("home/.config/Thunar")), std::vector<std::string>{"uca.xml"});
}

// The same for a file the program writes whole: a link to a script of an earlier installation
// stays, and the script it leads to is rewritten; switching off takes the link away.
TEST_F(HomeIntegrationTest, AScriptThatIsALinkIsWrittenThroughIt)
{
    const std::string target = Path("dotfiles/script");
    ASSERT_TRUE(fs::create_directories(Path("dotfiles")));
    ASSERT_TRUE(WriteBytes(target, "#!/bin/sh\n# " + std::string(kIntegrationMarker) + "\nexec /old/vemorin\n"));
    ASSERT_TRUE(fs::create_directories(fs::path(Script()).parent_path()));
    fs::create_symlink(target, Script());

    EXPECT_EQ(ApplyShellIntegration(1, setup_), 1) << (Texts().empty() ? "" : Texts()[0]);
    EXPECT_EQ(fs::read_symlink(Script()), target);
    EXPECT_NE(ReadBytes(target).find(ShellQuoted(setup_.executablePath) + " shell"), std::string::npos);
    EXPECT_EQ(Mode(target), 0755u);
    EXPECT_EQ(FolderNames(Path("dotfiles")), std::vector<std::string>{"script"});

    EXPECT_EQ(ApplyShellIntegration(0, setup_), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Script())));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(Texts().empty());
}

TEST(ShellVerbNameTest, IsTheProgramsNameWithoutItsExtension)
{
    EXPECT_EQ(ShellVerbName("/opt/app/Vemorin64.exe"), "Open with Vemorin64");
    EXPECT_EQ(ShellVerbName("/usr/bin/vemorin"), "Open with vemorin");
    // The dot in a folder's name starts no extension, and in the next case a dot with nothing
    // behind it stays in the name.
    EXPECT_EQ(ShellVerbName("/a/b.c/vemorin"), "Open with vemorin");
    EXPECT_EQ(ShellVerbName("/a/name."), "Open with name.");
    // "Open with " takes 10 characters, so 117 of the 200 remain and the whole verb is 127 long.
    EXPECT_EQ(ShellVerbName("/a/" + std::string(200, 'x')), "Open with " + std::string(117, 'x'));
}

// The desktop entry validates, runs one process with the whole selection, and never makes the
// program a handler of folders.
TEST(DesktopEntryTest, ValidatesAndTakesNoFolders)
{
    // Three steps up from this source file lead past app and tests to the top folder, so the test
    // needs the source tree where it was compiled.
    const std::string entry = fs::path(__FILE__).parent_path().parent_path().parent_path() /
                              "resources/vemorin.desktop";
    const std::string text = ReadBytes(entry);
    ASSERT_FALSE(text.empty()) << entry;
    EXPECT_EQ(text.find("inode/directory"), std::string::npos);
    EXPECT_EQ(Value(text, "Exec"), "vemorin shell %F");
    // Skipping comes after the checks that need no tool, so those still count where the validator
    // is absent.
    if (access("/usr/bin/desktop-file-validate", X_OK) != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian's desktop-file-utils)";
    EXPECT_EQ(RunProgram({"/usr/bin/desktop-file-validate", entry}), 0);
}

} // namespace
