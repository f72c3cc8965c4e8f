// Where vemorin-cli writes: an "-o" file that can not be written is found before the analysis,
// a failed write names its reason and keeps the old file, an interrupted run leaves nothing
// behind, and the progress line shows file names as text, never as terminal commands. Full and
// read-only disks are real: small tmpfs mounts in a mount namespace of this test's own.

#include "fs/PathUtils.h"

#include "common/FileBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// vemorin-cli started with its standard streams where a test wants them.
class CCliProcess {
public:
    ~CCliProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        for (int fd : {input_, terminal_})
            if (fd >= 0)
                close(fd);
    }

    // Standard output and error go to files in `folder`; with holdInput, standard input is a
    // pipe that stays open, else /dev/null. With terminal, standard error is a pseudo-terminal.
    bool Start(const fs::path& folder, const std::vector<std::string>& arguments, bool holdInput = false,
               bool terminal = false)
    {
        const std::string program = GetModuleDirectory() + "vemorin-cli";
        out_ = folder / "stdout";
        err_ = folder / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeEnds[2] = {-1, -1}, secondary = -1;
        if (holdInput && pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        if (holdInput)
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (terminal) {
            if (openpty(&terminal_, &secondary, nullptr, nullptr, nullptr) != 0)
                return false;
            fcntl(terminal_, F_SETFD, FD_CLOEXEC);
            posix_spawn_file_actions_adddup2(&actions, secondary, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (holdInput) {
            close(pipeEnds[0]);
            input_ = pipeEnds[1];
        }
        if (secondary >= 0)
            close(secondary);
        if (spawned != 0)
            pid_ = -1;
        return spawned == 0;
    }

    void Signal(int signal) { kill(pid_, signal); }

    // The exit status, or 128 + the signal that ended it.
    int Wait()
    {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Everything written to the terminal until the program ends.
    std::string TerminalOutput()
    {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = read(terminal_, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<size_t>(n));
        return all; // EIO once the program closed its side
    }

    std::string Out() const { return ReadBytes(out_); }
    std::string Err() const { return ReadBytes(err_); }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int terminal_ = -1;
    fs::path out_, err_;
};

class CliOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vemorin-cli-out-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "files");
        fs::create_directories(root_ / "target");
        for (int i = 0; i < 300; ++i)
            std::ofstream(root_ / "files" / ("note" + std::to_string(i) + ".txt")) << "plain words " << i << "\n";
    }
    void TearDown() override
    {
        if (mounted_)
            umount2((root_ / "target").c_str(), MNT_DETACH);
        fs::remove_all(root_);
    }

    // A tmpfs of `bytes` over the target folder, holding the old output, seen by this process
    // and the programs it starts; read-only after the old output is written, when asked.
    bool MountTarget(const std::string& bytes, const std::string& oldOutput, bool readOnly)
    {
        const fs::path target = root_ / "target";
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", target.c_str(), "tmpfs", 0, ("size=" + bytes).c_str()) != 0)
            return false;
        mounted_ = true;
        std::ofstream(target / "out.csv") << oldOutput;
        return !readOnly || mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    fs::path root_;
    bool mounted_ = false;
};

enum class Destination { MissingFolder, ReadOnlyDisk, FullDisk, FullDevice };

struct OutputFailureCase {
    const char* name;
    Destination destination;
    const char* reason;
    // Found before the analysis: the run's database does not exist, and yet the output is
    // what the message is about.
    bool beforeAnalysis;
};

void PrintTo(const OutputFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutputFailures : public CliOutputTest, public ::testing::WithParamInterface<OutputFailureCase> { };

TEST_P(OutputFailures, NameTheReasonAndKeepTheOldFile)
{
    const OutputFailureCase& c = GetParam();
    const std::string old = "\"an\";\"old\";\"good\";\"list\"\r\n";
    fs::path output = root_ / "target" / "out.csv";
    switch (c.destination) {
    case Destination::MissingFolder: output = root_ / "target" / "missing" / "out.csv"; break;
    case Destination::ReadOnlyDisk:
        if (!MountTarget("64k", old, true))
            GTEST_SKIP() << "a read-only tmpfs needs root and a mount namespace";
        break;
    case Destination::FullDisk:
        if (!MountTarget("16k", old, false))
            GTEST_SKIP() << "a small tmpfs needs root and a mount namespace";
        break;
    case Destination::FullDevice: output = "/dev/full"; break;
    }
    std::vector<std::string> arguments{"-f", "csv", "-o", output.string(), (root_ / "files").string()};
    if (c.beforeAnalysis)
        arguments.insert(arguments.begin(), {"-m", (root_ / "no database").string()});
    CCliProcess cli;
    ASSERT_TRUE(cli.Start(root_, arguments));
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_EQ(cli.Err(), "vemorin-cli: cannot write " + output.string() + ": " + c.reason + "\n");
    if (c.destination == Destination::ReadOnlyDisk || c.destination == Destination::FullDisk) {
        EXPECT_TRUE(ReadBytes(output) == old) << "the old output was not kept";
        EXPECT_EQ(FolderNames(root_ / "target"), std::vector<std::string>{"out.csv"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, OutputFailures,
    ::testing::Values(OutputFailureCase{"MissingFolder", Destination::MissingFolder, "No such file or directory", true},
                      OutputFailureCase{"ReadOnlyDisk", Destination::ReadOnlyDisk, "Read-only file system", true},
                      OutputFailureCase{"FullDisk", Destination::FullDisk, "No space left on device", false},
                      OutputFailureCase{"FullDevice", Destination::FullDevice, "No space left on device", false}),
    [](const auto& test) { return std::string(test.param.name); });

// The run waits for its list on standard input with its output prepared; an interrupt then
// removes the prepared file and leaves the old one.
TEST_F(CliOutputTest, AnInterruptedRunLeavesTheOldFileAlone)
{
    const fs::path output = root_ / "target" / "out.csv";
    std::ofstream(output) << "old";
    CCliProcess cli;
    ASSERT_TRUE(cli.Start(root_, {"-T", "-", "-o", output.string()}, true));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FolderNames(root_ / "target").size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(FolderNames(root_ / "target").size(), 2u) << "no prepared output appeared";
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 128 + SIGINT);
    EXPECT_EQ(ReadBytes(output), "old");
    EXPECT_EQ(FolderNames(root_ / "target"), std::vector<std::string>{"out.csv"});
}

// A file name that holds terminal commands (a colour, a window title, a cursor move, the 8-bit
// CSI) reaches the progress line as visible escapes.
TEST_F(CliOutputTest, TheProgressLineShowsControlBytesAsText)
{
    const std::string name = "x\x1b[31mred\x1b]0;title\x07\xc2\x9b"
                             "2J\x9b\\.txt";
    std::ofstream(root_ / "files" / name) << "text\n";
    CCliProcess cli;
    ASSERT_TRUE(cli.Start(root_, {"-j", "1", (root_ / "files" / name).string()}, false, true));
    const std::string shown = cli.TerminalOutput();
    EXPECT_EQ(cli.Wait(), 0);
    // The program's own line control is all the terminal gets: "\r" and erase-line.
    std::string rest = shown;
    for (size_t at; (at = rest.find("\r\x1b[K")) != std::string::npos;)
        rest.erase(at, 4);
    EXPECT_EQ(rest.find('\x1b'), std::string::npos) << rest;
    EXPECT_EQ(rest.find('\x07'), std::string::npos) << rest;
    EXPECT_EQ(rest.find('\x9b'), std::string::npos) << rest;
    EXPECT_NE(rest.find("Parsing x\\x1B[31mred\\x1B]0;title\\x07\\xC2\\x9B2J\\x9B\\\\.txt..."), std::string::npos)
        << rest;
}

} // namespace
