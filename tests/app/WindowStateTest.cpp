/*
 * Writes window.ini files, through CWindowState or by hand, and checks both the values read back
 * and the exact bytes on disk. Saving and loading use separate CWindowState objects, so a value
 * can pass between them only through the file. Two kinds of trouble are kept apart: a damaged
 * value leaves its default while Load still succeeds, but a missing or unreadable file, or a link
 * or folder in its place, makes Load fail.
 */
#include "app/WindowState.h"
#include "common/ScopedEnvironment.h"

#include "common/TempFolderTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace {

class WindowStateTest : public TempFolderTest {
protected:
    // Binary mode keeps each CR and LF as stored, since the tests compare line endings. A file
    // that cannot be opened gives an empty string.
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // There is no call to Load here, so whatever else a test finds kept in the file was carried
    // over without the caller asking for it.
    bool Saved(const std::string& path, bool shown) const
    {
        CWindowState state(path);
        state.SetMenuBarShown(shown);
        return state.Save();
    }
    // Sets `shown` even when Load fails, so that a test can see the default. Callers start it at
    // the opposite of what they expect, which proves that it was written.
    bool Loaded(const std::string& path, bool& shown) const
    {
        CWindowState state(path);
        const bool read = state.Load();
        shown = state.MenuBarShown();
        return read;
    }
};

} // namespace

TEST_F(WindowStateTest, AFileThatIsMissingGivesTheShownMenuBar)
{
    bool shown = false;
    EXPECT_FALSE(Loaded(Path("none/window.ini"), shown));
    EXPECT_TRUE(shown);
}

// Neither folder of the path exists at first. The new file holds the MenuBar line alone, so layout
// values that were not set are not written out as defaults.
TEST_F(WindowStateTest, TheChoiceReadsBackAndTheFolderIsMade)
{
    const std::string path = Path("state/vemorin/window.ini");
    ASSERT_TRUE(Saved(path, false));
    EXPECT_EQ(Read(path), "[Window]\r\nMenuBar=0\r\n");
    bool shown = true;
    EXPECT_TRUE(Loaded(path, shown));
    EXPECT_FALSE(shown);
    ASSERT_TRUE(Saved(path, true));
    EXPECT_TRUE(Loaded(path, shown));
    EXPECT_TRUE(shown);
}

// The MenuBar line is changed in its place, and the LF endings stay although a new file gets CR
// LF. Geometry=abc is no valid geometry, yet it is kept as it stands.
TEST_F(WindowStateTest, KeysItDoesNotKnowStayInTheFile)
{
    const std::string path = tempFolder_.Write("window.ini", "[Window]\nGeometry=abc\nMenuBar=1\n[Later]\nX=2\n");
    ASSERT_TRUE(Saved(path, false));
    EXPECT_EQ(Read(path), "[Window]\nGeometry=abc\nMenuBar=0\n[Later]\nX=2\n");
}

// Covers values near the edge of what is accepted: a negative first number in the geometry and a
// column width of 0. MenuBar=1 appears without having been set.
TEST_F(WindowStateTest, TheLayoutReadsBackInTheFile)
{
    const std::string path = Path("state/window.ini");
    {
        CWindowState state(path);
        state.SetWindowGeometry(CWindowState::Geometry{-20, 40, 1344, 728});
        state.SetMaximised(true);
        state.SetColumnWidths({220, 333, 0, 100, 110, 900});
        state.SetSplitterSizes({500, 170});
        state.SetRulePaneShown(false);
        ASSERT_TRUE(state.Save());
    }
    EXPECT_EQ(Read(path), "[Window]\r\nMenuBar=1\r\nGeometry=-20,40,1344,728\r\nMaximised=1\r\n"
                          "ColumnWidths=220,333,0,100,110,900\r\nSplitter=500,170\r\nRulePane=0\r\n");
    // A second object, made after the first is gone, so these values come from the file.
    CWindowState state(path);
    ASSERT_TRUE(state.Load());
    EXPECT_EQ(state.WindowGeometry(), (CWindowState::Geometry{-20, 40, 1344, 728}));
    EXPECT_TRUE(state.Maximised());
    EXPECT_EQ(state.ColumnWidths(), (std::vector<int>{220, 333, 0, 100, 110, 900}));
    EXPECT_EQ(state.SplitterSizes(), (std::vector<int>{500, 170}));
    EXPECT_FALSE(state.RulePaneShown());
}

