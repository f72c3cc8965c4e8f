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

struct RuntimeFolderChoice {
    // With its trailing "/"; empty when no folder could be made private.
    std::string folder;
    // The shared temporary folder when it was needed and had to be refused, why (English, for
    // the user: "it belongs to another user (uid 1001)") and what was found there (device,
    // inode, owner and mode, so that a new finding can be told from one already reported).
    std::string refused;
    std::string refusedReason;
    std::string refusedIdentity;
};

// "$XDG_RUNTIME_DIR/vemorin/" when the runtime directory is usable (absolute, ours, 0700),
// otherwise "/tmp/vemorin-<uid>/". When that one is not private (another user made it first,
// others may enter it, it is a link), the user's cache folder holds one of this host's:
// "${XDG_CACHE_HOME:-$HOME/.cache}/vemorin/runtime-<host>/".
RuntimeFolderChoice ChooseRuntimeFolder();
std::string PrivateRuntimeFolder();

} // namespace platform
