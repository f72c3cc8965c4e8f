#pragma once
// The system-call filter of the sandbox (platform/Sandbox.h), through libseccomp.

#include "platform/Sandbox.h"

#include <string>

namespace platform {

// Whether the kernel takes a filter that answers with an error; else false and the reason.
bool SeccompFilterAvailable(std::string& problem);

// Loads the filter for every thread of the process; 0 or the error (negative from libseccomp's
// errno convention turned positive).
int LoadSeccompFilter(const SandboxPolicy& policy);

} // namespace platform
