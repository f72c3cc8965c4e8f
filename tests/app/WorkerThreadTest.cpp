#include "app/WorkerThread.h"

#include "common/TempFolderTest.h"
#include "support/ExceptionHardware.h"
#include "support/FaultHelpers.h"
#include "support/Prompt.h"

#include <future>
#include <stdexcept>

namespace {

// A worker that tells when it is destroyed, so that a test can wait for the self-deletion.
class CObservedWorker : public CWorkerThread {
public:
    explicit CObservedWorker(std::promise<void>& destroyed) : destroyed_(destroyed) { }
    // A promise accepts one value, so each worker needs its own.
    ~CObservedWorker() override { destroyed_.set_value(); }

private:
    std::promise<void>& destroyed_;
};

// ranOn starts as the id that belongs to no thread, which lets a test tell "never ran" from "ran
// on the wrong thread".
struct Job {
    int value = 0;
    std::thread::id ranOn;
};

uint32_t RecordingRoutine(void* parameter)
{
    auto* job = static_cast<Job*>(parameter);
    job->ranOn = std::this_thread::get_id();
    job->value *= 2;
    return 5;
}

// Reads address 0 to raise a real processor fault; the same address appears in the report's
// message.
uint32_t FaultingRoutine(void*)
{
    return static_cast<uint32_t>(faults::ReadAt(nullptr));
}

uint32_t ThrowingRoutine(void*)
{
    throw std::runtime_error("not a processor fault");
}

class WorkerThreadTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        prompt_.SetEcho(false);
        previous_ = CPrompt::Install(&prompt_);
        crashPromptEnabled = 1;
    }
    void TearDown() override
    {
        CPrompt::Install(previous_);
        crashPromptEnabled = 1;
        TempFolderTest::TearDown();
    }

    // Starts routine on a self-deleting worker and waits until the worker has deleted itself.
    void RunToDeletion(CWorkerThread::Routine routine, void* parameter)
    {
        std::promise<void> destroyed;
        // The worker owns itself once started, so it is neither deleted here nor touched after
        // Start. A failed start leaves at the assertion, before a wait that might not end.
        auto* worker = new CObservedWorker(destroyed);
        ASSERT_TRUE(worker->Start(worker->stackSize, routine, parameter));
        destroyed.get_future().get();
    }

    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
};

TEST_F(WorkerThreadTest, RunsTheRoutineOnItsOwnThreadAndDeletesItself)
{
    Job job{21, {}};
    RunToDeletion(RecordingRoutine, &job);
    EXPECT_EQ(job.value, 42);
    EXPECT_NE(job.ranOn, std::thread::id());
    EXPECT_NE(job.ranOn, std::this_thread::get_id());
    EXPECT_TRUE(prompt_.Messages().empty());
}

TEST_F(WorkerThreadTest, AFaultAsksOnceAndYesWritesTheReport)
{
    std::string report = Path("worker.dmp");
    // Both answers are queued beforehand, because the question comes up on the worker while this
    // thread is blocked waiting.
    prompt_.QueueAnswer(kIdYes);
    prompt_.QueueSaveFileName(report);
    RunToDeletion(FaultingRoutine, nullptr);

    auto messages = prompt_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Exception");
    EXPECT_EQ(messages[0].kind, MessageQuestionYesNo);
    EXPECT_EQ(messages[0].text,
              "An exception has occurred.\r\nDo you want to save a crash dump file to report error to author ?");
    EXPECT_NE(ReadBytes(report).find("Message: EXCEPTION_ACCESS_VIOLATION reading location 0x0000000000000000"),
              std::string::npos);
    // The worker's own handler offers the report only; the mail belongs to the full crash report.
    EXPECT_TRUE(prompt_.OpenedDocuments().empty());
}

TEST_F(WorkerThreadTest, AFaultAnsweredNoWritesNothing)
{
    prompt_.QueueAnswer(kIdNo);
    RunToDeletion(FaultingRoutine, nullptr);
    EXPECT_EQ(prompt_.Messages().size(), 1u);
    // No save request shows that the answer No ends the matter before a file name is asked for.
    EXPECT_TRUE(prompt_.SaveRequests().empty());
}

// The crash question is the run's one: once it has been answered, for any fault, a job that
// faults after it asks nothing.
TEST_F(WorkerThreadTest, AFaultAfterTheRunsAnswerAsksNothing)
{
    prompt_.QueueAnswer(kIdNo);
    RunToDeletion(FaultingRoutine, nullptr);
    try {
        CallGuarded([] { faults::ReadAt(nullptr); });
    } catch (const CExceptionHardware& fault) {
        fault.Report();
    }
    RunToDeletion(FaultingRoutine, nullptr);
    EXPECT_EQ(prompt_.Messages().size(), 1u);
    EXPECT_TRUE(prompt_.SaveRequests().empty());
}

TEST_F(WorkerThreadTest, AnyOtherExceptionEndsTheJobWithoutAQuestion)
{
    // Coming back from this call is itself a check: the worker deleted itself although its routine
    // threw.
    RunToDeletion(ThrowingRoutine, nullptr);
    EXPECT_TRUE(prompt_.Messages().empty());
}

} // namespace
