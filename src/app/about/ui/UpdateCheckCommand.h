#pragma once
// "Check for update" for a window: the download runs on a thread of its own, so that the
// window stays responsive for as long as the server takes (up to the source's timeouts), and
// the answer is shown over the window once it is there. Meanwhile the window counts as busy:
// it refuses to close.

#include "app/about/UpdateCheck.h"
#include "support/ui/Delivery.h"

#include <QObject>

#include <atomic>
#include <memory>

class CDialogBase;

class CUpdateCheckCommand : public QObject {
    Q_OBJECT
public:
    // Not owned; the window must outlive the command.
    explicit CUpdateCheckCommand(CDialogBase& window);
    // A download still running is cancelled; its answer is dropped.
    ~CUpdateCheckCommand() override;

    void SetSource(const UpdateSource& source) { source_ = source; }
    const UpdateSource& Source() const { return source_; }

    // Starts a check; false when one is running already or the program's version cannot be
    // read (nothing is shown then).
    bool Start();
    bool IsRunning() const { return running_; }
    // Ends a running download without a box.
    void Cancel();

signals:
    void Started();
    // The download ended; its answer is about to be shown.
    void Downloaded();
    // The answer was shown (or the check was cancelled); result as AnswerUpdateCheck's.
    void Finished(int result);

private:
    void Answer(const UpdateDownload& download);

    CDialogBase& window_;
    UpdateSource source_;
    std::string ownVersion_;
    bool running_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    CDelivery delivery_{this};
};
