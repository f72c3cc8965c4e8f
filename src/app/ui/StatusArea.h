#pragma once
// The main window's status bar: its text, the cancel part and the progress bar, and what a job
// shows there (CJobStatusPresenter). The text can be set from any thread: on the window's
// thread it shows at once; a worker's text travels by a relay that keeps only the latest, or is
// picked up by the job's presenter while a job is shown.

#include "app/ui/StatusTextRelay.h"

#include <QString>

#include <memory>
#include <string>

class CAnalysisHost;
class CDialogBase;
class CJobStatusPresenter;
class CResultList;
class CStatusbar;
class CStatusbarEvents;
class QProgressBar;

class CStatusArea {
public:
    static constexpr int kTextPart = 0;
    static constexpr int kCancelPart = 1;
    static constexpr int kProgressPart = 2;

    // None is owned; all outlive the area.
    CStatusArea(CDialogBase& window, CAnalysisHost& host, CResultList& results);
    ~CStatusArea();
    CStatusArea(const CStatusArea&) = delete;
    CStatusArea& operator=(const CStatusArea&) = delete;

    // Builds the bar in the window; its clicks go to events.
    CStatusbar& Create(CStatusbarEvents& events);
    // The controls, null before Create.
    CStatusbar* Bar() const { return bar_; }
    QProgressBar* Progress() const { return progress_; }
    CJobStatusPresenter* JobStatus() const { return jobStatus_.get(); }

    QString Text() const;
    // Any thread.
    void SetText(const std::string& text);
    // The window's thread: the text at once, newer than any a worker left on the way.
    void Show(const std::string& text);
    // The window's thread: a marquee for a task of unknown length, and back to an idle bar.
    void StartMarquee();
    void ResetProgress();
    // The window's size changed: the text part takes the room the other parts leave.
    void Resize();

private:
    CDialogBase& window_;
    CAnalysisHost& host_;
    CResultList& results_;
    CStatusbar* bar_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::unique_ptr<CJobStatusPresenter> jobStatus_;
    CStatusTextRelay relay_;
};
