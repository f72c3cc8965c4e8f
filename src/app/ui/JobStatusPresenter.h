#pragma once
// What the main window's status bar shows around an analysis job. While a job runs, a timer
// reads the host's progress counters and the list's row count a few times a second and shows
// them with the latest file the job announced; the progress bar is determinate when the job
// knows how many paths it has, a marquee otherwise. When the job ends the text becomes its
// summary. The progress bar and the cancel button are shown only while something runs (a job
// or another cancellable task), so that an idle bar offers nothing to cancel.
//
// The job's threads never wait for the window: they count into the host's progress and hand
// their latest text to OfferText, which only stores it.

#include "app/JobStatusText.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

class CAnalysisHost;
class CResultList;
class CStatusbar;
class QProgressBar;

class CJobStatusPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMilliseconds = 250;

    // None is owned; all outlive the presenter.
    CJobStatusPresenter(CStatusbar& bar, int textPart, int cancelPart, QProgressBar& progress, CAnalysisHost& host,
                        CResultList& list, QObject* parent = nullptr);

    // Interface thread. A job starts: "Parsing...", the cancel button and a marquee.
    void JobStarted();
    // Interface thread. The job ended: its summary replaces the text when `summarise` is set,
    // else the text stays as the work left it.
    void JobEnded(bool summarise);
    // The job has been started and not ended; any thread.
    bool IsShowingJob() const { return showingJob_.load(); }
    // Any thread: the latest "Parsing <name>..." of the job, shown by the next refresh.
    void OfferText(const std::string& text);
    // Interface thread: the progress bar and the cancel button, shown or hidden.
    void ShowActivity(bool on);
    // Interface thread: the text, counters and bar as of now (the timer calls it).
    void Refresh();
    // The summary of the last job, when one ended.
    const std::optional<JobSummary>& LastSummary() const { return lastSummary_; }

private:
    double Seconds() const;

    CStatusbar& bar_;
    int textPart_;
    int cancelPart_;
    QProgressBar& progress_;
    CAnalysisHost& host_;
    CResultList& list_;
    QIcon cancelIcon_;
    QTimer timer_;
    QElapsedTimer clock_;
    std::atomic<bool> showingJob_{false};
    std::mutex textMutex_;
    std::string latestText_;
    std::optional<JobSummary> lastSummary_;
};
