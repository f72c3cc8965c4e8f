#pragma once
// The file-system rules of the sandbox (platform/Sandbox.h), through Landlock's system calls.

#include "platform/Sandbox.h"

#include <string>

namespace platform {

// The kernel's Landlock ABI version, or 0 and the reason.
int LandlockAbiVersion(std::string& problem);

// Restricts the calling thread (and the threads it starts later) to the policy's writes under
// the rules that ABI version abi knows; 0 or the error.
int RestrictWithLandlock(const SandboxPolicy& policy, int abi);

} // namespace platform
