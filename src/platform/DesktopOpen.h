#pragma once
// Opening a document, a folder or an address (http:, mailto:) with the user's default handler.

#include <string>

namespace platform {

// Starts xdg-open with target as its only argument and waits for it to hand the target over.
// True when xdg-open ran and reported success. The target is passed as one argument, never
// through a shell, so that no character of a file name or address is interpreted.
bool OpenWithDefaultHandler(const std::string& target);

} // namespace platform
