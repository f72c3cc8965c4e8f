#pragma once
// The user's private folder for the program's sockets and lock files: what a session-scoped
// name space is elsewhere. Only its owner may enter it, so that nobody else can take a name,
// plant a socket or read what the instances say to one another.

#include <string>

namespace platform {

// 1 when path is a directory of its own (not a symbolic link) owned by the effective user,
// with no access for group or others. A missing folder is created with mode 0700 first; its
// parent must exist. A folder that someone else owns or may enter is refused, never repaired.
int EnsurePrivateFolder(const std::string& path);

// "$XDG_RUNTIME_DIR/vemorin/" when the runtime directory is usable (absolute, ours, 0700),
// otherwise "/tmp/vemorin-<uid>/". Empty when neither folder can be made private.
std::string PrivateRuntimeFolder();

} // namespace platform
