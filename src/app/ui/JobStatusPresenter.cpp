/*
 * Turns the host's progress counters and the text offered by job threads into what the status bar
 * shows. JobStarted, JobEnded and the timer's Refresh run on the interface thread and touch the
 * widgets; OfferText just stores a string under textMutex_, which Refresh copies out before
 * formatting. JobStarted has to precede JobEnded, as it starts the clock and the timer that the
 * other stops.
 */
#include "app/ui/JobStatusPresenter.h"

#include "engine/AnalysisHost.h"
#include "results/ResultList.h"
#include "results/ui/Statusbar.h"
#include "support/ui/Icons.h"

#include <QProgressBar>

#include <algorithm>
#include <cstdint>

CJobStatusPresenter::CJobStatusPresenter(CStatusbar& bar, int textPart, int cancelPart, QProgressBar& progress,
                                         CAnalysisHost& host, CResultList& list, QObject* parent)
    : QObject(parent),
      bar_(bar),
      textPart_(textPart),
      cancelPart_(cancelPart),
      progress_(progress),
      host_(host),
      list_(list),
      cancelIcon_(LoadProgramIcon(IconResource::CancelActive))
{
    timer_.setInterval(kRefreshMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &CJobStatusPresenter::Refresh);
    ShowActivity(false);
}

void CJobStatusPresenter::ShowActivity(bool on)
{
    bar_.SetPartIcon(cancelPart_, on ? cancelIcon_ : QIcon());
    bar_.SetPartTooltip(cancelPart_, on ? tr("Cancel Search") : QString());
    progress_.setVisible(on);
}

void CJobStatusPresenter::JobStarted()
{
    {
        // Without this the first refresh could show the last file of the previous job.
        std::lock_guard<std::mutex> lock(textMutex_);
        latestText_.clear();
    }
    clock_.start();
    showingJob_ = true;
    bar_.SetPartText(textPart_, tr("Parsing..."));
    progress_.setRange(0, 0);
    ShowActivity(true);
    timer_.start();
}

void CJobStatusPresenter::JobEnded(bool summarise)
{
    timer_.stop();
    showingJob_ = false;
    if (summarise) {
        lastSummary_ = SummariseJob(list_, host_.Progress().Read(), Seconds(), host_.CancelFlag().IsSet());
        bar_.SetPartText(textPart_, QString::fromStdString(SummaryText(*lastSummary_)));
    }
    progress_.setRange(0, 100);
    progress_.setValue(0);
    ShowActivity(false);
}

void CJobStatusPresenter::OfferText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(textMutex_);
    latestText_ = text;
}

void CJobStatusPresenter::Refresh()
{
    // Refresh can be called directly too; after the end it would overwrite the summary.
    if (!showingJob_)
        return;
    const JobProgressSnapshot progress = host_.Progress().Read();
    std::string current;
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        current = latestText_;
    }
    const int rows = list_.GetItemCount();
    bar_.SetPartText(textPart_, QString::fromStdString(ProgressText(
                                    current, progress, rows > 0 ? static_cast<uint64_t>(rows) : 0, Seconds())));
    // With 3 of 10 paths done the range is 0 to 10 and the value 3. A single path gives no useful
    // fraction, so the range 0 to 0 makes a marquee.
    if (progress.pathsTotal > 1) {
        progress_.setRange(0, static_cast<int>(std::min<uint64_t>(progress.pathsTotal, INT32_MAX)));
        progress_.setValue(static_cast<int>(std::min(progress.pathsDone, progress.pathsTotal)));
    } else {
        progress_.setRange(0, 0);
    }
}

double CJobStatusPresenter::Seconds() const
{
    // The clock is invalid until the first JobStarted, which gives 0 seconds.
    return clock_.isValid() ? static_cast<double>(clock_.elapsed()) / 1000.0 : 0.0;
}
