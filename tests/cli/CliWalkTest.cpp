// vemorin-cli over folders it cannot read, run as an ordinary user: the folder becomes a
// message row and the status tells that an item gave only a message.

#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Runs the program on a tree that holds one directory without permissions and checks the row and
// the status it gives. SetUp builds and locks the tree, RunUnprivileged forks a child that gives
// up superuser rights before it starts the program, and TearDown unlocks the directory so that it
// can be removed. The output goes through a file in the test folder, read after the child has
// ended; a status of -1 means that no exit status was obtained.
struct Outcome {
    int status = -1;
    std::string out;
};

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
        std::string pattern = (fs::temp_directory_path() / "vemorin-cli-walk-XXXXXX").string();
        // mkdtemp writes the final name over the XXXXXX, so it needs a string it may change.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/tree/locked");
        std::ofstream(root_ + "/tree/words.txt") << "plain words\n";
        std::ofstream(root_ + "/tree/locked/secret.txt") << "hidden\n";
        // Comes after the files are written, as an ordinary user could not put anything into the
        // locked directory.
        ASSERT_EQ(chmod((root_ + "/tree/locked").c_str(), 0), 0);
        // mkdtemp gives access to the owner only, and the user the child changes to must be able
        // to enter.
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        // Without this, remove_all would fail for an ordinary user, who could not list the
        // directory.
        chmod((root_ + "/tree/locked").c_str(), 0700);
        fs::remove_all(root_);
    }

    // Runs the program next to the tests as an ordinary user (permissions do not bind the
    // superuser), its output going to a file.
    Outcome RunUnprivileged(const std::vector<std::string>& arguments) const
    {
        const std::string program = GetModuleDirectory() + "vemorin-cli";
        const std::string out = root_ + "/stdout";
        const pid_t pid = fork();
        if (pid == 0) {
            // Opened before the rights are dropped, because user 65534 may not create files in
            // this folder.
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The order matters: once setuid has succeeded, the process may no longer change its
            // groups. An ordinary user has nothing to drop.
            const bool dropped = geteuid() != 0 ||
                                 (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
            if (fd < 0 || !dropped || dup2(fd, STDOUT_FILENO) < 0)
                _exit(127);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv failed. _exit leaves out the test program's own exit handlers,
            // and 127 cannot be mistaken for the expected 1.
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        std::ifstream in(out, std::ios::binary);
        outcome.out.assign(std::istreambuf_iterator<char>(in), {});
        return outcome;
    }

    std::string root_;
};

TEST_P(CliUnreadableFolder, GivesAMessageRowAndStatus1)
{
    const Outcome outcome = RunUnprivileged({"-f", "csv", "-j", "2", root_ + "/" + GetParam().given});
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    EXPECT_NE(outcome.out.find("\"cannot read directory `" + root_ + "/tree/locked' (Permission denied)\""),
              std::string::npos)
        << outcome.out;
    // words.txt lies beside the locked directory, so its row is due only when the whole tree was
    // given.
    EXPECT_EQ(outcome.out.find("words.txt") != std::string::npos, GetParam().otherRow) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Folders, CliUnreadableFolder,
                         ::testing::Values(UnreadableCase{"InsideTheTree", "tree", true},
                                           UnreadableCase{"Given", "tree/locked", false}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& test) {
                             return std::string(test.param.name);
                         });

} // namespace
