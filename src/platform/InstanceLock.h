#pragma once
// A named lock that one process of the user holds at a time: the lock file <folder><name>.lock
// under an exclusive advisory lock. The system drops the lock when its holder ends in any way,
// so a holder that crashed leaves nothing that blocks the next one; the file itself stays,
// because unlinking a lock file lets two processes hold locks on two different files.

#include <string>

namespace platform {

class CInstanceLock {
public:
    enum Result { Failed = 0, Acquired = 1, HeldElsewhere = 2 };

    CInstanceLock() = default;
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    ~CInstanceLock() { Release(); }

    // Takes the lock without waiting. Failed when the file cannot be opened as a regular file
    // of the user (errno tells why); the folder is expected to be private already.
    Result Create(const std::string& folder, const std::string& name);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace platform
