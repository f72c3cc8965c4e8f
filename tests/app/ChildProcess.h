#pragma once
// A program of the tests started with pipes on its standard input and output, so that a test
// can follow it line by line instead of sleeping.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess()
    {
        CloseInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (output_ >= 0)
            close(output_);
    }

    bool Start(const std::string& program, const std::vector<std::string>& arguments)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> copies{program};
        copies.insert(copies.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int result = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (result != 0)
            pid_ = -1;
        return result == 0;
    }

    // One line without its "\n"; empty at the end of the output.
    std::string ReadLine()
    {
        std::string line;
        char c = 0;
        while (read(output_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    std::string ReadAll()
    {
        std::string all;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(output_, buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<size_t>(n));
        return all;
    }

    void CloseInput()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }

    // The exit status, or -1 when it did not exit normally.
    int Wait()
    {
        if (pid_ <= 0)
            return -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// Runs a program to its end: its output and exit status.
inline std::pair<std::string, int> RunChild(const std::string& program, const std::vector<std::string>& arguments)
{
    CChildProcess child;
    if (!child.Start(program, arguments))
        return {"", -1};
    child.CloseInput();
    std::string output = child.ReadAll();
    return {output, child.Wait()};
}
