/*
 * Each file handed in takes a sequence number under queueLock_, and worker threads take tasks from
 * the front of the queue. A worker gathers the rows of its file in a vector of its own and gives
 * them to Complete, which holds them under commitLock_ until all earlier numbers are out. The
 * count of finished numbers then flows back as committed_, which releases callers waiting in
 * Submit. Finish lets the queue drain and joins the threads.
 */
#include "engine/OrderedPipeline.h"

#include "engine/RowEvents.h"
#include "support/ExceptionHardware.h"

namespace {
// Multiplied by the number of engines: four engines allow 256 files between the last handed in and
// the last committed.
constexpr size_t kFilesInFlightPerEngine = 64;
}

COrderedPipeline::COrderedPipeline(const std::vector<CAnalysisContext*>& contexts, CResultList& list,
                                   const CCancelFlag& cancel, StatusSink status, CRowEvents* rowEvents)
    : list_(list),
      rowEvents_(rowEvents),
      cancel_(cancel),
      status_(std::move(status)),
      window_(kFilesInFlightPerEngine * (contexts.empty() ? 1 : contexts.size()))
{
    contexts_ = contexts;
}

COrderedPipeline::~COrderedPipeline()
{
    Finish();
}

void COrderedPipeline::Submit(std::string path, std::string baseDirectory)
{
    std::unique_lock<std::mutex> lock(queueLock_);
    // The difference is the number of files whose rows are not out yet. With one engine, next_ at
    // 64 and committed_ at 0, the caller sleeps until file 0 is committed; closing_ also wakes it,
    // so that it cannot wait forever.
    spaceFree_.wait(lock, [&] { return next_ - committed_ < window_ || closing_; });
    // Numbering and queueing under one lock keeps the queue in sequence order, so the file that
    // holds up the window is never behind later ones.
    queue_.push_back(Task{next_++, std::move(path), std::move(baseDirectory), {}});
    StartWorkerIfNeeded();
    taskReady_.notify_one();
}

void COrderedPipeline::SubmitMessage(std::string path, std::string baseDirectory, std::string message)
{
    std::unique_lock<std::mutex> lock(queueLock_);
    spaceFree_.wait(lock, [&] { return next_ - committed_ < window_ || closing_; });
    queue_.push_back(Task{next_++, std::move(path), std::move(baseDirectory), std::move(message)});
    StartWorkerIfNeeded();
    taskReady_.notify_one();
}

// An engine starts work only when a file waits that no idle engine will take: a job of one
// file starts one thread, not one per engine.
void COrderedPipeline::StartWorkerIfNeeded()
{
    if (queue_.size() > idle_ && threads_.size() < contexts_.size()) {
        // The thread count doubles as the index of the next unused context, so no two threads
        // share one.
        CAnalysisContext* context = contexts_[threads_.size()];
        threads_.emplace_back([this, context] { Work(*context); });
    }
}

void COrderedPipeline::Finish()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        closing_ = true;
        // Joining happens without queueLock_, which the workers need to end; a second call finds
        // no threads left.
        threads.swap(threads_);
    }
    taskReady_.notify_all();
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
}

bool COrderedPipeline::TakeTask(Task& task)
{
    std::vector<uint64_t> dropped;
    bool taken = false;
    {
        std::unique_lock<std::mutex> lock(queueLock_);
        ++idle_;
        taskReady_.wait(lock, [&] { return !queue_.empty() || closing_; });
        --idle_;
        // Dropped tasks still complete, with no rows: a gap in the numbers would stop
        // nextToCommit_ for good and leave callers waiting for space.
        if (cancel_.IsSet()) {
            for (const Task& t : queue_)
                dropped.push_back(t.sequence);
            queue_.clear();
        } else if (!queue_.empty()) {
            task = std::move(queue_.front());
            queue_.pop_front();
            taken = true;
        }
        // closing_ alone does not end a worker; files already queued are taken first.
        if (!taken && dropped.empty() && queue_.empty() && closing_)
            return false;
    }
    for (uint64_t sequence : dropped)
        Complete(sequence, {});
    return taken || !dropped.empty() || !closing_;
}

void COrderedPipeline::Work(CAnalysisContext& context)
{
    Task task;
    while (TakeTask(task)) {
        if (task.path.empty())
            continue; // only dropped tasks were handed back
        std::vector<PendingRow> rows;
        context.SetBaseDirectory(task.baseDirectory);
        context.SetBatch(&rows);
        if (task.message.empty())
            Analyze(context, task.path);
        else
            context.AddPathMessage(task.path, task.message);
        context.SetBatch(nullptr);
        Complete(task.sequence, std::move(rows));
        // TakeTask can return true without filling task, and the empty path is how the loop
        // notices.
        task.path.clear();
    }
}

// No guard lies above this thread: a fault or an exception while one file is analysed ends
// that file only, with a message row that names the reason after the rows made so far, which
// are still added in turn, so that the files after it are not held up. A fault is reported too.
void COrderedPipeline::Analyze(CAnalysisContext& context, const std::string& path)
{
    try {
        CallGuarded([&] {
            context.AnalyzeFileOrReport(path, [&] {
                if (status_)
                    status_(path);
            });
        });
    } catch (const CExceptionHardware& fault) {
        fault.Report();
        context.AddMessageRow(path, AnalysisFailureText(fault.message));
    }
}

void COrderedPipeline::Complete(uint64_t sequence, std::vector<PendingRow> rows)
{
    size_t advanced = 0;
    {
        std::lock_guard<std::mutex> lock(commitLock_);
        done_.emplace(sequence, std::move(rows));
        // If file 5 is done before file 4, its rows wait in done_; when 4 arrives both go out and
        // advanced is 2.
        for (auto it = done_.find(nextToCommit_); it != done_.end(); it = done_.find(nextToCommit_)) {
            for (PendingRow& row : it->second) {
                if (rowEvents_)
                    rowEvents_->OnRow(row);
                else
                    list_.AppendItem(std::move(row.texts), row.kind, row.item, row.rule);
            }
            done_.erase(it);
            ++nextToCommit_;
            ++advanced;
        }
    }
    if (advanced) {
        // commitLock_ is released by now, so the two locks are never held together and cannot
        // deadlock.
        std::lock_guard<std::mutex> lock(queueLock_);
        committed_ += advanced;
    }
    spaceFree_.notify_all();
}
