#pragma once
// The main window with a gate that holds a job's worker at the status text of a chosen file, so
// that a test sees the job, or reaches the window with a key, while the job runs for certain.

#include "app/ui/MainDialog.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <string>

class CHeldMainDialog : public CMainDialog {
public:
    using CMainDialog::CMainDialog;

    void HoldAtFile(int fileNumber)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAt_ = fileNumber;
        seen_ = 0;
        held_ = released_ = false;
    }
    bool Held()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        gate_.notify_all();
    }
    void OnStatusText(CAnalysisHost& host, const std::string& text) override
    {
        if (QThread::currentThread() != thread() && text.rfind("Parsing ", 0) == 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (holdAt_ > 0 && ++seen_ == holdAt_) {
                held_ = true;
                gate_.wait(lock, [this] { return released_; });
            }
        }
        CMainDialog::OnStatusText(host, text);
    }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    int holdAt_ = 0;
    int seen_ = 0;
    bool held_ = false;
    bool released_ = false;
};
