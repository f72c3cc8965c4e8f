/*
 * Passes one flag between threads, so that one caller at a time has the lock.
 */
#include "results/ListLock.h"

bool CListLock::Acquire(std::chrono::milliseconds wait)
{
    std::unique_lock guard(mutex_);
    // The flag is tested before any waiting, so a free lock is had at once.
    if (!released_.wait_for(guard, wait, [this] { return free_; }))
        return false;
    free_ = false;
    return true;
}

void CListLock::Release()
{
    {
        std::lock_guard guard(mutex_);
        free_ = true;
    }
    released_.notify_one();
}