struct DamagedLayoutCase {
    const char* name;
    std::string values;
};

class WindowStateLayoutDamageTest : public WindowStateTest, public ::testing::WithParamInterface<DamagedLayoutCase> { };

// Each damaged value keeps its default, and the good ones beside it still read.
TEST_P(WindowStateLayoutDamageTest, ADamagedLayoutValueKeepsItsDefault)
{
    // MenuBar=0 differs from its default, so reading it as not shown proves that the damage beside
    // it did not make the whole file count for nothing.
    const std::string path = tempFolder_.Write("window.ini", "[Window]\nMenuBar=0\n" + GetParam().values);
    CWindowState state(path);
    ASSERT_TRUE(state.Load());
    EXPECT_FALSE(state.MenuBarShown());
    // A damaged geometry gives no value at all, not one filled with zeros or with the numbers that
    // could be read.
    EXPECT_FALSE(state.WindowGeometry());
    EXPECT_FALSE(state.Maximised());
    EXPECT_TRUE(state.ColumnWidths().empty());
    EXPECT_TRUE(state.SplitterSizes().empty());
    EXPECT_TRUE(state.RulePaneShown());
}

// A list is taken whole or not at all: "1,2," gives no column widths, not 1 and 2. A plus sign or
// a space also spoils it, and 99999999999999999999 is more than 64 bits hold. Keys that a case
// leaves out must give the same defaults as damaged ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStateLayoutDamageTest,
    ::testing::Values(
        DamagedLayoutCase{"words", "Geometry=a,b,c,d\nColumnWidths=wide\nSplitter=x,y\nMaximised=yes\nRulePane=no\n"},
        DamagedLayoutCase{"empty", "Geometry=\nColumnWidths=\nSplitter=\nMaximised=\nRulePane=\n"},
        DamagedLayoutCase{"wrong_counts", "Geometry=1,2,3\nSplitter=1,2,3\n"},
        DamagedLayoutCase{"empty_items", "Geometry=1,,3,4\nColumnWidths=1,2,\nSplitter=,5\n"},
        DamagedLayoutCase{"spaces_and_signs", "Geometry=1, 2,3,4\nColumnWidths=+5,6\nSplitter=1 ,2\n"},
        DamagedLayoutCase{"negative_sizes", "Geometry=0,0,-700,450\nColumnWidths=100,-1\nSplitter=-5,100\n"},
        DamagedLayoutCase{"zero_frame", "Geometry=0,0,0,450\n"},
        DamagedLayoutCase{"past_the_bounds", "Geometry=0,0,100001,450\nColumnWidths=99999999999999999999\n"
                                             "Splitter=100,100001\n"},
        DamagedLayoutCase{"too_many_columns", "ColumnWidths=" +
                                                  [] {
                                                      std::string many = "1";
                                                      // Starts from one item and adds kMaximumSizes more,
                                                      // which makes one too many: a limit of 3 would give
                                                      // "1,1,1,1".
                                                      for (size_t i = 0; i < CWindowState::kMaximumSizes; ++i)
                                                          many += ",1";
                                                      return many;
                                                  }() +
                                                  "\n"}),
    [](const ::testing::TestParamInfo<DamagedLayoutCase>& param) { return std::string(param.param.name); });

struct DamagedCase {
    const char* name;
    std::string bytes;
    bool readable; // the file is read (its damage is in the value)
};

class WindowStateDamageTest : public WindowStateTest, public ::testing::WithParamInterface<DamagedCase> { };

