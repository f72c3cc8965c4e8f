// How the database dialogs read typed paths and show chosen ones.

#include "database/DatabasePaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class DatabasePathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vemorin-paths-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        exe_ = root_ + "/bin/";
        fs::create_directories(exe_ + "magic");
        std::ofstream(exe_ + "magic.mgc") << "compiled";
        fs::create_directories(root_ + "/cwd/local");
        // Names the executable's folder has too.
        fs::create_directories(root_ + "/cwd/magic");
        std::ofstream(root_ + "/cwd/magic.mgc") << "compiled";
        std::ofstream(root_ + "/cwd/local.mgc") << "compiled";
        saved_ = fs::current_path();
        fs::current_path(root_ + "/cwd");
    }
    void TearDown() override
    {
        fs::current_path(saved_);
        fs::remove_all(root_);
    }
    std::string root_, exe_;
    fs::path saved_;
};

// The executable's folder first: the boxes show its databases relative to it, and the options
// read a relative path against it, so "magic" must mean its folder, not one of the current
// directory.
TEST_F(DatabasePathsTest, TypedTextIsReadAgainstTheExecutablesFolderFirstThenTheCurrentOne)
{
    std::string out;
    ASSERT_EQ(ResolveFolderText("local", out, exe_), 1);
    EXPECT_EQ(out, root_ + "/cwd/local") << "a folder here is taken from here";
    ASSERT_EQ(ResolveFolderText("magic", out, exe_), 1);
    EXPECT_EQ(out, exe_ + "magic");
    ASSERT_EQ(ResolveFolderText("/elsewhere", out, exe_), 1);
    EXPECT_EQ(out, "/elsewhere");
    ASSERT_EQ(ResolveFileText("local.mgc", out, exe_), 1);
    EXPECT_EQ(out, root_ + "/cwd/local.mgc");
    ASSERT_EQ(ResolveFileText("local", out, exe_), 1);
    EXPECT_EQ(out, exe_ + "local") << "a folder is no file";
    ASSERT_EQ(ResolveFileText("magic.mgc", out, exe_), 1);
    EXPECT_EQ(out, exe_ + "magic.mgc");
}

TEST_F(DatabasePathsTest, PathsInsideTheExecutablesFolderAreShownRelative)
{
    // The closing separator goes too: bin/magic/ shows as "magic".
    EXPECT_EQ(ShownDatabasePath(exe_ + "magic/", exe_), "magic");
    EXPECT_EQ(ShownDatabasePath(exe_ + "sub/db.mgc", exe_), "sub/db.mgc");
    EXPECT_EQ(ShownDatabasePath(root_ + "/cwd/local.mgc", exe_), root_ + "/cwd/local.mgc");
    EXPECT_EQ(ShownDatabasePath(root_ + "/bin2/x.mgc", exe_), root_ + "/bin2/x.mgc") << "a shared prefix is not inside";
}

} // namespace
