/*
 * Builds the status bar and sends each new text by the way that fits the calling thread and the
 * job state. Create makes the bar, the progress bar and the job's presenter; until then the other
 * methods find null pointers and change nothing on screen.
 */
#include "app/ui/StatusArea.h"

#include "app/ui/JobStatusPresenter.h"
#include "results/ui/Statusbar.h"
#include "support/ui/DialogBase.h"
#include "support/ui/Icons.h"

#include <QProgressBar>
#include <QThread>

#include <algorithm>

namespace {
// Room that the cancel part (30 pixels) and the progress part (100 pixels) take at the right.
constexpr int kRightParts = 130;
constexpr int kProgressWidth = 100;
} // namespace

CStatusArea::CStatusArea(CDialogBase& window, CAnalysisHost& host, CResultList& results)
    : window_(window), host_(host), results_(results), relay_(window, [this](const std::string& text) {
          if (bar_)
              bar_->SetPartText(kTextPart, QString::fromStdString(text));
      })
{ }

// Defined here because the header only declares CJobStatusPresenter, and the unique_ptr needs the
// complete type to delete it.
CStatusArea::~CStatusArea() = default;

CStatusbar& CStatusArea::Create(CStatusbarEvents& events)
{
    bar_ = new CStatusbar(&window_, true);
    bar_->SetEvents(&events);
    // The parts are added in the order of kTextPart, kCancelPart and kProgressPart, which serve as
    // their indexes.
    bar_->AddPart(-1);
    bar_->SetPartText(kTextPart, QObject::tr("Ready"));
    bar_->AddCancelPart(LoadProgramIcon(IconResource::Cancel));
    bar_->AddPart(kProgressWidth);
    progress_ = new QProgressBar(bar_);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    bar_->EmbedWindow(kProgressPart, progress_, QMargins(2, 2, 2, 2));
    jobStatus_ = std::make_unique<CJobStatusPresenter>(*bar_, kTextPart, kCancelPart, *progress_, host_, results_);
    return *bar_;
}

QString CStatusArea::Text() const
{
    return bar_ ? bar_->GetPartText(kTextPart) : QString();
}

void CStatusArea::SetText(const std::string& text)
{
    // While a job is shown its presenter picks the latest text up at its own pace.
    const bool shownByJob = jobStatus_ && jobStatus_->IsShowingJob();
    if (shownByJob)
        jobStatus_->OfferText(text);
    // The window's thread shows the text even during a job. A worker's text is posted only when
    // the presenter has not been offered it.
    if (QThread::currentThread() == window_.thread())
        Show(text);
    else if (!shownByJob)
        relay_.Post(text);
}

void CStatusArea::Show(const std::string& text)
{
    relay_.Drop();
    if (bar_)
        bar_->SetPartText(kTextPart, QString::fromStdString(text));
}

void CStatusArea::StartMarquee()
{
    // With minimum and maximum both 0, QProgressBar shows a moving busy indicator instead of a
    // share done.
    if (progress_)
        progress_->setRange(0, 0);
    if (jobStatus_)
        jobStatus_->ShowActivity(true);
}

void CStatusArea::ResetProgress()
{
    if (!progress_)
        return;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->update();
    if (jobStatus_)
        jobStatus_->ShowActivity(false);
}

void CStatusArea::Resize()
{
    if (!bar_)
        return;
    // A client width of 800 puts the edge at 800 - 130 = 670; a bar narrower than 130 gives 0, not
    // a negative edge.
    bar_->SetPartEdge(kTextPart, std::max(0, bar_->ClientWidth() - kRightParts));
    bar_->RepositionEmbedded();
}
