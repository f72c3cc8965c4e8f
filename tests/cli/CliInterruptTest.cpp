// An interrupt at any moment of vemorin-cli's work with a database leaves nothing in the
// temporary folder: real processes, each with a temporary folder of its own, interrupted with
// SIGINT at delays spread over the time that one whole run of the same command takes.

#include "common/FileBytes.h"
#include "common/TempFolder.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // The process, started with its output thrown away; -1 when it could not be started.
    pid_t Start() const
    {
        const std::string program = GetModuleDirectory() + "vemorin-cli";
        std::vector<std::string> arguments = GetParam().arguments(folder_.Root());
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& v : environment_)
            envp.push_back(const_cast<char*>(v.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The test's own process may hold SIGINT off; the program must start without that.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return spawned == 0 ? pid : -1;
    }

    // The exit status, or 128 + the signal that ended the process.
    static int Wait(pid_t pid)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    const pid_t whole = Start();
    ASSERT_GT(whole, 0);
    ASSERT_EQ(Wait(whole), 0);
    const auto length = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(LeftInTheTemporaryFolder(), std::vector<std::string>{});
    EmptyTheTemporaryFolder();

    int interrupted = 0;
    for (int run = 0; run < kInterruptedRuns; ++run) {
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(length * run / kInterruptedRuns);
        kill(pid, SIGINT);
        const int status = Wait(pid);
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
