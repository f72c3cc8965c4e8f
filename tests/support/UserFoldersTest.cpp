/*
 * Checks where the settings file may live and which folders are used for configuration and state.
 * For the first part, each case builds a real program folder with chosen owner, rights and content
 * inside a temporary root, then asks whether the file beside the program is private and which path
 * is used. For the second, environment variables are set for the length of a scope and the
 * resulting paths compared.
 */
#include "platform/UserFolders.h"
#include "common/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Serves as user and group id alike. The system call takes the bare number, so no account has to
// exist for it.
constexpr uid_t kOtherUser = 65534;

// OthersFile can be set up by root only, because giving a file away needs that right.
enum class Entry { Missing, OwnFile, GroupWritableFile, OthersFile, Link, Folder };

struct LocationCase {
    const char* name;
    mode_t folderMode;
    bool othersFolder; // the folder belongs to another user
    Entry entry; // what is at the file's name
    bool beside; // the file beside the program is the one used
};

void PrintTo(const LocationCase& c, std::ostream* out)
{
    *out << c.name;
}

class PrivateLocationTest : public ::testing::TestWithParam<LocationCase> {
protected:
    // The template is filled in by mkdtemp in place, so it needs a writable buffer. root_ is set
    // only after success; TearDown also runs after a failed SetUp, and then finds an empty path
    // and removes nothing.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vemorin-folders-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string root_;
};

} // namespace

TEST_P(PrivateLocationTest, UsesTheProgramsFolderOnlyWhenItAndTheFileAreTheUsersAlone)
{
    const LocationCase& c = GetParam();
    const bool needsRoot = c.othersFolder || c.entry == Entry::OthersFile;
    // For an ordinary user the chown calls below would fail, so these cases are skipped and show
    // up as such.
    if (needsRoot && geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string folder = root_ + "/program", file = folder + "/vemorin.ini";
    fs::create_directory(folder);
    // The target is an ordinary file of the user, so the link itself is the only reason for the
    // refusal.
    if (c.entry == Entry::Link) {
        std::ofstream(root_ + "/elsewhere.ini") << "[Vemorin]\n";
        fs::create_symlink(root_ + "/elsewhere.ini", file);
    } else if (c.entry == Entry::Folder) {
        fs::create_directory(file);
    } else if (c.entry != Entry::Missing) {
        std::ofstream(file) << "[Vemorin]\n";
        // The mode is set explicitly because the umask would otherwise take bits such as the
        // group's write right from a new file.
        ASSERT_EQ(chmod(file.c_str(), c.entry == Entry::GroupWritableFile ? 0664 : 0644), 0);
        if (c.entry == Entry::OthersFile) {
            ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        }
    }
    // The folder's rights and owner come last, after its content has been created.
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    if (c.othersFolder) {
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    }

    // This folder is not created: only a path is worked out. It ends in a slash because the file
    // name is appended directly.
    const std::string userFolder = root_ + "/config/vemorin/";
    // A missing file counts as private too when its folder is, so it can be created there later.
    EXPECT_EQ(platform::IsPrivateFile(file), c.beside ? 1 : 0);
    EXPECT_EQ(platform::PrivateFileLocation(file, userFolder), c.beside ? file : userFolder + "vemorin.ini");
    // Without a user folder a refused file leaves no location at all; the result is empty and does
    // not fall back to the refused path.
    EXPECT_EQ(platform::PrivateFileLocation(file, ""), c.beside ? file : "");
}

// The refused cases each depart from the accepted ones in one point. The sticky bit in 01777 does
// not help: it limits deleting and renaming, but others can still create a file under the expected
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateLocationTest,
    ::testing::Values(LocationCase{"own_folder_without_the_file", 0755, false, Entry::Missing, true},
                      LocationCase{"own_folder_and_file", 0700, false, Entry::OwnFile, true},
                      LocationCase{"folder_the_group_may_write", 0775, false, Entry::OwnFile, false},
                      LocationCase{"folder_everybody_may_write", 0777, false, Entry::Missing, false},
                      LocationCase{"shared_folder_with_sticky_bit", 01777, false, Entry::OwnFile, false},
                      LocationCase{"folder_of_another_user", 0755, true, Entry::Missing, false},
                      LocationCase{"file_of_another_user", 0755, false, Entry::OthersFile, false},
                      LocationCase{"file_the_group_may_write", 0755, false, Entry::GroupWritableFile, false},
                      LocationCase{"link_in_place_of_the_file", 0755, false, Entry::Link, false},
                      LocationCase{"folder_in_place_of_the_file", 0755, false, Entry::Folder, false}),
    [](const auto& p) { return std::string(p.param.name); });

namespace { } // namespace

// The inner scopes come after HOME is set, so the same home folder is there for both parts, and
// only the second one needs it.
TEST(UserFoldersTest, FollowTheBaseDirectoryRules)
{
    CScopedEnvironment home("HOME", "/home/someone");
    {
        CScopedEnvironment config("XDG_CONFIG_HOME", "/srv/config");
        CScopedEnvironment state("XDG_STATE_HOME", "/srv/state");
        EXPECT_EQ(platform::UserConfigFolder(), "/srv/config/vemorin/");
        EXPECT_EQ(platform::UserStateFolder(), "/srv/state/vemorin/");
    }
    // An empty value counts as unset and a relative path is ignored, so both lead to the defaults
    // under HOME.
    for (const char* ignored : {"", "relative/folder"}) {
        CScopedEnvironment config("XDG_CONFIG_HOME", ignored);
        CScopedEnvironment state("XDG_STATE_HOME", ignored);
        EXPECT_EQ(platform::UserConfigFolder(), "/home/someone/.config/vemorin/");
        EXPECT_EQ(platform::UserStateFolder(), "/home/someone/.local/state/vemorin/");
    }
}
