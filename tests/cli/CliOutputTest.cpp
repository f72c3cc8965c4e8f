// Where vemorin-cli writes: an "-o" file that can not be written is found before the analysis,
// a failed write names its reason and keeps the old file, an interrupted run leaves nothing
// behind, and the progress line shows file names as text, never as terminal commands. Full and
// read-only disks are real: small tmpfs mounts in a mount namespace of this test's own.

#include "cli/CliRun.h"
#include "common/ChildProcess.h"
#include "common/FileBytes.h"
#include "common/SmallDisk.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class CliOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root_ / "files");
        fs::create_directories(root_ / "target");
        for (int i = 0; i < 300; ++i)
            std::ofstream(root_ / "files" / ("note" + std::to_string(i) + ".txt")) << "plain words " << i << "\n";
    }

    // A tmpfs of `bytes` over the target folder, holding the old output, seen by this process
    // and the programs it starts; read-only after the old output is written, when asked.
    bool MountTarget(const std::string& bytes, const std::string& oldOutput, bool readOnly)
    {
        const fs::path target = root_ / "target";
        if (!disk_.Mount(target, bytes))
            return false;
        std::ofstream(target / "out.csv") << oldOutput;
        return !readOnly || disk_.MakeReadOnly();
    }

    // vemorin-cli in the test's folder, its standard output thrown away.
    ChildLaunch Cli(const std::vector<std::string>& arguments) const
    {
        return {.program = GetModuleDirectory() + "vemorin-cli",
                .arguments = arguments,
                .folder = root_,
                .output = ChildStream::Null};
    }

    CTempFolder folder_;
    const fs::path root_ = folder_.Root();
    CSmallDisk disk_;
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
    const CliOutcome cli = RunProgram(arguments, root_);
    EXPECT_EQ(cli.status, 1);
    EXPECT_EQ(cli.err, "vemorin-cli: cannot write " + output.string() + ": " + c.reason + "\n");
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
    ChildLaunch launch = Cli({"-T", "-", "-o", output.string()});
    launch.input = ChildStream::Pipe; // held open: the run waits for its list
    CChildProcess cli;
    ASSERT_TRUE(cli.Start(launch));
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
    ChildLaunch launch = Cli({"-j", "1", (root_ / "files" / name).string()});
    launch.error = ChildStream::Terminal;
    CChildProcess cli;
    ASSERT_TRUE(cli.Start(launch));
    const std::string shown = cli.ReadTerminal();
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
