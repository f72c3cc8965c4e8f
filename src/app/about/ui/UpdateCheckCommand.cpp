/*
 * Runs one update download at a time on a detached thread and brings its result back to the
 * window. Start shares a cancel flag and a result object with the thread, so both live as long as
 * either side needs them. Answer ends the busy state and then shows the outcome.
 */
#include "app/about/ui/UpdateCheckCommand.h"

#include "support/ui/DialogBase.h"

#include <system_error>
#include <thread>

CUpdateCheckCommand::CUpdateCheckCommand(CDialogBase& window) : window_(window)
{ }

CUpdateCheckCommand::~CUpdateCheckCommand()
{
    // Answer will not run any more, so the busy count that Start raised is given back here.
    Cancel();
    if (running_)
        window_.DecrementBusy();
}

bool CUpdateCheckCommand::Start()
{
    if (running_ || !ReadOwnFileVersion(ownVersion_))
        return false;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<UpdateDownload>();
    const UpdateSource source = source_;
    // The thread holds what it works on; the answer reaches this object only while it exists.
    std::function<void(bool)> deliver = delivery_.Wrap([this, result](bool) { Answer(*result); });
    try {
        std::thread([cancel, result, source, deliver] {
            *result = DownloadUpdateInformation(source, cancel.get());
            deliver(true);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    // Set only once the thread exists: a failed start leaves no busy count behind.
    cancel_ = cancel;
    running_ = true;
    window_.IncrementBusy();
    emit Started();
    return true;
}

void CUpdateCheckCommand::Cancel()
{
    // Only asks the thread to stop; running_ stays true until Answer.
    if (cancel_)
        cancel_->store(true);
}

void CUpdateCheckCommand::Answer(const UpdateDownload& download)
{
    running_ = false;
    cancel_.reset();
    window_.DecrementBusy();
    emit Downloaded();
    const int result = AnswerUpdateCheck(static_cast<QWidget*>(&window_), download, ownVersion_, source_);
    emit Finished(result);
}
