#include "app/ui/MainDialog.h"

#include "app/AnalysisOptionsOf.h"
#include "app/WindowTitle.h"
#include "app/ui/DatabaseCommands.h"
#include "app/ui/FileCommands.h"
#include "app/ui/HelpMenuCommands.h"
#include "app/ui/JobStatusPresenter.h"
#include "app/ui/MainMenuBar.h"
#include "app/ui/MainToolbar.h"
#include "app/ui/OpenWithCommands.h"
#include "app/ui/OptionsCommands.h"
#include "app/ui/ResultsArea.h"
#include "app/ui/StatusArea.h"
#include "app/ui/ViewCommands.h"
#include "app/ui/WindowLayout.h"
#include "platform/MemoryTuning.h"
#include "results/ui/ListView.h"
#include "results/ui/Rebar.h"
#include "results/ui/ResultListModel.h"
#include "results/ui/SearchBar.h"
#include "settings/AppOptions.h"
#include "support/Prompt.h"
#include "support/ui/QtPrompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>

#include <cstring>

CMainDialog::CMainDialog(AppOptions& options, const StartupRequest* request)
    : options_(options),
      host_(resultList_, this),
      startupRequest_(request),
      status_(*this, host_, resultList_),
      jobs_([this] { OnJobEnded(); }),
      files_(std::make_unique<CFileCommands>(*this)),
      view_(std::make_unique<CViewCommands>(*this)),
      database_(std::make_unique<CDatabaseCommands>(*this)),
      openWith_(std::make_unique<COpenWithCommands>(*this, delivery_)),
      optionsCommands_(std::make_unique<COptionsCommands>(*this)),
      help_(std::make_unique<CHelpMenuCommands>(*this)),
      results_(*this, resultList_, *database_)
{
    HandOptionsToHost();
}

CMainDialog::~CMainDialog()
{
    host_.CancelFlag().Set();
    ServeUntilJobsEnd();
    // The list's model hears from the store, which is destroyed before the widgets would be.
    results_.DestroyList();
    listView_ = nullptr;
    if (CQtPrompt* prompt = CQtPrompt::Installed())
        prompt->SetDefaultOwner(nullptr);
    if (ownPrompt_ && &CPrompt::Current() == ownPrompt_.get())
        CPrompt::Install(replacedPrompt_);
}

void CMainDialog::ServeUntilJobsEnd()
{
    if (!jobs_.IsRunning())
        return;
    // The last job's end posts to the waker, which ends the wait for events.
    QObject waker;
    jobs_.CallWhenIdle([&waker] {
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection);
    });
    while (jobs_.IsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The count is 0 before the last job has posted: the waker must outlive the post.
    jobs_.WaitIdle();
}

CQtPrompt& CMainDialog::Prompt()
{
    if (CQtPrompt* installed = CQtPrompt::Installed())
        return *installed;
    if (!ownPrompt_) {
        ownPrompt_ = std::make_unique<CQtPrompt>();
        replacedPrompt_ = CPrompt::Install(ownPrompt_.get());
    }
    return *ownPrompt_;
}

bool CMainDialog::IsRunning() const
{
    return jobs_.IsRunning() || host_.IsJobRunning();
}

