#pragma once
// The stop request of a running job: set by the user's stop command on the interface thread,
// tested by the worker between two units of work. It never blocks, so a test costs one load.

#include <atomic>

class CCancelFlag {
public:
    CCancelFlag() = default;
    CCancelFlag(const CCancelFlag&) = delete;
    CCancelFlag& operator=(const CCancelFlag&) = delete;

    void Set() noexcept { set_.store(true, std::memory_order_release); }
    // A flag stays set until the next job starts, so that every level of a walk sees it.
    void Reset() noexcept { set_.store(false, std::memory_order_release); }
    bool IsSet() const noexcept { return set_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> set_{false};
};
