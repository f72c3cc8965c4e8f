#include "app/WorkerThread.h"

#include "support/CrashQuestion.h"
#include "support/ExceptionHardware.h"

#include <system_error>

// The run's one crash question: a job that faults after it has been answered asks nothing.
void CWorkerThread::OfferCrashDump(const CExceptionHardware& exception)
{
    AskCrashQuestionOnce([&exception] { WriteCrashDump(exception.pointers); });
}

bool CWorkerThread::Start(uint32_t requestedStackSize, Routine routine, void* parameter)
{
    stackSize = requestedStackSize;
    routine_ = routine;
    parameter_ = parameter;
    try {
        // Nothing of this object may be touched once the thread runs: it may be gone already.
        std::thread([this] { Run(); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CWorkerThread::Run()
{
    threadId_ = std::this_thread::get_id();
    uint32_t exitCode = kExceptionExitCode;
    try {
        exitCode = CallGuarded([this] { return routine_(parameter_); });
    } catch (const CExceptionHardware& exception) {
        OfferCrashDump(exception);
        threadId_ = std::thread::id();
    } catch (...) {
        // Any other exception ends the job without a question; it must not end the process.
        threadId_ = std::thread::id();
    }
    exitCode_ = exitCode;
    if (deleteWhenDone)
        delete this;
}
