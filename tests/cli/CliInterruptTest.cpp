// An interrupt at any moment of vemorin-cli's work with a database leaves nothing in the
// temporary folder: real processes, each with a temporary folder of its own, interrupted with
// SIGINT at delays spread over the time that one whole run of the same command takes.

#include "common/ChildProcess.h"
#include "common/FileBytes.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// How many interrupted runs a case makes, at delays from 0 to the length of a whole run.
constexpr int kInterruptedRuns = 40;

struct InterruptCase {
    const char* name;
    // The command line, for the test's folder.
    std::vector<std::string> (*arguments)(const std::string& root);
    // The compiled database may come from the user's cache; otherwise every run compiles it.
    bool cached;
};

std::vector<std::string> Identify(const std::string& root)
{
    return {"-f", "csv", root + "/files"};
}

std::vector<std::string> ListDatabase(const std::string&)
{
    return {"-l", "-f", "tsv"};
}

std::vector<std::string> CheckDatabase(const std::string&)
{
    return {"--check-database", GetModuleDirectory() + "magic"};
}

std::vector<std::string> CompileDatabase(const std::string& root)
{
    return {"--compile-database", root + "/db", "-o", root + "/out.mgc"};
}

const InterruptCase kCases[] = {
    {"IdentifyWithTheCachedDatabase", Identify, true},
    {"IdentifyCompilingTheDatabase", Identify, false},
    {"ListTheDatabase", ListDatabase, false},
    {"CheckTheDatabase", CheckDatabase, false},
    {"CompileADatabaseElsewhere", CompileDatabase, false},
};

class CliInterrupts : public ::testing::TestWithParam<InterruptCase> {
protected:
    void SetUp() override
    {
        folder_.Write("files/notes.txt", "Some notes.\n");
        folder_.Write("files/script.sh", "#!/bin/sh\necho hi\n");
        folder_.Write("db/vemorin-test", "0\tstring\tVEMORIN-TEST\tVemorin test data\n");
        // An older compiled file beside the folder, which the compile parks meanwhile.
        folder_.Write("db.mgc", "old");
        folder_.MakeDirectory("tmp");
        folder_.MakeDirectory("cache");
        environment_ = {"TMPDIR=" + folder_.Path("tmp"),
                        std::string("XDG_CACHE_HOME=") + (GetParam().cached ? folder_.Path("cache") : "/dev/null")};
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "TMPDIR=", 7) != 0 && std::strncmp(*variable, "XDG_CACHE_HOME=", 15) != 0)
                environment_.emplace_back(*variable);
    }

    // The run, with its output thrown away. It starts with SIGINT at its default, whatever the
    // test's own process does with it.
    ChildLaunch Launch() const
    {
        return {.program = GetModuleDirectory() + "vemorin-cli",
                .arguments = GetParam().arguments(folder_.Root()),
                .environment = environment_,
                .output = ChildStream::Null,
                .error = ChildStream::Null};
    }

    std::vector<std::string> LeftInTheTemporaryFolder() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_.Path("tmp")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    void EmptyTheTemporaryFolder() const
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_.Path("tmp")))
            fs::remove_all(entry.path());
    }

    CTempFolder folder_;
    std::vector<std::string> environment_;
};

} // namespace

TEST_P(CliInterrupts, LeaveNothingInTheTemporaryFolder)
{
    // A whole run first: it says how long the interrupted ones may take, and must itself work.
    const auto started = std::chrono::steady_clock::now();
    CChildProcess whole;
    ASSERT_TRUE(whole.Start(Launch()));
    ASSERT_EQ(whole.Wait(), 0);
    const auto length = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(LeftInTheTemporaryFolder(), std::vector<std::string>{});
    EmptyTheTemporaryFolder();

    int interrupted = 0;
    for (int run = 0; run < kInterruptedRuns; ++run) {
        CChildProcess child;
        ASSERT_TRUE(child.Start(Launch()));
        std::this_thread::sleep_for(length * run / kInterruptedRuns);
        child.Signal(SIGINT);
        const int status = child.Wait();
        EXPECT_TRUE(status == 0 || status == 128 + SIGINT) << "run " << run << " ended with " << status;
        interrupted += status == 128 + SIGINT;
        EXPECT_EQ(LeftInTheTemporaryFolder(), std::vector<std::string>{})
            << "run " << run << " of " << kInterruptedRuns;
        EmptyTheTemporaryFolder();
        // The compiled file that waited in the temporary folder is back beside its folder.
        EXPECT_EQ(ReadBytes(folder_.Path("db.mgc")), "old") << "run " << run;
    }
    EXPECT_GT(interrupted, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, CliInterrupts, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });
