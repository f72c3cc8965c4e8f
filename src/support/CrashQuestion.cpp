#include "support/CrashQuestion.h"

#include "support/ExceptionHardware.h"
#include "support/Prompt.h"

#include <mutex>

namespace {

// Held from the question to the end of its report; faults that come meanwhile wait for it.
std::mutex questionLock;
thread_local bool asking = false;

struct AskingScope {
    AskingScope() { asking = true; }
    ~AskingScope() { asking = false; }
    AskingScope(const AskingScope&) = delete;
    AskingScope& operator=(const AskingScope&) = delete;
};

} // namespace

bool AskCrashQuestionOnce(const std::function<void()>& report)
{
    // 0 once answered; while the question is open it is still 1, and faults meanwhile wait below.
    if (asking || crashPromptEnabled.load() == 0)
        return false;
    CPrompt& prompt = CPrompt::Current();
    std::unique_lock<std::mutex> lock(questionLock, std::defer_lock);
    if (prompt.ShowsBoxesOnThisThread()) {
        if (!lock.try_lock())
            return false;
    } else {
        lock.lock();
    }
    if (crashPromptEnabled.load() == 0)
        return false; // answered while this fault waited
    const AskingScope scope;
    const int answer = prompt.MessageBox(nullptr, kCrashQuestionText, kCrashQuestionTitle, MessageQuestionYesNo);
    crashPromptEnabled.store(0);
    if (answer == kIdYes && report)
        report();
    return true;
}
