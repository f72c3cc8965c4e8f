// The editors that exist on the user's machine: the desktop's default for plain text, found
// through the mimeapps.list files and the desktop entries of a temporary XDG tree, and the
// hexadecimal editors on a temporary search path.

#include "app/EditorDefaults.h"

#include "common/TempFolderTest.h"
#include "settings/AppOptions.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Each test sees a search path and an XDG tree under its own temporary folder, so the desktop
// settings of the machine do not decide the result. The environment belongs to the whole process,
// which is why SetUp saves every variable before changing it and TearDown puts it back.
class EditorDefaultsTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const char* name : {"PATH", "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                 "XDG_CURRENT_DESKTOP"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to "", so that TearDown can
            // unset it again instead of leaving it empty.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directories(Path("bin"));
        fs::create_directories(Path("config"));
        fs::create_directories(Path("data/applications"));
        fs::create_directories(Path("system/applications"));
        setenv("PATH", Path("bin").c_str(), 1);
        // The folders "home" and "etc-xdg" are named but not created here, so a lookup in them
        // finds nothing.
        setenv("HOME", Path("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", Path("etc-xdg").c_str(), 1);
        setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
        setenv("XDG_DATA_DIRS", Path("system").c_str(), 1);
        // This value matches the prefix of XFCE-mimeapps.list, which the first test writes last.
        setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        TempFolderTest::TearDown();
    }

    // Puts an executable into the one folder of the search path and returns its full path, the
    // form in which the lookups are expected to answer.
    std::string Program(const std::string& name)
    {
        const std::string path = Path("bin/" + name);
        WriteBytes(path, "#!/bin/sh\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    // The folder is relative to the temporary root, and id is the file name by which the lists and
    // the cache refer to the entry.
    void Entry(const std::string& folder, const std::string& id, const std::string& exec)
    {
        WriteBytes(Path(folder + "/" + id), "[Desktop Entry]\nType=Application\nName=E\nExec=" + exec + "\n");
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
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
    // No mimeapps.list exists yet, so the cache decides, although mousepad is installed too.
    EXPECT_EQ(DesktopTextEditor(), gedit);
    // The user's list also has gedit under the added associations, ahead of the defaults; the
    // result shows that the defaults section outranks it.
    WriteBytes(Path("config/mimeapps.list"),
               "[Added Associations]\ntext/plain=org.gnome.gedit.desktop;\n[Default Applications]\n"
               "text/plain=missing.desktop;wrapped.desktop;org.xfce.mousepad.desktop;\n");
    // A missing entry and one whose command an editor setting cannot carry are passed over.
    EXPECT_EQ(DesktopTextEditor(), mousepad);
    // The desktop's own list comes first.
    WriteBytes(Path("config/XFCE-mimeapps.list"), "[Default Applications]\ntext/plain=org.gnome.gedit.desktop\n");
    EXPECT_EQ(DesktopTextEditor(), gedit);
}

TEST_F(EditorDefaultsTest, WithoutAnEditorTheFileGoesToTheDesktop)
{
    EXPECT_EQ(DesktopTextEditor(), "");
    const std::string opener = Program("xdg-open");
    EXPECT_EQ(DesktopTextEditor(), opener);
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

TEST_F(EditorDefaultsTest, OnlyMissingBuiltInDefaultsAreReplaced)
{
    const std::string okteta = Program("okteta");
    const std::string opener = Program("xdg-open");
    AppOptions options;
    options.TextEditor = kDefaultTextEditor;
    options.HexEditor = kDefaultHexEditor;
    // The built-in paths are tested on the real file system, which the temporary PATH does not
    // hide. An installed one would be kept, and the expectations below would fail.
    if (access(kDefaultTextEditor, X_OK) == 0 || access(kDefaultHexEditor, X_OK) == 0)
        GTEST_SKIP() << "the built-in editors are installed here";
    ApplyEditorDefaults(options);
    EXPECT_EQ(options.TextEditor, opener);
    EXPECT_EQ(options.HexEditor, okteta);

    AppOptions chosen;
    // A user's own choice stays even when its file does not exist, and a variable in it is stored
    // unexpanded.
    chosen.TextEditor = Path("gone/editor");
    chosen.HexEditor = "$HOME/hex";
    ApplyEditorDefaults(chosen);
    EXPECT_EQ(chosen.TextEditor, Path("gone/editor"));
    EXPECT_EQ(chosen.HexEditor, "$HOME/hex");

    // Nothing to take: the setting stays, and the launch names it.
    std::filesystem::remove(okteta);
    // xdg-open is still on the path here, yet it does not stand in for a hexadecimal editor as it
    // does for a text editor.
    AppOptions none;
    none.HexEditor = kDefaultHexEditor;
    ApplyEditorDefaults(none);
    EXPECT_EQ(none.HexEditor, kDefaultHexEditor);
}

} // namespace
