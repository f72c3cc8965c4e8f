#pragma once
// A thread that runs one job routine under the crash guard. Every analysis job runs in one: the
// caller creates it on the heap, starts it and never touches it again, and the object deletes
// itself when the routine has ended, also when the routine ended by a processor fault.

#include <cstdint>
#include <thread>

class CExceptionHardware;

class CWorkerThread {
public:
    using Routine = uint32_t (*)(void* parameter);

    static constexpr uint32_t kDefaultStackSize = 0x100000;
    // The exit code of a routine that ended by an exception.
    static constexpr uint32_t kExceptionExitCode = 0xFFFFFFFF;

    CWorkerThread() = default;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;
    virtual ~CWorkerThread() = default;

    // Runs routine(parameter) on a new thread. The system's thread library chooses the stack
    // (8 MiB here, more than stackSize asks for); stackSize is kept for callers that pass it on.
    // False when no thread could be created: the routine never runs and the object stays the
    // caller's to delete.
    bool Start(uint32_t requestedStackSize, Routine routine, void* parameter);

    // What a worker does with a fault that ended its routine: the run's one crash question,
    // whose Yes writes the report. For a routine that catches its own faults.
    static void OfferCrashDump(const CExceptionHardware& exception);

    // The thread running the routine; empty before it starts and after an exception.
    std::thread::id ThreadId() const { return threadId_; }
    // The routine's result; read it only once the routine has ended.
    uint32_t ExitCode() const { return exitCode_; }

    uint32_t stackSize = kDefaultStackSize;
    // 1: the object deletes itself when its routine has ended.
    int deleteWhenDone = 1;

private:
    void Run();

    Routine routine_ = nullptr;
    void* parameter_ = nullptr;
    std::thread::id threadId_;
    uint32_t exitCode_ = 0;
};
