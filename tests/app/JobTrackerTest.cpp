#include "app/JobTracker.h"

#include "support/ExceptionHardware.h"
#include "support/FaultHelpers.h"
#include "support/Prompt.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A job's work that waits until the test opens its gate.
class CGate {
public:
    void Open() { opened_.set_value(); }
    std::function<void()> Work()
    {
        return [future = opened_.get_future().share()] { future.wait(); };
    }

private:
    std::promise<void> opened_;
};

// What the end handler saw, one entry per ended job.
struct EndSeen {
    std::thread::id thread;
    int countThen;
};

class JobTrackerTest : public testing::Test {
protected:
    void SetUp() override
    {
        prompt_.SetEcho(false);
        prompt_.SetDefaultAnswer(kIdNo);
        previous_ = CPrompt::Install(&prompt_);
        crashPromptEnabled = 1;
    }
    void TearDown() override
    {
        CPrompt::Install(previous_);
        crashPromptEnabled = 1;
    }

    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
};

TEST_F(JobTrackerTest, CountsAJobFromItsStartUntilItsWorkHasEnded)
{
    CJobTracker tracker;
    CGate gate;
    ASSERT_TRUE(tracker.Start(gate.Work()));
    // Seen at once, before the thread has necessarily run anything.
    EXPECT_TRUE(tracker.IsRunning());
    EXPECT_EQ(tracker.Count(), 1);
    gate.Open();
    tracker.WaitIdle();
    EXPECT_FALSE(tracker.IsRunning());
    EXPECT_EQ(tracker.Count(), 0);
}

TEST_F(JobTrackerTest, TheEndHandlerRunsOnceForEveryJobOnItsThreadAfterItStoppedCounting)
{
    std::vector<EndSeen> ends;
    std::unique_ptr<CJobTracker> tracker;
    // The handler runs under the tracker's lock, which also guards the vector.
    tracker = std::make_unique<CJobTracker>([&] { ends.push_back({std::this_thread::get_id(), tracker->Count()}); });
    CGate first, second;
    std::promise<std::thread::id> firstThread, secondThread;
    auto firstWork = first.Work();
    auto secondWork = second.Work();
    ASSERT_TRUE(tracker->Start([&, firstWork] {
        firstThread.set_value(std::this_thread::get_id());
        firstWork();
    }));
    ASSERT_TRUE(tracker->Start([&, secondWork] {
        secondThread.set_value(std::this_thread::get_id());
        secondWork();
    }));
    const std::thread::id firstId = firstThread.get_future().get();
    const std::thread::id secondId = secondThread.get_future().get();
    first.Open();
    second.Open();
    tracker->WaitIdle();
    ASSERT_EQ(ends.size(), 2u);
    // Whichever ended first saw the other still running; the last saw none.
    EXPECT_EQ(ends[0].countThen, 1);
    EXPECT_EQ(ends[1].countThen, 0);
    EXPECT_NE(ends[0].thread, ends[1].thread);
    for (const EndSeen& end : ends) {
        EXPECT_TRUE(end.thread == firstId || end.thread == secondId);
        EXPECT_NE(end.thread, std::this_thread::get_id());
    }
}

TEST_F(JobTrackerTest, WhenIdleIsCalledAtOnceOnTheCallersThreadWhileNoJobRuns)
{
    CJobTracker tracker;
    std::optional<std::thread::id> calledOn;
    tracker.CallWhenIdle([&] { calledOn = std::this_thread::get_id(); });
    ASSERT_TRUE(calledOn.has_value());
    EXPECT_EQ(*calledOn, std::this_thread::get_id());
}

// The window's close waits on this: the callback must come once, with the last job, and not
// with an earlier one.
TEST_F(JobTrackerTest, WhenIdleWaitsForTheLastOfSeveralJobsAndIsCalledOnce)
{
    std::promise<void> firstEnded;
    bool told = false;
    CJobTracker tracker([&] {
        if (!told) {
            told = true;
            firstEnded.set_value();
        }
    });
    CGate first, second;
    ASSERT_TRUE(tracker.Start(first.Work()));
    ASSERT_TRUE(tracker.Start(second.Work()));
    std::promise<std::thread::id> called;
    int calls = 0;
    tracker.CallWhenIdle([&] {
        ++calls;
        called.set_value(std::this_thread::get_id());
    });
    first.Open();
    firstEnded.get_future().wait();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(tracker.IsRunning());
    second.Open();
    EXPECT_NE(called.get_future().get(), std::this_thread::get_id());
    tracker.WaitIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tracker.IsRunning());
}

// A job's work and what it holds are gone when its end is told: the owner may go right after.
TEST_F(JobTrackerTest, TheWorkAndItsCapturesAreGoneBeforeTheEndIsTold)
{
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    std::vector<bool> expiredAtEnd;
    CJobTracker tracker([&] { expiredAtEnd.push_back(watch.expired()); });
    ASSERT_TRUE(tracker.Start([held = std::move(held)] { (void)*held; }));
    tracker.WaitIdle();
    ASSERT_EQ(expiredAtEnd.size(), 1u);
    EXPECT_TRUE(expiredAtEnd[0]);
}

struct EndingCase {
    const char* name;
    std::function<void()> work;
    // The crash question, for a processor fault only.
    size_t questions;
};

class JobTrackerEndingTest : public JobTrackerTest, public testing::WithParamInterface<EndingCase> { };

// A job that ends by a processor fault or an exception still ends, so that the window can close
// after it; a fault still asks the crash question, before the job ends.
TEST_P(JobTrackerEndingTest, AJobThatDoesNotReturnStillEnds)
{
    std::vector<size_t> questionsAtEnd;
    CJobTracker tracker([&] { questionsAtEnd.push_back(prompt_.Messages().size()); });
    ASSERT_TRUE(tracker.Start(GetParam().work));
    tracker.WaitIdle();
    EXPECT_EQ(questionsAtEnd, std::vector<size_t>{GetParam().questions});
    EXPECT_FALSE(tracker.IsRunning());
    const auto messages = prompt_.Messages();
    ASSERT_EQ(messages.size(), GetParam().questions);
    if (!messages.empty()) {
        EXPECT_EQ(messages[0].text, kCrashQuestionText);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, JobTrackerEndingTest,
                         testing::Values(EndingCase{"Returns", [] {}, 0},
                                         EndingCase{"Faults", [] { (void)faults::ReadAt(nullptr); }, 1},
                                         EndingCase{"Throws", [] { throw std::runtime_error("no fault"); }, 0}),
                         [](const testing::TestParamInfo<EndingCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

TEST_F(JobTrackerTest, TheDestructorWaitsForARunningJob)
{
    std::atomic<bool> finished{false};
    std::promise<void> destroying;
    std::promise<void> entered;
    std::thread releaser;
    {
        CJobTracker tracker;
        auto gate = std::make_shared<CGate>();
        auto work = gate->Work();
        ASSERT_TRUE(tracker.Start([&, work] {
            entered.set_value();
            work();
            finished = true;
        }));
        entered.get_future().wait();
        // Opened only once the destructor is about to run.
        releaser = std::thread([gate, future = destroying.get_future()]() mutable {
            future.wait();
            std::this_thread::yield();
            gate->Open();
        });
        destroying.set_value();
    }
    EXPECT_TRUE(finished.load());
    releaser.join();
}

} // namespace
