#pragma once
// CJobTracker runs jobs on worker threads of their own (CWorkerThread) and counts them from
// the moment they are asked for until their work has ended, also by an exception or a processor
// fault (which asks the run's crash question first). Whoever must not go on while a job runs asks IsRunning, blocks in WaitIdle, or has a
// callback called once the last job has ended; nothing polls.
//
// The end handler given at construction runs on the ending job's thread, right after the job
// stops counting and under the tracker's lock: it may post work elsewhere, but it must not call
// the tracker. A job that cannot start is ended the same way, so that every start the owner
// counted for itself is matched by one end. The destructor waits for every job.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CJobTracker {
public:
    using Work = std::function<void()>;
    using Callback = std::function<void()>;

    explicit CJobTracker(Callback onJobEnded = {});
    ~CJobTracker();
    CJobTracker(const CJobTracker&) = delete;
    CJobTracker& operator=(const CJobTracker&) = delete;

    // Counts the job and runs it on a new thread; false when no thread could be made (the
    // job is ended at once then, and its work never runs).
    bool Start(Work work);

    // Jobs started and not ended; lock-free, from any thread.
    int Count() const { return count_.load(); }
    bool IsRunning() const { return Count() > 0; }

    // Blocks the calling thread until no job runs.
    void WaitIdle();
    // Calls the callback once, as soon as no job runs: on this thread before returning when none
    // runs now, else on the thread of the job that ends last, under the lock (it must not call
    // the tracker). A job started meanwhile does not delay it beyond the moment the count is 0.
    void CallWhenIdle(Callback callback);

private:
    struct CJob;
    static uint32_t Routine(void* parameter);
    void End();

    const Callback onJobEnded_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    // Changed under the lock only, read without it.
    std::atomic<int> count_{0};
    std::vector<Callback> whenIdle_;
};
