#include "app/WindowState.h"
#include "common/ScopedEnvironment.h"

#include "common/TempFolderTest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

class WindowStateTest : public TempFolderTest {
protected:
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Saved(const std::string& path, bool shown) const
    {
        CWindowState state(path);
        state.SetMenuBarShown(shown);
        return state.Save();
    }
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

TEST_F(WindowStateTest, KeysItDoesNotKnowStayInTheFile)
{
    const std::string path = tempFolder_.Write("window.ini", "[Window]\nGeometry=abc\nMenuBar=1\n[Later]\nX=2\n");
    ASSERT_TRUE(Saved(path, false));
    EXPECT_EQ(Read(path), "[Window]\nGeometry=abc\nMenuBar=0\n[Later]\nX=2\n");
}

struct DamagedCase {
    const char* name;
    std::string bytes;
    bool readable; // the file is read (its damage is in the value)
};

class WindowStateDamageTest : public WindowStateTest, public ::testing::WithParamInterface<DamagedCase> { };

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
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const std::string path = tempFolder_.Write("window.ini", "[Window]\r\nMenuBar=0\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    bool shown = false;
    EXPECT_FALSE(Loaded(path, shown));
    EXPECT_TRUE(shown);
}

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
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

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
        CScopedEnvironment state("XDG_STATE_HOME", root_.c_str());
        EXPECT_EQ(CWindowState::DefaultPath(), root_ + "/vemorin/window.ini");
    }
    CScopedEnvironment state("XDG_STATE_HOME", nullptr);
    CScopedEnvironment home("HOME", root_.c_str());
    EXPECT_EQ(CWindowState::DefaultPath(), root_ + "/.local/state/vemorin/window.ini");
}
