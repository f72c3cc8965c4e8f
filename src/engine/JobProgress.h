#pragma once
// How far the running analysis job is, kept by the job's threads and read by its owner at its
// own pace: counters that a job bumps without waiting for anybody, and the folder it walks.
// The owner reads a snapshot a few times a second instead of hearing of every file.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct JobProgressSnapshot {
    uint64_t files = 0;
    uint64_t messages = 0;
    uint64_t pathsDone = 0;
    // The paths the job was given; 0 when their number is not known (a feed, a folder).
    uint64_t pathsTotal = 0;
    std::string folder;
};

class CJobProgress {
public:
    // A new job: every counter back to zero.
    void Start(uint64_t pathsTotal);
    void CountFile() { files_.fetch_add(1, std::memory_order_relaxed); }
    void CountMessage() { messages_.fetch_add(1, std::memory_order_relaxed); }
    void CountPathDone() { pathsDone_.fetch_add(1, std::memory_order_relaxed); }
    void EnterFolder(const std::string& folder);
    JobProgressSnapshot Read() const;

private:
    std::atomic<uint64_t> files_{0};
    std::atomic<uint64_t> messages_{0};
    std::atomic<uint64_t> pathsDone_{0};
    std::atomic<uint64_t> pathsTotal_{0};
    mutable std::mutex folderMutex_;
    std::string folder_;
};
