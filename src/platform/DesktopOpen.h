#pragma once
// Opening a document, a folder or an address (http:, mailto:) with the user's default handler.

#include <functional>
#include <string>

namespace platform {

// Hears once whether the default handler took the target.
using OpenDone = std::function<void(bool opened)>;

// Starts xdg-open with target as its only argument and returns without waiting for it: xdg-open
// may run the program it chose (a browser, a mail client) and wait for it to end. The target is
// passed as one argument, never through a shell, so that no character of a file name or address
// is interpreted. done (which may be empty) is called exactly once: with xdg-open's verdict, on
// a thread of ours, once it has ended; or with false on this thread, before the return, when
// xdg-open could not be started (an empty target, no xdg-open) -- the return value is then false.
bool OpenWithDefaultHandler(const std::string& target, OpenDone done = {});

} // namespace platform
