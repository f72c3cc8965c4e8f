#pragma once
// libmagic tells why it rejects a line of a magic source only on standard error ("file, line:
// Warning: ..."), and its check dumps every entry on standard output; its own error text then
// just says that no valid file was found. A check or compile runs with both streams caught, so
// that the reason reaches the caller as the error text and nothing reaches the terminal.

#include <functional>
#include <string>

#include <mutex>

namespace lm64 {

// Held by whoever points a standard stream elsewhere for a while: the descriptors are the
// process's, and two redirections that overlap without one inside the other leave the stream
// where the first one pointed it (a discarded or deleted file), so that the program's own
// output is lost without an error.
std::mutex& StandardStreamsLock();

// Runs call with standard output discarded and standard error caught; returns call's result
// and puts libmagic's complaints on standard error (at most a few lines) into diagnostics.
int RunCapturingDiagnostics(const std::function<int()>& call, std::string& diagnostics);

} // namespace lm64
