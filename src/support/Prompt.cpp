/*
 * Routes questions to one process-wide prompt and supplies the headless one that answers them
 * without a user. Current picks the installed prompt or falls back to the headless one. The
 * headless prompt takes its answers from queues and defaults set beforehand, and records what it
 * was asked for later inspection. One mutex guards all of that state, and it is released before a
 * document handler runs.
 */
#include "support/Prompt.h"

#include <atomic>
#include <cstdio>

namespace {
// Not an owner: Install swaps the pointer and deletes nothing. Being atomic makes the swap itself
// thread-safe, but a thread may still be using the reference it got from Current, so the old
// prompt must outlive such calls.
std::atomic<CPrompt*> installedPrompt{nullptr};

CPrompt& HeadlessPrompt()
{
    // Built on first use, so a prompt can be asked for even while other static objects are being
    // initialised.
    static CHeadlessPrompt prompt;
    return prompt;
}
} // namespace

uint32_t NormalisedMessageKind(uint32_t kind)
{
    // The kind is unsigned, so one upper bound covers everything outside the enumeration: 8
    // becomes MessageError.
    return kind <= MessageQuestionYesNoCancel ? kind : MessageError;
}

const char* DefaultMessageTitle(uint32_t kind)
{
    switch (NormalisedMessageKind(kind)) {
    case MessageWarning:
    case MessageWarningYesNo: return "Warning";
    case MessageInformation:
    case MessageInformationYesNo: return "Information";
    case MessageQuestionYesNo:
    case MessageQuestionYesNoCancel: return "Question";
    // Covers both error kinds, with and without the Yes and No buttons.
    default: return "Error";
    }
}

int NegativeAnswer(uint32_t kind)
{
    switch (NormalisedMessageKind(kind)) {
    case MessageError:
    case MessageWarning:
    case MessageInformation: return kIdOk;
    case MessageQuestionYesNoCancel: return kIdCancel;
    // The four kinds with only Yes and No end here, so an unattended question is never taken as
    // agreed to.
    default: return kIdNo;
    }
}

CPrompt& CPrompt::Current()
{
    CPrompt* prompt = installedPrompt.load();
    return prompt ? *prompt : HeadlessPrompt();
}

CPrompt* CPrompt::Install(CPrompt* prompt)
{
    // A null result means the headless prompt was in use; passing the result back to Install
    // restores the earlier state either way.
    return installedPrompt.exchange(prompt);
}

int CHeadlessPrompt::MessageBox(PromptOwner, const std::string& text, const char* title, uint32_t kind)
{
    std::lock_guard lock(mutex_);
    kind = NormalisedMessageKind(kind);
    // A queued answer beats the default answer, which beats the negative one. Neither of the first
    // two is checked against the buttons of the kind, so a test can return a code that the box
    // would not offer.
    int answer = defaultAnswer_.value_or(NegativeAnswer(kind));
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    std::string shownTitle = title ? title : DefaultMessageTitle(kind);
    if (echo_)
        std::fprintf(stderr, "%s: %s\n", shownTitle.c_str(), text.c_str());
    // Records the normalised kind and the title actually shown, not the raw arguments.
    messages_.push_back({kind, shownTitle, text, answer});
    return answer;
}

bool CHeadlessPrompt::AskSaveFileName(PromptOwner, const SaveFileRequest& request, std::string& fileName)
{
    std::lock_guard lock(mutex_);
    saveRequests_.push_back(request);
    std::optional<std::string> answer;
    // A queued entry without a name means cancel, and it wins even when proposed names are
    // accepted.
    if (!saveNames_.empty()) {
        answer = saveNames_.front();
        saveNames_.pop_front();
    } else if (acceptProposedNames_) {
        answer = request.proposedName;
    }
    if (echo_)
        std::fprintf(stderr, "Save as %s: %s\n", request.proposedName.c_str(),
                     answer ? answer->c_str() : "(cancelled)");
    // On cancel the caller's fileName is left untouched.
    if (!answer)
        return false;
    fileName = *answer;
    return true;
}

bool CHeadlessPrompt::OpenDocument(PromptOwner owner, const std::string& target, const std::string& failureText)
{
    std::function<bool(const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        opened_.push_back(target);
        // The handler is copied under the lock, so SetOpenHandler can replace it while this copy
        // is still running.
        handler = openHandler_;
        if (echo_)
            std::fprintf(stderr, "Open %s\n", target.c_str());
    }
    // The handler runs unlocked: it may start a program and wait for it.
    const bool opened = handler ? handler(target) : false;
    // MessageBox takes the same non-recursive mutex, so the lock must be gone by now. The box also
    // consumes the next queued answer, which matters to a test that queues several.
    if (!opened && !failureText.empty())
        MessageBox(owner, failureText, "Error", MessageError);
    return opened;
}

void CHeadlessPrompt::SetDefaultAnswer(std::optional<int> answer)
{
    std::lock_guard lock(mutex_);
    defaultAnswer_ = answer;
}

void CHeadlessPrompt::QueueAnswer(int answer)
{
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void CHeadlessPrompt::QueueSaveFileName(std::optional<std::string> fileName)
{
    std::lock_guard lock(mutex_);
    saveNames_.push_back(std::move(fileName));
}

void CHeadlessPrompt::SetAcceptProposedNames(bool accept)
{
    std::lock_guard lock(mutex_);
    acceptProposedNames_ = accept;
}

void CHeadlessPrompt::SetOpenHandler(std::function<bool(const std::string&)> handler)
{
    std::lock_guard lock(mutex_);
    openHandler_ = std::move(handler);
}

void CHeadlessPrompt::SetEcho(bool echo)
{
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

std::vector<CHeadlessPrompt::Message> CHeadlessPrompt::Messages() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // adding messages.
    return messages_;
}

std::vector<SaveFileRequest> CHeadlessPrompt::SaveRequests() const
{
    std::lock_guard lock(mutex_);
    return saveRequests_;
}

std::vector<std::string> CHeadlessPrompt::OpenedDocuments() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}