// The repair saves false, the opposite of the default, so the last load cannot pass by falling
// back again.
TEST_P(WindowStateDamageTest, ADamagedFileGivesTheDefaultAndIsRepairedByTheNextSave)
{
    const std::string path = tempFolder_.Write("window.ini", GetParam().bytes);
    bool shown = false;
    EXPECT_EQ(Loaded(path, shown), GetParam().readable);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(Saved(path, false));
    EXPECT_TRUE(Loaded(path, shown));
    EXPECT_FALSE(shown);
}

// Even the empty file counts as read. In "another_section" a reader that ignored section names
// would take the 0 and hide the menu bar. The binary case passes its length of 11 because it
// begins with a NUL, at which a plain C string would end.
INSTANTIATE_TEST_SUITE_P(Cases, WindowStateDamageTest,
                         ::testing::Values(DamagedCase{"a_word", "[Window]\r\nMenuBar=no\r\n", true},
                                           DamagedCase{"empty_value", "[Window]\r\nMenuBar=\r\n", true},
                                           DamagedCase{"a_number", "[Window]\r\nMenuBar=2\r\n", true},
                                           DamagedCase{"another_section", "[Other]\r\nMenuBar=0\r\n", true},
                                           DamagedCase{"binary", std::string("\x00\xff\xfe[W\x00\x01=0\n\x80", 11),
                                                       true},
                                           DamagedCase{"empty_file", "", true}),
                         [](const ::testing::TestParamInfo<DamagedCase>& p) { return p.param.name; });

TEST_F(WindowStateTest, AnUnreadableFileGivesTheDefault)
{
    // Permission bits do not stop root, so the load would succeed and the test would fail for no
    // fault of the code.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    // The file says 0, so a load that got through would show as a hidden menu bar. Its mode is
    // taken away only after it is written.
    const std::string path = tempFolder_.Write("window.ini", "[Window]\r\nMenuBar=0\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    bool shown = false;
    EXPECT_FALSE(Loaded(path, shown));
    EXPECT_TRUE(shown);
}

// The target holds 0 and the save asks for 1, so following the link would show either way: as a
// hidden menu bar on loading, or as changed bytes in the target on saving.
TEST_F(WindowStateTest, ALinkInTheFilesPlaceIsNeitherReadNorWrittenThrough)
{
    const std::string target = tempFolder_.Write("elsewhere.ini", "[Window]\r\nMenuBar=0\r\n");
    const std::string path = Path("window.ini");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    bool shown = false;
    EXPECT_FALSE(Loaded(path, shown));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(Saved(path, true));
    EXPECT_EQ(Read(target), "[Window]\r\nMenuBar=0\r\n");
    struct stat info { };
    // lstat looks at the link itself, where stat would describe its target. It shows that the
    // refused save did not put a regular file in the link's place.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A folder cannot be read as settings, so the default holds; the save must report failure and not
// clear the folder away to make room.
TEST_F(WindowStateTest, AFolderInTheFilesPlaceIsLeftAndTheSaveFails)
{
    const std::string path = tempFolder_.MakeDirectory("window.ini");
    bool shown = false;
    EXPECT_FALSE(Loaded(path, shown));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(Saved(path, false));
    struct stat info { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(WindowStateTest, TheFileLivesInTheUsersStateFolder)
{
    {
        // The block ends this override before the variable is changed again below.
        CScopedEnvironment state("XDG_STATE_HOME", root_.c_str());
        EXPECT_EQ(CWindowState::DefaultPath(), root_ + "/vemorin/window.ini");
    }
    // Without XDG_STATE_HOME the path falls back to .local/state under HOME, the default of the
    // XDG base directory specification. Both variables are overridden, or the settings of whoever
    // runs the test would decide the result.
    CScopedEnvironment state("XDG_STATE_HOME", nullptr);
    CScopedEnvironment home("HOME", root_.c_str());
    EXPECT_EQ(CWindowState::DefaultPath(), root_ + "/.local/state/vemorin/window.ini");
}
