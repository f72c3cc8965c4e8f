// The shared temporary folder goes with everything a test left in it, and with nothing else.
#include "common/TempFolderTest.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A chain of folders whose paths grow past PATH_MAX, made through descriptors.
bool MakeDeepChain(const std::string& top)
{
    // One name of 200 characters is legal, and the sum of them is what gets too long: with a
    // PATH_MAX of 4096 the loop makes 4096 / 200 + 2 = 22 levels, so 22 * 201 = 4422 characters.
    const std::string component(200, 'd');
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < PATH_MAX / 200 + 2 && fd >= 0; ++level) {
        mkdirat(fd, component.c_str(), 0755);
        const int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The parent is closed before the next level, so one descriptor is carried along. If a
        // level can't be opened, fd becomes negative, the loop ends and the result is false.
        close(fd);
        fd = next;
    }
    return fd >= 0 && close(fd) == 0;
}

} // namespace

TEST_F(TempFolderTest, IsAnEmptyFolderWithoutLinksInItsPath)
{
    EXPECT_TRUE(fs::is_directory(root_));
    EXPECT_TRUE(fs::is_empty(root_));
    EXPECT_EQ(fs::canonical(root_).string(), root_);
    CTempFolder other;
    EXPECT_NE(other.Root(), root_);
}

TEST(TempFolderRemovalTest, TakesLockedAndDeepFoldersButNothingALinkLeadsTo)
{
    CTempFolder outside;
    const std::string kept = outside.Write("kept/file", "stays");
    ASSERT_EQ(chmod(outside.Path("kept").c_str(), 0750), 0);
    std::string root;
    {
        CTempFolder folder;
        root = folder.Root();
        folder.Write("locked/inner/file", "x");
        // The inner folder is locked before the outer one, because an ordinary user can't reach it
        // by path once "locked" has mode 0.
        ASSERT_EQ(chmod(folder.Path("locked/inner").c_str(), 0), 0);
        ASSERT_EQ(chmod(folder.Path("locked").c_str(), 0), 0);
        ASSERT_TRUE(MakeDeepChain(folder.MakeDirectory("deep")));
        fs::create_directory_symlink(outside.Path("kept"), folder.Path("link"));
        fs::create_symlink(kept, folder.Path("file-link"));
        // This comes last, since nothing more can be created in the folder without the write
        // permission.
        ASSERT_EQ(chmod(folder.Root().c_str(), 0500), 0);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_EQ(ReadBytes(kept), "stays");
    struct stat target { };
    ASSERT_EQ(stat(outside.Path("kept").c_str(), &target), 0);
    // An unchanged 0750 shows that the removal's change to 0700 did not pass through the link to
    // its target.
    EXPECT_EQ(target.st_mode & 07777, 0750u);
}

TEST(TempFolderWriteTest, CreatesTheFoldersAndKeepsEveryByte)
{
    CTempFolder folder;
    // The length is given because the literal starts with a zero byte, at which a plain conversion
    // would stop.
    const std::string bytes("\0\xFF\r\n", 4);
    const std::string path = folder.Write("a/b/c.bin", bytes);
    EXPECT_EQ(path, folder.Root() + "/a/b/c.bin");
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ReadBytes(folder.Write("a/v.bin", std::vector<uint8_t>{0, 1, 255})), std::string("\0\1\xFF", 3));
    EXPECT_TRUE(fs::is_directory(folder.MakeDirectory("x/y")));
}
