#include "platform/ProcessLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

std::vector<char*> ArgumentVector(std::string& program, std::vector<std::string>& arguments)
{
    std::vector<char*> vector{program.data()};
    for (std::string& argument : arguments)
        vector.push_back(argument.data());
    vector.push_back(nullptr);
    return vector;
}

// What a freshly started program expects: no signal blocked or ignored because this process
// chose so (the desktop toolkit ignores SIGPIPE, for one).
class CSpawnAttributes {
public:
    CSpawnAttributes()
    {
        posix_spawnattr_init(&attributes_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CSpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    CSpawnAttributes(const CSpawnAttributes&) = delete;
    CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

class CFileActions {
public:
    CFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~CFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    CFileActions(const CFileActions&) = delete;
    CFileActions& operator=(const CFileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

int WaitForExit(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts program from the search path with no input and no output; 0 with errno on failure.
pid_t SpawnQuiet(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string name = program;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = ArgumentVector(name, copies);
    CFileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.Get(), 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    CSpawnAttributes attributes;
    pid_t child = 0;
    const int result = posix_spawnp(&child, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environ);
    if (result != 0) {
        errno = result;
        return 0;
    }
    return child;
}

} // namespace

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string name = program;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv = ArgumentVector(name, copies);
    CFileActions actions;
    // Descriptors opened without close-on-exec (by a library, say) would stay open in an
    // editor for as long as it runs.
    posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    CSpawnAttributes attributes;
    pid_t child = 0;
    const int result = posix_spawn(&child, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environ);
    if (result != 0) {
        errno = result;
        return false;
    }
    try {
        std::thread([child] { WaitForExit(child); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child stays a zombie until this process ends; it runs all the same.
    }
    return true;
}

bool StartHelper(const std::string& program, const std::vector<std::string>& arguments, ProcessExitHandler onExit)
{
    const pid_t child = SpawnQuiet(program, arguments);
    if (child <= 0)
        return false;
    try {
        std::thread([child, onExit = std::move(onExit)] {
            const int status = WaitForExit(child);
            if (onExit)
                onExit(status);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait on it: nobody would ever hear the outcome, so wait here instead.
        const int status = WaitForExit(child);
        if (onExit)
            onExit(status);
    }
    return true;
}

} // namespace platform
