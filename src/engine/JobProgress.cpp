/*
 * Resets a job's progress and copies it out: the counters are separate atomics and the folder sits
 * behind a mutex, so one snapshot may mix values from slightly different moments.
 */
#include "engine/JobProgress.h"

void CJobProgress::Start(uint64_t pathsTotal)
{
    files_ = 0;
    messages_ = 0;
    pathsDone_ = 0;
    pathsTotal_ = pathsTotal;
    std::lock_guard<std::mutex> lock(folderMutex_);
    folder_.clear();
}

void CJobProgress::EnterFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(folderMutex_);
    folder_ = folder;
}

JobProgressSnapshot CJobProgress::Read() const
{
    JobProgressSnapshot snapshot;
    snapshot.files = files_.load(std::memory_order_relaxed);
    snapshot.messages = messages_.load(std::memory_order_relaxed);
    snapshot.pathsDone = pathsDone_.load(std::memory_order_relaxed);
    snapshot.pathsTotal = pathsTotal_.load(std::memory_order_relaxed);
    // Copying the string while EnterFolder assigns it would be a data race; the counters need no
    // lock.
    std::lock_guard<std::mutex> lock(folderMutex_);
    snapshot.folder = folder_;
    return snapshot;
}
