#pragma once
// Disks that fail for real, without touching the machine: a tmpfs of a few kilobytes (full
// after a few writes) or a read-only one, mounted over a folder in a mount namespace of this
// process's own, so that only this process and the programs it starts see it. Needs root; a
// test skips where Mount is false.
//
//   CTempFolder folder;     // declared first, so that the disk is unmounted before it goes
//   CSmallDisk disk;
//   if (!disk.Mount(folder.Root(), "16k"))
//       GTEST_SKIP() << "a small tmpfs needs root and a mount namespace";

#include <string>

// Moves this process into a mount namespace of its own whose mounts reach no other; false where
// that needs more rights than the process has. The programs it starts afterwards share it.
bool EnterPrivateMountNamespace();

class CSmallDisk {
public:
    CSmallDisk() = default;
    ~CSmallDisk(); // unmounts
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    // A tmpfs of `size` ("16k", "1m": tmpfs's own notation) over the folder, which must exist.
    bool Mount(const std::string& folder, const std::string& size);
    // Makes the mounted disk read-only, keeping what it holds.
    bool MakeReadOnly();

private:
    std::string folder_; // empty while nothing is mounted
};
