/*
 * Runs a program with the given input and returns what it wrote to each output and how it ended.
 * RunProgram joins three pipes to the child and closes its own copies of the child's ends.
 * Exchange then moves the bytes until both outputs have ended, and the child is waited for after
 * that, since one blocked on a full pipe would not exit.
 */
#include "cli/CliRun.h"

#include "fs/PathUtils.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Writes the input and reads both outputs at once, so that neither side waits for the other.
void Exchange(int in, int out, int err, const std::string& input, CliOutcome& outcome)
{
    size_t written = 0;
    // Closing the pipe is what gives the program its end of input.
    if (input.empty()) {
        close(in);
        in = -1;
    }
    while (out >= 0 || err >= 0) {
        // poll ignores a negative descriptor, so an end that was closed keeps its place in the
        // array and reports nothing.
        pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(n));
                continue;
            }
            close(fds[i].fd);
            (i == 0 ? out : err) = -1;
        }
        if (in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if (n <= 0 || written == input.size()) {
                close(in);
                in = -1;
            }
        }
    }
    if (in >= 0)
        close(in);
}

} // namespace

CliOutcome RunProgram(const std::vector<std::string>& arguments, const std::string& folder, const std::string& input,
                      std::string program)
{
    if (program.empty())
        program = GetModuleDirectory() + "vemorin-cli";
    signal(SIGPIPE, SIG_IGN); // a program that stops reading its input must not end the test
    int in[2], out[2], err[2];
    CliOutcome outcome;
    // Close-on-exec keeps the original ends out of the child: if it inherited in[1], it would wait
    // for an end of input that could not come.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process still held out[1] or err[1], the reads in Exchange would not reach end of
    // file.
    for (int fd : {in[0], out[1], err[1]})
        close(fd);
    if (spawned != 0) {
        for (int fd : {in[1], out[0], err[0]})
            close(fd);
        return outcome;
    }
    Exchange(in[1], out[0], err[0], input, outcome);
    int status = 0;
    // A program ended by SIGINT, signal 2, gives 128 + 2 = 130, as a shell reports it.
    if (waitpid(pid, &status, 0) == pid)
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}
