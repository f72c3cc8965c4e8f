#include "platform/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {

bool OpenWithDefaultHandler(const std::string& target)
{
    if (target.empty())
        return false;
    // xdg-open would read a leading "-" as an option; "./" keeps such a relative path a path.
    std::string argument = target[0] == '-' ? "./" + target : target;
    char program[] = "xdg-open";
    char* arguments[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace platform