int CMainDialog::OnInitDialog()
{
    setWindowTitle(QString::fromUtf8(kProgramTitle));
    setMinimumSize(400, 200);
    setSizeGripEnabled(false); // the status bar has the grip
    SetAcceptFiles(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    rebar_ = new CRebar(this);
    toolbar_ = new CToolbar(rebar_);
    toolbar_->SetEvents(this);
    mainToolbar_ = std::make_unique<CMainToolbar>(*toolbar_, help_->CreateMenu());
    rebar_->AddToolbarBand(toolbar_, true);
    connect(toolbar_, &CToolbar::CommandTriggered, this, [this](int id) { OnCommand(id); });
    searchBar_ = new CSearchBar(*rebar_);
    connect(searchBar_, &CSearchBar::Command, this, [this](int id) { OnCommand(id); });

    QSplitter& splitter = results_.Create(*this, *openWith_);
    listView_ = results_.List();
    ruleDetails_ = results_.RuleDetails();
    CStatusbar& statusbar = status_.Create(*this);

    windowState_.Load();
    layout_ = std::make_unique<CWindowLayout>(*this, *listView_, splitter, windowState_);
    layout_->Restore();
    results_.SetLayout(*layout_);
    menuBar_ = new CMainMenuBar(*this, windowState_);
    layout->setMenuBar(menuBar_);
    layout->addWidget(rebar_);
    layout->addWidget(&splitter, 1);
    layout->addWidget(&statusbar);

    mainToolbar_->ShowToggles(options_);
    Prompt().SetDefaultOwner(this);
    // The database is loaded once the window is on screen.
    QMetaObject::invokeMethod(
        this, [this] { OnCommand(kStartup); }, Qt::QueuedConnection);
    return 1;
}

void CMainDialog::OnCommand(int id)
{
    // The commands that start a job or reopen the engines are refused under a running one.
    switch (id) {
    case kParseFiles:
    case kParseDirectory:
    case kListDatabase:
    case kReloadDatabase:
        if (IsRunning()) {
            ShowBusyMessage();
            return;
        }
        break;
    default: break;
    }
    switch (id) {
    case CSearchBar::kSearchCommand: Search(SearchStep::First); break;
    case CSearchBar::kSearchNextCommand: Search(SearchStep::Next); break;
    case CSearchBar::kSearchPreviousCommand: Search(SearchStep::Previous); break;
    case CSearchBar::kMismatchesOnlyCommand: view_->ShowMismatchesOnly(); break;
    case kParseFiles: files_->ParseFiles(); break;
    case kParseDirectory: files_->ParseDirectory(); break;
    case kDisplayAllMatch: view_->ToggleDisplayAll(toolbar_ && toolbar_->IsButtonChecked(kDisplayAllMatch)); break;
    case kSelectDatabase: database_->Select(); break;
    case kListDatabase: database_->List(); break;
    case kCheckDatabase: database_->Check(); break;
    case kCompileDatabase: database_->Compile(); break;
    case kDirectoryFilters: optionsCommands_->ShowDirectoryFilters(); break;
    case kOptions: optionsCommands_->ShowOptions(); break;
    case kReloadDatabase: database_->Reload(); break;
    case kPeResourceFilters: optionsCommands_->ShowPeResourceFilters(); break;
    case kStartup: OnStartup(); break;
    default: break; // the toggles are read when a job starts; Escape leaves the window open
    }
}

void CMainDialog::OnStartup()
{
    database_->LoadAtStartup();
    if (!files_->StartStartupJob(startupRequest_))
        emit StartupFinished();
}

bool CMainDialog::StartJob(std::function<void()> work)
{
    // Busy from here, not from the job's busy state: a close arriving before the worker
    // switches the busy state on must already be refused.
    IncrementBusy();
    return jobs_.Start(std::move(work));
}

void CMainDialog::OnJobEnded()
{
    QMetaObject::invokeMethod(
        this, [this] { AfterJob(); }, Qt::QueuedConnection);
    DecrementBusy();
}

void CMainDialog::AfterJob()
{
    // The engines' heaps keep what a job freed for the next file; an idle window gives it back.
    if (!jobs_.IsRunning())
        platform::ReleaseFreeMemory();
    emit JobFinished();
    if (files_->TakeStartupEnd())
        emit StartupFinished();
}

void CMainDialog::SetBusy(bool on)
{
    if (QThread::currentThread() == thread())
        ApplyBusy(on);
    else
        QMetaObject::invokeMethod(
            this, [this, on] { ApplyBusy(on); }, Qt::BlockingQueuedConnection);
}

void CMainDialog::ApplyBusy(bool on)
{
    if (on) {
        ReadToolbarToggles();
        HandOptionsToHost();
        host_.CancelFlag().Reset();
        IncrementBusy();
    }
    if (mainToolbar_) {
        mainToolbar_->EnableForBusy(on);
        if (!on)
            mainToolbar_->ShowToggles(options_);
    }
    if (on) {
        status_.Show("Parsing...");
        if (JobStatus())
            JobStatus()->JobStarted();
        return;
    }
    // A worker's last rows wait for the model's next batch; the finished job shows them all.
    if (listView_)
        listView_->Model().Synchronise();
    // The listing has said how many entries it found.
    if (JobStatus())
        JobStatus()->JobEnded(!IsListingMode());
    DecrementBusy();
}

void CMainDialog::ReadToolbarToggles()
{
    if (mainToolbar_)
        mainToolbar_->ReadToggles(options_);
}

void CMainDialog::EnableCommands(bool enable)
{
    if (mainToolbar_)
        mainToolbar_->EnableCommands(enable);
}

// The options a job uses are those of the moment its busy state starts: the toolbar and the
// option dialogs are disabled from then until it ends.
void CMainDialog::HandOptionsToHost()
{
    host_.SetOptions(AnalysisOptionsOf(options_));
}

void CMainDialog::OnSize(const QSize&)
{
    status_.Resize();
}

QString CMainDialog::StatusText() const
{
    return status_.Text();
}

void CMainDialog::SetStatusText(const std::string& text)
{
    status_.SetText(text);
}

void CMainDialog::OnBusy(CAnalysisHost&, bool on)
{
    SetBusy(on);
}

void CMainDialog::OnStatusText(CAnalysisHost&, const std::string& text)
{
    SetStatusText(text);
}

void CMainDialog::OnMessage(CAnalysisHost&, uint32_t kind, const std::string& text)
{
    CPrompt::Current().MessageBox(static_cast<QWidget*>(this), text, nullptr, kind);
}

void CMainDialog::ShowBusyMessage()
{
    MessageBox(kBusyMessage, MessageInformation);
}

void CMainDialog::OnClick(CStatusbar&, int part, const QPoint&)
{
    if (part == CStatusArea::kCancelPart)
        CancelJob();
}

void CMainDialog::CancelJob()
{
    host_.CancelFlag().Set();
    help_->CancelUpdateCheck();
}

void CMainDialog::OnDropDownCommand(CToolbar&, CPopupMenu* menu, int commandId)
{
    if (menu == HelpMenu())
        help_->OnMenuCommand(commandId);
}

int CMainDialog::CanClose()
{
    ReadToolbarToggles();
    SaveWindowState();
    host_.Engine().Close();
    SetAcceptFiles(false);
    return 1;
}

// The layout is the user's whatever the options say: it is kept at every close.
void CMainDialog::SaveWindowState()
{
    if (!layout_ || windowState_.Path().empty())
        return;
    layout_->Keep();
    if (!windowState_.Save())
        MessageBox("Can't save the window state to " + windowState_.Path() + ": " + std::strerror(errno),
                   MessageWarning);
}

// The entry points, each handed to its area.

void CMainDialog::SetEngineCount(size_t engines)
{
    database_->SetEngineCount(engines);
}

const std::string& CMainDialog::DatabasePath() const
{
    return database_->Path();
}

void CMainDialog::SetExecutableDirectory(const std::string& directory)
{
    database_->SetExecutableDirectory(directory);
}

void CMainDialog::SetUpdateSource(const UpdateSource& source)
{
    help_->SetUpdateSource(source);
}

CUpdateCheckCommand& CMainDialog::UpdateCheck()
{
    return help_->UpdateCheck();
}

CPopupMenu* CMainDialog::HelpMenu() const
{
    return help_->Menu();
}

int CMainDialog::HelpMenuId(HelpCommand command) const
{
    return help_->MenuId(command);
}

int CMainDialog::PropertiesId() const
{
    return openWith_->PropertiesId();
}

int CMainDialog::OpenLocationId() const
{
    return openWith_->OpenLocationId();
}

int CMainDialog::TextEditorId() const
{
    return openWith_->TextEditorId();
}

int CMainDialog::HexEditorId() const
{
    return openWith_->HexEditorId();
}

void CMainDialog::OnDropFiles(const std::vector<std::string>& paths)
{
    files_->DropFiles(paths);
}

bool CMainDialog::StartPathListJob(const std::vector<std::string>& paths, bool parentBase)
{
    return files_->StartPathListJob(paths, parentBase);
}

void CMainDialog::ReparseCurrentFiles()
{
    view_->ReparseCurrentFiles();
}

void CMainDialog::Search(SearchStep step)
{
    view_->Search(step);
}

void CMainDialog::ListDatabaseContent()
{
    database_->List();
}

void CMainDialog::OnHelpCommand(HelpCommand command)
{
    help_->Run(command);
}

void CMainDialog::OnMenuCommand(CListView& list, int commandId)
{
    openWith_->OnMenuCommand(list, commandId);
}

bool CMainDialog::OpenWithTextEditor(const std::string& path)
{
    return openWith_->OpenWithTextEditor(path);
}

bool CMainDialog::OpenWithHexEditor(const std::string& path)
{
    return openWith_->OpenWithHexEditor(path);
}

bool CMainDialog::ShowProperties(const std::string& path)
{
    return openWith_->ShowProperties(path);
}

bool CMainDialog::OpenLocation(const std::string& path)
{
    return openWith_->OpenLocation(path);
}
