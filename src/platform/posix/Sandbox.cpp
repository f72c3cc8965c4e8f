/*
 * Finds out whether Landlock and the seccomp filter can be used, applies each one that can, and
 * puts the outcome into words. The two fail independently: an error clears that part's flag and
 * stores a reason, which the description quotes, while the other part keeps its own result.
 */
#include "platform/Sandbox.h"

#include "platform/posix/LandlockRules.h"
#include "platform/posix/SeccompFilter.h"

#include <cstring>

namespace platform {

SandboxState ProbeSandbox()
{
    SandboxState state;
    state.seccomp = SeccompFilterAvailable(state.seccompProblem);
    state.landlockAbi = LandlockAbiVersion(state.landlockProblem);
    state.landlock = state.landlockAbi > 0;
    return state;
}

SandboxState EnterSandbox(const SandboxPolicy& policy)
{
    SandboxState state = ProbeSandbox();
    // The rules first: the filter refuses the calls that set them up.
    if (state.landlock) {
        // On failure landlockAbi keeps the probed version, so the landlock flag, not the ABI
        // number, tells whether the rules were applied.
        if (const int error = RestrictWithLandlock(policy, state.landlockAbi)) {
            state.landlock = false;
            state.landlockProblem = std::string("refused (") + std::strerror(error) + ")";
        }
    }
    if (state.seccomp) {
        if (const int error = LoadSeccompFilter(policy)) {
            state.seccomp = false;
            state.seccompProblem = std::string("refused (") + std::strerror(error) + ")";
        }
    }
    return state;
}

std::string DescribeSandbox(const SandboxState& state)
{
    const std::string landlock = "Landlock (ABI " + std::to_string(state.landlockAbi) + ")";
    if (state.Full())
        return "seccomp filter and " + landlock;
    if (state.seccomp)
        return "seccomp filter only (Landlock: " + state.landlockProblem + ")";
    // Seccomp is off from here on, so its stored reason is quoted.
    if (state.landlock)
        return landlock + " only (seccomp filter: " + state.seccompProblem + ")";
    return "none (seccomp filter: " + state.seccompProblem + "; Landlock: " + state.landlockProblem + ")";
}

} // namespace platform
