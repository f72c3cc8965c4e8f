// vemorin-cli writes each row as soon as it and every row before it are done: while the run
// still waits for more input (a list on a pipe, or standard input as "-"), the rows of what it
// had are already on standard output, with one engine and with several, in the streamed
// formats and in the list's exports.

#include "common/TempFolder.h"
#include "fs/PathUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

extern char** environ;

namespace {

// The program with pipes on its standard input and output, in the test's folder.
class CPipedCli {
public:
    ~CPipedCli()
    {
        CloseInput();
        if (output_ >= 0)
            close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }

    bool Start(const std::string& folder, std::vector<std::string> arguments)
    {
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        std::string program = GetModuleDirectory() + "vemorin-cli";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv{program.data()};
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (spawned != 0)
            pid_ = -1;
        return spawned == 0;
    }

    bool Send(const std::string& text)
    {
        return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    void CloseInput()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    // What standard output holds once it holds `lines` lines, or at its end; a minute at most,
    // so that a program that holds its rows back fails the test instead of hanging it.
    std::string ReadLines(size_t lines)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::string text;
        while (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd fd{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    int Wait()
    {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

struct StreamCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string firstInput;
    std::string firstRows;
    std::string laterInput;
    std::string laterRows;
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

class Streaming : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override
    {
        folder_.Write("a.txt", "Plain words\n");
        folder_.Write("b.txt", "More plain words\n");
        folder_.Write("c.txt", "Still more words\n");
    }

    CTempFolder folder_;
};

TEST_P(Streaming, RowsComeOutWhileTheRunWaitsForInput)
{
    const StreamCase& c = GetParam();
    CPipedCli cli;
    ASSERT_TRUE(cli.Start(folder_.Root(), c.arguments));
    ASSERT_TRUE(cli.Send(c.firstInput));
    const size_t lines = static_cast<size_t>(std::count(c.firstRows.begin(), c.firstRows.end(), '\n'));
    EXPECT_EQ(cli.ReadLines(lines), c.firstRows) << "the rows did not come out while input was still open";
    ASSERT_TRUE(cli.Send(c.laterInput));
    cli.CloseInput();
    EXPECT_EQ(cli.ReadLines(100), c.laterRows);
    EXPECT_EQ(cli.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Streaming,
    ::testing::Values(
        StreamCase{"ListOnAPipeOneEngine",
                   {"-j", "1", "-T", "-"},
                   "a.txt\n",
                   "a.txt: ASCII text\n",
                   "b.txt\n",
                   "b.txt: ASCII text\n"},
        StreamCase{"ListOnAPipeFourEngines",
                   {"-j", "4", "-T", "-"},
                   "a.txt\n",
                   "a.txt: ASCII text\n",
                   "b.txt\n",
                   "b.txt: ASCII text\n"},
        StreamCase{"JsonLinesFourEngines",
                   {"-j", "4", "-f", "jsonl", "--mime-type", "-T", "-"},
                   "a.txt\n",
                   "{\"path\": \"a.txt\", \"name\": \"a.txt\", \"kind\": \"match\", \"description\": \"ASCII text\", "
                   "\"mime\": \"text/plain\", \"extensions\": [], \"encoding\": {\"mime\": \"us-ascii\", \"charset\": "
                   "\"ASCII\", \"line_endings\": \"LF\"}, \"rule\": {\"origin\": \"built-in\"}}\n",
                   "",
                   ""},
        // A list export: the titles wait for the second row, each row's end for the next row.
        StreamCase{"CsvListOnAPipeFourEngines",
                   {"-j", "4", "-f", "csv", "-T", "-"},
                   "a.txt\nb.txt\n",
                   "\"Name\";\"Description\";\"Type\";\"Extension\";\"Encoding\";\"Path\"\r\n"
                   "\"a.txt\";\"ASCII text\";\"text/plain\";\"\";\"us-ascii/ASCII/LF\";\"a.txt\"\r\n"
                   "\"b.txt\";\"ASCII text\";\"text/plain\";\"\";\"us-ascii/ASCII/LF\";\"b.txt\"",
                   "c.txt\n",
                   "\r\n\"c.txt\";\"ASCII text\";\"text/plain\";\"\";\"us-ascii/ASCII/LF\";\"c.txt\""},
        StreamCase{"PathsBeforeStandardInput",
                   {"-j", "4", "a.txt", "b.txt", "-"},
                   "Plain",
                   "a.txt: ASCII text\nb.txt: ASCII text\n",
                   " words\n",
                   "/dev/stdin: ASCII text\n"}),
    [](const ::testing::TestParamInfo<StreamCase>& test) { return std::string(test.param.name); });

} // namespace
