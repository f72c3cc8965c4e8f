#include "common/SmallDisk.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

bool EnterPrivateMountNamespace()
{
    return geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

CSmallDisk::~CSmallDisk()
{
    if (!folder_.empty())
        umount2(folder_.c_str(), MNT_DETACH);
}

bool CSmallDisk::Mount(const std::string& folder, const std::string& size)
{
    if (!folder_.empty() || !EnterPrivateMountNamespace() ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        return false;
    folder_ = folder;
    return true;
}

bool CSmallDisk::MakeReadOnly()
{
    return !folder_.empty() && mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
