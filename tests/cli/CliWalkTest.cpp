// vemorin-cli over folders it cannot read, run as an ordinary user: the folder becomes a
// message row and the status tells that an item gave only a message.

#include "common/ChildProcess.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct UnreadableCase {
    const char* name;
    const char* given; // below the test folder
    bool otherRow; // a row of the readable file comes too
};

void PrintTo(const UnreadableCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliUnreadableFolder : public ::testing::TestWithParam<UnreadableCase> {
protected:
    void SetUp() override
    {
        fs::create_directories(root_ + "/tree/locked");
        std::ofstream(root_ + "/tree/words.txt") << "plain words\n";
        std::ofstream(root_ + "/tree/locked/secret.txt") << "hidden\n";
        ASSERT_EQ(chmod((root_ + "/tree/locked").c_str(), 0), 0);
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    }

    // Runs the program next to the tests as an ordinary user (permissions do not bind the
    // superuser, so it drops to nobody through setpriv), its output collected.
    ChildOutcome RunUnprivileged(const std::vector<std::string>& arguments) const
    {
        ChildLaunch launch{.program = GetModuleDirectory() + "vemorin-cli", .arguments = arguments};
        if (geteuid() == 0) {
            launch.arguments.insert(launch.arguments.begin(), launch.program);
            launch.arguments.insert(launch.arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
            launch.program = "setpriv";
        }
        return RunChild(launch);
    }

    CTempFolder folder_;
    const std::string root_ = folder_.Root();
};

TEST_P(CliUnreadableFolder, GivesAMessageRowAndStatus1)
{
    const ChildOutcome outcome = RunUnprivileged({"-f", "csv", "-j", "2", root_ + "/" + GetParam().given});
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_NE(outcome.out.find("\"cannot read directory `" + root_ + "/tree/locked' (Permission denied)\""),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("words.txt") != std::string::npos, GetParam().otherRow) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Folders, CliUnreadableFolder,
                         ::testing::Values(UnreadableCase{"InsideTheTree", "tree", true},
                                           UnreadableCase{"Given", "tree/locked", false}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& test) {
                             return std::string(test.param.name);
                         });

} // namespace
