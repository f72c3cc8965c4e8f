#include "platform/DesktopOpen.h"

#include "platform/ProcessLaunch.h"

namespace platform {

bool OpenWithDefaultHandler(const std::string& target, OpenDone done)
{
    // xdg-open would read a leading "-" as an option; "./" keeps such a relative path a path.
    const std::string argument = !target.empty() && target[0] == '-' ? "./" + target : target;
    const bool started = !target.empty() && StartHelper("xdg-open", {argument}, [done](int status) {
        if (done)
            done(status == 0);
    });
    if (!started && done)
        done(false);
    return started;
}

} // namespace platform
