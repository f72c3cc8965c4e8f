#pragma once
// The results list's lock: insertion, sorting, export, clearing and select-all each hold it for
// their whole run. It behaves like an auto-reset event, not a mutex: a thread that already holds
// it and asks again waits and fails instead of deadlocking or corrupting state, and waiting is
// bounded, so the interface thread is never stuck for good behind a worker that is itself
// waiting for the interface thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

class CListLock {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{5000};

    CListLock() = default;
    CListLock(const CListLock&) = delete;
    CListLock& operator=(const CListLock&) = delete;

    // True when the lock was had within `wait`.
    bool Acquire(std::chrono::milliseconds wait = kDefaultWait);
    void Release();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = true;
};

// Holds the lock for a scope when it could be had.
class CListLockGuard {
public:
    CListLockGuard(CListLock& lock, std::chrono::milliseconds wait) : lock_(lock), held_(lock.Acquire(wait)) { }
    ~CListLockGuard()
    {
        if (held_)
            lock_.Release();
    }
    CListLockGuard(const CListLockGuard&) = delete;
    CListLockGuard& operator=(const CListLockGuard&) = delete;

    bool Held() const { return held_; }

private:
    CListLock& lock_;
    bool held_;
};
