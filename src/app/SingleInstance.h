#pragma once
// Gathering the paths of a file-manager selection into one window. A file manager starts the
// program once per selected item with the word "shell" and the item's path: the first of these
// processes takes the lock and collects what the others send to its socket; the others send
// their path and end. A file-manager extension may instead start one process with "shellext"
// and send it every path itself, to a socket named after that process.
//
// Messages are one path each, its bytes unchanged and followed by one NUL.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The names, in the user's private runtime folder (platform/RuntimeFolder.h).
inline constexpr const char* kShellLockName = "VemorinMS_shell";
inline constexpr const char* kShellMailslotName = "VemorinMS";
// "VemorinMS_%08X" with the process id.
std::string ShellExtMailslotName(uint32_t processId);

struct SingleInstanceTimeouts {
    uint32_t firstMessage = 2000; // "shellext": how long the first path may take
    uint32_t shellExtQuiet = 200; // "shellext": quiet after the last path
    uint32_t shellQuiet = 100; // "shell": quiet after the last path
    uint32_t stopWait = 200; // for the reader to end
    uint32_t retryPause = 80; // between two hand-over attempts
    // Attempts at a hand-over before giving up. A collector that is just binding or just
    // closing its socket refuses for a moment only; each refusal is followed by a new try at
    // the lock, so a path is either handed over or collected by this process itself.
    uint32_t handOverAttempts = 25;
};

class CSingleInstance {
public:
    enum class Role {
        HandedOver, // another process collects; this one has nothing more to do
        Collector, // this process collected `paths`, its own first
        Alone, // neither was possible; `paths` holds this process's own path only
    };
    struct Collection {
        Role role = Role::Alone;
        std::vector<std::string> paths;
    };

    // The folder with its trailing "/"; empty means the private runtime folder.
    explicit CSingleInstance(std::string folder = std::string(), SingleInstanceTimeouts timeouts = {});

    // The warning of a run that collects or shows its own window, when the shared temporary
    // folder had to be refused: once for each finding (CollectShellPaths and
    // CollectShellExtPaths give it through the current prompt), since the folder that replaces
    // it works as well. Without a replacement, at every run: each file then opens its window.
    static constexpr const char* kRefusedNoticeFile = "refused-folder";

    // The "shell" mode for one path. A relative path is made absolute against this process's
    // folder first (its bytes unchanged), because the collector runs in a folder of its own. An
    // empty path is not sent; as collector, the process then gathers the others' paths only.
    Collection CollectShellPaths(const std::string& ownPath);
    // The "shellext" mode: the paths sent to this process's own socket, possibly none.
    std::vector<std::string> CollectShellExtPaths(uint32_t processId);

    // Called once the collecting socket is up, before the wait for paths begins.
    void SetCollectingHook(std::function<void()> hook) { collectingHook_ = std::move(hook); }
    const std::string& Folder() const { return folder_; }

private:
    bool HandOver(const std::string& message);
    void TellAboutRefusedFolder() const;

    std::string folder_;
    std::string refused_, refusedReason_, refusedIdentity_;
    SingleInstanceTimeouts timeouts_;
    std::function<void()> collectingHook_;
};

// The path a message carries: its bytes up to the first NUL or its end. Empty when there is
// none.
std::string MessagePath(const char* message, std::size_t size);
