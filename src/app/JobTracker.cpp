#include "app/JobTracker.h"

#include "app/WorkerThread.h"
#include "support/ExceptionHardware.h"

#include <memory>

struct CJobTracker::CJob {
    CJobTracker& tracker;
    Work work;
};

CJobTracker::CJobTracker(Callback onJobEnded) : onJobEnded_(std::move(onJobEnded))
{ }

CJobTracker::~CJobTracker()
{
    // Taking the lock once the count is 0 also waits for the last job to leave End.
    WaitIdle();
}

bool CJobTracker::Start(Work work)
{
    {
        // Counted from here, not from the moment the thread runs: a caller asking right after
        // the start must already see the job.
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    auto job = std::make_unique<CJob>(CJob{*this, std::move(work)});
    auto thread = std::make_unique<CWorkerThread>();
    if (!thread->Start(CWorkerThread::kDefaultStackSize, &CJobTracker::Routine, job.get())) {
        job.reset();
        End();
        return false;
    }
    // The running thread owns both now; it deletes itself and the job.
    job.release();
    thread.release();
    return true;
}

uint32_t CJobTracker::Routine(void* parameter)
{
    std::unique_ptr<CJob> job(static_cast<CJob*>(parameter));
    CJobTracker& tracker = job->tracker;
    // A guard of the job's own: a fault unwinds nothing up to the innermost guard, and the job
    // must end however its work ends. Both are dealt with as the worker would.
    try {
        CallGuarded([&job] { job->work(); });
    } catch (const CExceptionHardware& fault) {
        CWorkerThread::OfferCrashDump(fault);
    } catch (...) {
        // Any other exception ends the job without a question.
    }
    // The work and what it holds go first: nothing of the job may outlive its end, after which
    // the tracker's owner may be gone.
    job.reset();
    tracker.End();
    return 0;
}

void CJobTracker::End()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --count_;
    if (onJobEnded_)
        onJobEnded_();
    if (count_.load() > 0)
        return;
    std::vector<Callback> callbacks;
    callbacks.swap(whenIdle_);
    for (Callback& callback : callbacks)
        callback();
    idle_.notify_all();
}

void CJobTracker::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return count_.load() == 0; });
}

void CJobTracker::CallWhenIdle(Callback callback)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_.load() > 0) {
            whenIdle_.push_back(std::move(callback));
            return;
        }
    }
    callback();
}
