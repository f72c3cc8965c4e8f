#pragma once
// Identifies files with several engines at once while the rows reach the list exactly as one
// engine would have added them: every file gets a sequence number when it is handed in, each
// engine collects the rows of its file aside, and the rows go into the list in sequence order.
// How far the files handed in may run ahead of the rows added is bounded, so a walk over a huge
// tree holds only a window of files and their rows in memory.

#include "engine/AnalysisContext.h"
#include "support/CancelFlag.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CRowEvents;

class COrderedPipeline {
public:
    using StatusSink = std::function<void(const std::string& path)>;

    // With rowEvents (not owned), the rows go there in sequence order instead of the list.
    COrderedPipeline(const std::vector<CAnalysisContext*>& contexts, CResultList& list, const CCancelFlag& cancel,
                     StatusSink status, CRowEvents* rowEvents = nullptr);
    // Waits for the files handed in to be done and their rows added.
    ~COrderedPipeline();
    COrderedPipeline(const COrderedPipeline&) = delete;
    COrderedPipeline& operator=(const COrderedPipeline&) = delete;

    // Hands in one file; waits while the window is full. After a cancellation the files not
    // yet started are dropped, so that the rows in the list stay a prefix of the serial run's.
    void Submit(std::string path, std::string baseDirectory);
    // Hands in the message row of a path that is not identified, in its turn among the files.
    void SubmitMessage(std::string path, std::string baseDirectory, std::string message);
    void Finish();

private:
    struct Task {
        uint64_t sequence;
        std::string path;
        std::string baseDirectory;
        std::string message; // set: the row is this message, nothing is identified
    };
    void Work(CAnalysisContext& context);
    void Analyze(CAnalysisContext& context, const std::string& path);
    bool TakeTask(Task& task);
    void StartWorkerIfNeeded(); // under queueLock_
    void Complete(uint64_t sequence, std::vector<PendingRow> rows);

    CResultList& list_;
    CRowEvents* rowEvents_;
    const CCancelFlag& cancel_;
    StatusSink status_;
    const size_t window_;

    std::vector<CAnalysisContext*> contexts_; // the first threads_.size() have a thread

    std::mutex queueLock_;
    std::condition_variable taskReady_;
    std::condition_variable spaceFree_;
    std::deque<Task> queue_;
    uint64_t next_ = 0;
    uint64_t committed_ = 0; // guarded by queueLock_
    bool closing_ = false;
    size_t idle_ = 0; // threads waiting for a task

    std::mutex commitLock_;
    std::map<uint64_t, std::vector<PendingRow>> done_;
    uint64_t nextToCommit_ = 0; // guarded by commitLock_

    std::vector<std::thread> threads_;
};
