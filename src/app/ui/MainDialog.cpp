/*
 * Builds the main window and turns its commands, drops and start-up request into analysis jobs.
 * StartJob counts a job and runs it on a worker thread; the host then reports through OnBusy,
 * OnStatusText and OnMessage, and busy and status changes are carried to the interface thread
 * before they touch widgets. ApplyBusy is where a job's options are fixed: toolbar toggles go to
 * options_, then to the host. EndJob takes the counts back, and the destructor waits for them to
 * reach zero. Commands that start a job or reopen the engines check IsRunning first, so that one
 * job has the engines at a time.
 */
#include "app/ui/MainDialog.h"

#include "app/AnalysisOptionsOf.h"
#include "app/EditorLauncher.h"
#include "app/FileManagerCommands.h"
#include "app/WindowTitle.h"
#include "app/WorkerThread.h"
#include "app/ui/DirectoryFiltersDialog.h"
#include "app/ui/JobStatusPresenter.h"
#include "app/ui/MainMenuBar.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/PeResourceOptionsDialog.h"
#include "app/ui/RuleDetailsPane.h"
#include "app/ui/WindowLayout.h"
#include "database/DatabaseCompiler.h"
#include "database/DatabaseLocation.h"
#include "database/DatabasePaths.h"
#include "database/ui/CompileDatabaseDialog.h"
#include "database/ui/SelectDatabaseDialog.h"
#include "engine/MatchCandidates.h"
#include "platform/MemoryTuning.h"
#include "platform/ProcessorBudget.h"
#include "results/ListSearch.h"
#include "results/ui/ListPlaceholder.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "results/ui/Rebar.h"
#include "results/ui/ResultListModel.h"
#include "results/ui/SearchBar.h"
#include "settings/AppOptions.h"
#include "support/HelpCommands.h"
#include "support/Prompt.h"
#include "support/ui/AboutDialog.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"
#include "support/ui/UpdateCheckCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>

#include <chrono>
#include <cstring>

namespace {

constexpr int kListControl = 1001;
// Room that the cancel part (30 pixels) and the progress part (100 pixels) take at the right.
constexpr int kRightParts = 130;
// These are the positions in which CreateStatusbar adds the parts, so the numbers and the order of
// its calls have to change together.
constexpr int kStatusText = 0;
constexpr int kCancelPart = 1;
constexpr int kProgressPart = 2;
constexpr const char* kCheckingForUpdateText = "Checking for update...";

// Title and starting width of one list column. The position in kColumns matters too: OnMenuCommand
// reads the path from column 5, and the database listing renames columns 0 and 5, whose titles
// ClearForResults takes back from here.
struct ColumnSpec {
    const char* title;
    int width;
};
constexpr ColumnSpec kColumns[kRowTextCount] = {{"Name", 220},      {"Description", 300}, {"Type", 120},
                                                {"Extension", 100}, {"Encoding", 110},    {"Path", 280}};

} // namespace

// What a worker needs to run one job. StartJob allocates it; JobRoutine owns it once the thread
// has started, and StartJob deletes it when the thread does not start.
struct CMainDialog::CJob {
    CMainDialog* window;
    std::function<void()> work;
};

// Connects the update check's signals before any widget exists, so the handlers have to cope with
// a missing menu and status bar; the widgets come in OnInitDialog.
CMainDialog::CMainDialog(AppOptions& options, const StartupRequest* request)
    : options_(options),
      host_(resultList_, this),
      startupRequest_(request),
      engineCount_(platform::UsableProcessorCount()),
      candidates_(std::make_unique<CMatchCandidates>()),
      updateCheck_(std::make_unique<CUpdateCheckCommand>(*this))
{
    // Gives the host the loaded options at once; each later job hands them over again in
    // ApplyBusy.
    HandOptionsToHost();
    // The status bar tells of a check unless a job has it.
    // One check at a time: its entry is off while one runs, where a click could do nothing.
    const auto enableUpdateEntry = [this](bool enable) {
        // The menu is made in AddToolbarButtons, after these connections.
        if (helpMenu_)
            helpMenu_->SetItemEnabled(HelpMenuId(HelpCommand::CheckForUpdate),
                                      enable && HasAction(HelpCommand::CheckForUpdate));
    };
    connect(updateCheck_.get(), &CUpdateCheckCommand::Finished, this, [enableUpdateEntry] { enableUpdateEntry(true); });
    connect(updateCheck_.get(), &CUpdateCheckCommand::Started, this, [this, enableUpdateEntry] {
        enableUpdateEntry(false);
        // A running job keeps its own text and bar. The entry is switched off in either case,
        // since that guards against a second check and not against a job.
        if (!IsRunning()) {
            ApplyStatus(kCheckingForUpdateText);
            StartMarquee();
        }
    });
    connect(updateCheck_.get(), &CUpdateCheckCommand::Downloaded, this, [this] {
        // With a job running the bar is left alone: the job's end resets it through
        // JobStatusPresenter.
        if (!IsRunning()) {
            ResetProgress();
            ApplyStatus("Ready");
        }
    });
}

void CMainDialog::SetUpdateSource(const UpdateSource& source)
{
    updateCheck_->SetSource(source);
}

CMainDialog::~CMainDialog()
{
    // The flag is set before the wait, so that a running job is asked to stop and the wait does
    // not last for its whole list.
    host_.CancelFlag().Set();
    WaitForJobs();
    // The list's model hears from the store, which is destroyed before the widgets would be.
    delete listView_;
    listView_ = nullptr;
    // The prompt may belong to the program and outlive this window, so it must not keep the window
    // as the owner of later boxes.
    if (CQtPrompt* prompt = CQtPrompt::Installed())
        prompt->SetDefaultOwner(nullptr);
    // Puts the earlier prompt back only while ours is still the current one; a prompt installed
    // over it later stays.
    if (ownPrompt_ && &CPrompt::Current() == ownPrompt_.get())
        CPrompt::Install(replacedPrompt_);
}

// A worker may be waiting for this thread (a status change, a message box): keep serving it.
void CMainDialog::WaitForJobs()
{
    // The lock is dropped while events are served, because EndJob needs the same mutex to count
    // down. The wait has a limit of 10 milliseconds so that events are served even when no job
    // ends: a worker inside SetBusy's blocking call would otherwise hold its count for ever and
    // the wait would not finish.
    std::unique_lock<std::mutex> lock(jobsMutex_);
    while (activeJobs_ > 0) {
        jobsEnded_.wait_for(lock, std::chrono::milliseconds(10));
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        lock.lock();
    }
}

// Uses the program's Qt prompt when one is installed. Otherwise the window makes its own at the
// first call, keeps it for later calls and remembers in replacedPrompt_ what it displaced, for the
// destructor to restore.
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

// Whether a command can act now: the Help menu only when one of its entries can; every other
// command always. A control whose command cannot act is shown disabled instead of doing nothing.
bool CMainDialog::HasAction(int command)
{
    switch (command) {
    case kHelp: // its menu: usable when one of its entries is
        for (HelpCommand entry : {HelpCommand::Help, HelpCommand::About, HelpCommand::CheckForUpdate,
                                  HelpCommand::BugReport, HelpCommand::MakeDonation}) {
            // The entry is a HelpCommand, so this picks the overload below and does not call
            // itself.
            if (HasAction(entry))
                return true;
        }
        return false;
    default: return true;
    }
}

bool CMainDialog::HasAction(HelpCommand)
{
    return true;
}

int CMainDialog::HelpMenuId(HelpCommand command) const
{
    // Relies on the enumerators' values being the slots that AddToolbarButtons fills: 0 Help, 1
    // About, 2 the update check, 3 the bug report, 4 the donation.
    return helpIds_[static_cast<int>(command)];
}

// Either source is enough. runningJobs_ covers a job from StartJob on, before the host knows of
// it; the host's own state covers work it considers running.
bool CMainDialog::IsRunning() const
{
    return runningJobs_.load() > 0 || host_.IsJobRunning();
}

// Creates the widgets in the order they need each other: the rebar before the toolbar and search
// bar it carries, the list before the splitter, and the status bar before the layout takes it. The
// database is left to the queued kStartup command at the end.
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
    AddToolbarButtons();
    rebar_->AddToolbarBand(toolbar_, true);
    connect(toolbar_, &CToolbar::CommandTriggered, this, [this](int id) { OnCommand(id); });
    searchBar_ = new CSearchBar(*rebar_);
    connect(searchBar_, &CSearchBar::Command, this, [this](int id) { OnCommand(id); });

    listView_ = new CListView(resultList_, this, this);
    listView_->setObjectName(QStringLiteral("control%1").arg(kListControl));
    for (const ColumnSpec& column : kColumns)
        listView_->AddColumn(column.title, column.width);
    CPopupMenu& menu = listView_->ContextMenu();
    // Positions 0 to 3 put these entries at the head of the list's own context menu, with the
    // separator at 4 below them. The returned identifiers are kept because OnMenuCommand tells the
    // entries apart by them.
    propertiesId_ = menu.InsertItem(0, tr("Properties"), LoadProgramIcon(IconResource::Properties));
    openLocationId_ = menu.InsertItem(1, tr("Open Location"), LoadProgramIcon(IconResource::OpenLocation));
    textEditorId_ = menu.InsertItem(2, tr("Open With Text Editor"), LoadProgramIcon(IconResource::TextEditor));
    hexEditorId_ = menu.InsertItem(3, tr("Open With Hexadecimal Editor"), LoadProgramIcon(IconResource::HexEditor));
    menu.InsertSeparator(4);
    listView_->SetMenuIcons();
    new CListPlaceholder(*listView_);
    connect(listView_, &CListView::HeaderSortRequested, this, [this](int column) {
        // The listing's first column holds strengths, which sort as numbers.
        resultList_.SetSortKind(listingMode_ && column == 0 ? SortKind::UnsignedDecimal : SortKind::Text);
    });

    CreateStatusbar();

    // "Why this answer" for the selected row, under the list; the user sizes it.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    ruleDetails_ = new CRuleDetailsPane(splitter);
    splitter->addWidget(listView_);
    splitter->addWidget(ruleDetails_);
    // Extra height goes to the list when the window grows, and the details pane keeps the size it
    // was given.
    splitter->setStretchFactor(0, 1);
    // The view hears of a selection first and hands it to the store, so the store tells this
    // slot the selection the user sees.
    connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowRuleDetails(); });
    // Qt clears the selection at a model reset without emitting selectionChanged, so without this
    // connection the pane would go on explaining a row that is gone.
    connect(&listView_->Model(), &QAbstractItemModel::modelReset, this, [this] { ShowRuleDetails(); });

    windowState_.Load();
    // The layout is handed the list, the splitter and the loaded state, so the columns, both panes
    // and windowState_ have to be ready before Restore.
    layout_ = std::make_unique<CWindowLayout>(*this, *listView_, *splitter, windowState_);
    layout_->Restore();
    menuBar_ = new CMainMenuBar(*this, windowState_);
    layout->setMenuBar(menuBar_);
    layout->addWidget(rebar_);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusbar_);

    // The toggles have to start from the stored options: ReadToolbarToggles later copies the
    // buttons back into options_, and buttons left unchecked here would switch the options off at
    // the first job or at the close.
    toolbar_->SetButtonChecked(kIncludeSubdirectories, options_.IncludeSubDirectories != 0);
    toolbar_->SetButtonChecked(kPeResources, options_.IncludePeResources != 0);
    toolbar_->SetButtonChecked(kLookInsideArchives, options_.LookInsideArchives != 0);
    toolbar_->SetButtonChecked(kDisplayAllMatch, options_.DisplayAllMatch != 0);

    Prompt().SetDefaultOwner(this);
    // The database is loaded once the window is on screen.
    QMetaObject::invokeMethod(
        this, [this] { OnCommand(kStartup); }, Qt::QueuedConnection);
    return 1;
}

// Fills the Help menu first, then walks the button table, then sets the menu entries' enabled
// states. A new button needs a row in the table and a case in OnCommand, unless its state is
// simply read when a job starts.
void CMainDialog::AddToolbarButtons()
{
    struct ButtonSpec {
        int id;
        ButtonKind kind;
        IconResource icon;
        const char* text;
    };
    // A row without text is a separator; its identifier, kind and icon are not used.
    static const ButtonSpec kButtons[] = {
        {kParseFiles, ButtonKind::Push, IconResource::ParseFiles, "Parse File(s)"},
        {0, ButtonKind::Push, IconResource::Program, nullptr},
        {kParseDirectory, ButtonKind::Push, IconResource::ParseDirectory, "Parse Directory Content"},
        {kIncludeSubdirectories, ButtonKind::Check, IconResource::IncludeSubdirectories, "Include Subdirectories"},
        {kDirectoryFilters, ButtonKind::Push, IconResource::DirectoryFilters, "Directory Files Filters"},
        {0, ButtonKind::Push, IconResource::Program, nullptr},
        {kPeResources, ButtonKind::Check, IconResource::PeResources,
         "Parse Windows exe/dll resources\r\n(PE resources content)"},
        {kPeResourceFilters, ButtonKind::Push, IconResource::PeResourceFilters, "Windows EXE/DLL Resources Filters"},
        {kLookInsideArchives, ButtonKind::Check, IconResource::Archives,
         "Look inside archives\r\n(identify the members of archives and compressed files)"},
        {0, ButtonKind::Push, IconResource::Program, nullptr},
        {kDisplayAllMatch, ButtonKind::Check, IconResource::DisplayAllMatch,
         "Display All Match\r\n(else only best match is shown)"},
        {0, ButtonKind::Push, IconResource::Program, nullptr},
        {kSelectDatabase, ButtonKind::Push, IconResource::SelectDatabase, "Select Magic Database"},
        {kReloadDatabase, ButtonKind::Push, IconResource::ReloadDatabase, "Reload Current Magic Database"},
        {0, ButtonKind::Push, IconResource::Program, nullptr},
        {kListDatabase, ButtonKind::Push, IconResource::ListDatabase, "List Current Magic Database Content"},
        {0, ButtonKind::Push, IconResource::Program, nullptr},
        {kCheckDatabase, ButtonKind::Push, IconResource::CheckDatabase, "Check Magic Database"},
        {kCompileDatabase, ButtonKind::Push, IconResource::CompileDatabase, "Compile Magic Database"},
        {0, ButtonKind::Push, IconResource::Program, nullptr},
        {kOptions, ButtonKind::Push, IconResource::Options, "Options"},
        {kHelp, ButtonKind::DropDown, IconResource::Help, "Help"},
    };
    // Made before the button loop, since the Help button is given a pointer to this menu.
    helpMenu_ = std::make_unique<CPopupMenu>();
    helpIds_[0] = helpMenu_->AppendItem(tr("Help"), LoadProgramIcon(IconResource::Help));
    helpIds_[1] = helpMenu_->AppendItem(tr("About"), LoadProgramIcon(IconResource::About));
    helpMenu_->AppendSeparator();
    helpIds_[2] = helpMenu_->AppendItem(tr("Check for update"), LoadProgramIcon(IconResource::CheckUpdate));
    helpIds_[3] = helpMenu_->AppendItem(tr("Bug report"), LoadProgramIcon(IconResource::BugReport));
    helpMenu_->AppendSeparator();
    helpIds_[4] = helpMenu_->AppendItem(tr("Make Donation"), LoadProgramIcon(IconResource::Donation));
    for (const ButtonSpec& button : kButtons) {
        if (!button.text) {
            toolbar_->AddSeparator();
            continue;
        }
        const QIcon icon = LoadProgramIcon(button.icon);
        toolbar_->AddButton(button.id, button.kind, icon, {}, icon, button.text,
                            button.kind == ButtonKind::DropDown ? helpMenu_.get() : nullptr);
        toolbar_->EnableButton(button.id, HasAction(button.id));
    }
    for (int which = 0; which < 5; ++which) {
        // An identifier of 0 stands for a slot with no entry, here as in OnDropDownCommand.
        if (helpIds_[which] != 0)
            helpMenu_->SetItemEnabled(helpIds_[which], HasAction(static_cast<HelpCommand>(which)));
    }
}

// The parts are added in the order of kStatusText, kCancelPart and kProgressPart. The presenter
// comes last because it takes the progress bar, and its constructor at once hides the bar and
// clears the cancel icon for the idle state.
void CMainDialog::CreateStatusbar()
{
    statusbar_ = new CStatusbar(this, true);
    statusbar_->SetEvents(this);
    statusbar_->AddPart(-1);
    statusbar_->SetPartText(kStatusText, tr("Ready"));
    statusbar_->AddCancelPart(LoadProgramIcon(IconResource::Cancel));
    statusbar_->AddPart(100);
    progress_ = new QProgressBar(statusbar_);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    statusbar_->EmbedWindow(kProgressPart, progress_, QMargins(2, 2, 2, 2));
    jobStatus_ = std::make_unique<CJobStatusPresenter>(*statusbar_, kStatusText, kCancelPart, *progress_, host_,
                                                       resultList_);
}

void CMainDialog::OnSize(const QSize&)
{
    // Until CreateStatusbar has run there is nothing to place.
    if (!statusbar_)
        return;
    // The text part ends where the two fixed parts begin: at a client width of 800 its edge is
    // 670. Below 130 the edge stays at 0 instead of going negative.
    statusbar_->SetPartEdge(kStatusText, std::max(0, statusbar_->ClientWidth() - kRightParts));
    statusbar_->RepositionEmbedded();
}

QString CMainDialog::StatusText() const
{
    return statusbar_ ? statusbar_->GetPartText(kStatusText) : QString();
}

// The one entry point for the toolbar, the search bar and start-up. ParseFiles, ParseDirectory,
// ListDatabaseContent and ReloadDatabase are checked against a running job here and not in their
// own bodies, so another caller has to test IsRunning itself. The database dialogs, the filter
// dialogs and ToggleDisplayAll make that check themselves.
void CMainDialog::OnCommand(int id)
{
    switch (id) {
    case CSearchBar::kSearchCommand: SearchString(); break;
    case CSearchBar::kSearchNextCommand: SearchNextString(); break;
    case CSearchBar::kSearchPreviousCommand: SearchPreviousString(); break;
    case CSearchBar::kMismatchesOnlyCommand:
        if (listView_ && searchBar_)
            listView_->SetMismatchesOnly(searchBar_->MismatchesOnly());
        break;
    case kParseFiles:
        if (IsRunning())
            ShowBusyMessage();
        else
            ParseFiles();
        break;
    case kParseDirectory:
        if (IsRunning())
            ShowBusyMessage();
        else
            ParseDirectory();
        break;
    case kDisplayAllMatch: ToggleDisplayAll(toolbar_ && toolbar_->IsButtonChecked(kDisplayAllMatch)); break;
    case kSelectDatabase: SelectDatabase(); break;
    case kListDatabase:
        if (IsRunning())
            ShowBusyMessage();
        else
            ListDatabaseContent();
        break;
    case kCheckDatabase: CheckDatabase(); break;
    case kCompileDatabase: CompileDatabase(); break;
    case kDirectoryFilters: ShowDirectoryFilters(); break;
    case kOptions: ShowOptions(); break;
    case kReloadDatabase:
        // The engines must not be reopened under a running job.
        if (IsRunning())
            ShowBusyMessage();
        else
            ReloadDatabase();
        break;
    case kPeResourceFilters: ShowPeResourceFilters(); break;
    case kStartup: OnStartup(); break;
    default: break; // 1014, 1038 and 1039 are read when a job starts; Escape leaves the window open
    }
}

int CMainDialog::LocateDatabase()
{
    // Cleared before the search and its notices, so that no earlier path counts as the current
    // database meanwhile.
    databasePath_.clear();
    const DatabaseLocation location = ::LocateDatabase(options_.Database, executableDirectory_);
    ShowDatabaseNotices(location, static_cast<QWidget*>(this));
    databasePath_ = location.path;
    return location.found;
}

// Runs from the event queue, after OnInitDialog has returned. StartupFinished is emitted once on
// either path: here when no start-up job was started, else by the delivery that EndJob posts.
void CMainDialog::OnStartup()
{
    if (LocateDatabase()) {
        SetStatusText(kLoadingDatabaseText);
        // A database that does not load does not stop the window; the engine has said why.
        SetStatusText(host_.LoadEngines(databasePath_, engineCount_) ? kDatabaseLoadedText : "Ready");
    }
    if (!StartStartupJob())
        emit StartupFinished();
}

bool CMainDialog::StartStartupJob()
{
    if (!startupRequest_ || startupRequest_->kind == StartupRequest::None)
        return false;
    // Jobs run one at a time, so the next job to end is this one.
    startupJobPending_ = true;
    bool started = false;
    if (startupRequest_->kind == StartupRequest::PathList) {
        started = StartPathListJob(startupRequest_->paths, true);
    } else {
        // The worker gets its own copy of the request, because startupRequest_ is a plain pointer
        // to something the window does not own.
        const StartupRequest request = *startupRequest_;
        setWindowTitle(QString::fromStdString(WindowTitleFor({request.path})));
        started = StartJob([this, request] { RunStartupRequest(request); });
    }
    // When the thread could not start, EndJob has already queued its delivery. Clearing the flag
    // now, before the event loop runs that delivery, keeps it from emitting StartupFinished a
    // second time after OnStartup did.
    startupJobPending_ = started;
    return started;
}

// Runs on the worker thread, so it goes to the host and leaves the widgets alone. A request of no
// known kind does nothing and gives 0.
int CMainDialog::RunStartupRequest(const StartupRequest& request)
{
    if (request.kind == StartupRequest::PathList)
        return host_.RunPathList(request.paths, true);
    if (request.kind == StartupRequest::File || request.kind == StartupRequest::Directory)
        return host_.RunSinglePath(request.path, request.kind == StartupRequest::Directory);
    return 0;
}

// Runs the work on a new thread and returns at once; false means that the thread did not start and
// the work will not run. The work must not touch widgets directly, and it should capture by value
// what belongs to the caller, whose locals are gone by the time it runs.
bool CMainDialog::StartJob(std::function<void()> work)
{
    // Counted from here, not from the job's busy state: a close or a second command arriving
    // before the worker switches the busy state on must already see the job.
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        ++activeJobs_;
    }
    ++runningJobs_;
    IncrementBusy();
    auto* job = new CJob{this, std::move(work)};
    auto* thread = new CWorkerThread;
    // On failure EndJob takes back all three counts made above, so the window does not stay busy.
    // It also posts JobFinished, as it does for a job that ran.
    if (!thread->Start(CWorkerThread::kDefaultStackSize, &CMainDialog::JobRoutine, job)) {
        delete thread;
        delete job;
        EndJob();
        return false;
    }
    return true;
}

uint32_t CMainDialog::JobRoutine(void* parameter)
{
    // Locals are destroyed in reverse order, so EndJob runs before the job object is freed. The
    // captures of the work can therefore outlive the window, and their destructors must not reach
    // into it.
    std::unique_ptr<CJob> job(static_cast<CJob*>(parameter));
    // Also when the job ends by a fault, so that the window can close afterwards.
    struct CEnd {
        CMainDialog* window;
        ~CEnd() { window->EndJob(); }
    } end{job->window};
    job->work();
    return 0;
}

void CMainDialog::EndJob()
{
    // Posted first, while this job is still counted and the window therefore still exists. If the
    // window goes before the delivery runs, Qt drops it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The engines' heaps keep what a job freed for the next file; an idle window gives it back.
            if (runningJobs_ == 0)
                platform::ReleaseFreeMemory();
            emit JobFinished();
            // Jobs run one at a time, so the flag can belong only to the job that has just ended;
            // it is cleared first so that the signal goes out once.
            if (startupJobPending_) {
                startupJobPending_ = false;
                emit StartupFinished();
            }
        },
        Qt::QueuedConnection);
    --runningJobs_;
    DecrementBusy();
    // Nothing of the window may be touched after this: its destructor may be waiting.
    std::lock_guard<std::mutex> lock(jobsMutex_);
    // The notification is made with the lock held: WaitForJobs cannot see zero and let the window
    // be destroyed until this thread has finished with jobsEnded_.
    --activeJobs_;
    jobsEnded_.notify_all();
}

// On a worker the call blocks until the interface thread has applied the change, so a job goes on
// only after its options are handed over and the cancel flag is reset. On the interface thread it
// must be a direct call, as a blocking queued call to one's own thread would deadlock.
void CMainDialog::SetBusy(bool on)
{
    if (QThread::currentThread() == thread())
        ApplyBusy(on);
    else
        QMetaObject::invokeMethod(
            this, [this, on] { ApplyBusy(on); }, Qt::BlockingQueuedConnection);
}

// Interface thread only. Switching on fixes the job's options, resets the cancel flag and locks
// the buttons; switching off undoes this and shows the summary. Calls come in pairs, because each
// side moves the busy count by one.
void CMainDialog::ApplyBusy(bool on)
{
    static constexpr int kWorkButtons[] = {kParseFiles,        kParseDirectory, kDirectoryFilters,
                                           kPeResourceFilters, kListDatabase,   kReloadDatabase};
    static constexpr int kToggles[] = {kPeResources, kLookInsideArchives, kDisplayAllMatch, kIncludeSubdirectories};
    static constexpr int kDatabaseButtons[] = {kSelectDatabase, kCheckDatabase, kCompileDatabase};
    if (on) {
        // The toggles are read into options_ before the options go to the host, else the job would
        // run with the previous button states.
        ReadToolbarToggles();
        HandOptionsToHost();
        // A cancel asked for while nothing ran leaves the flag set, and it would stop this job at
        // its start.
        host_.CancelFlag().Reset();
        IncrementBusy();
    }
    if (toolbar_) {
        for (int id : kWorkButtons)
            toolbar_->EnableButton(id, !on && HasAction(id));
        // Disabled, not released: the pressed toggles show what the running job uses.
        for (int id : kToggles)
            toolbar_->EnableButton(id, !on);
        if (!on) {
            toolbar_->SetButtonChecked(kPeResources, options_.IncludePeResources != 0);
            toolbar_->SetButtonChecked(kLookInsideArchives, options_.LookInsideArchives != 0);
            toolbar_->SetButtonChecked(kDisplayAllMatch, options_.DisplayAllMatch != 0);
            toolbar_->SetButtonChecked(kIncludeSubdirectories, options_.IncludeSubDirectories != 0);
        }
        for (int id : kDatabaseButtons)
            toolbar_->EnableButton(id, !on && HasAction(id));
    }
    if (on) {
        // ApplyStatus also discards a worker's text that is still waiting, which FlushStatus could
        // otherwise put over the job's first text.
        ApplyStatus("Parsing...");
        if (jobStatus_)
            jobStatus_->JobStarted();
        return;
    }
    // A worker's last rows wait for the model's next batch; the finished job shows them all.
    if (listView_)
        listView_->Model().Synchronise();
    // The listing has said how many entries it found.
    if (jobStatus_)
        jobStatus_->JobEnded(!listingMode_);
    // Matches the count made when switching on. For a worker's job StartJob holds a further count,
    // which EndJob releases.
    DecrementBusy();
}

void CMainDialog::ReadToolbarToggles()
{
    // Without a toolbar the options keep the values they were loaded with.
    if (!toolbar_)
        return;
    options_.IncludeSubDirectories = toolbar_->IsButtonChecked(kIncludeSubdirectories) ? 1 : 0;
    options_.IncludePeResources = toolbar_->IsButtonChecked(kPeResources) ? 1 : 0;
    options_.LookInsideArchives = toolbar_->IsButtonChecked(kLookInsideArchives) ? 1 : 0;
    options_.DisplayAllMatch = toolbar_->IsButtonChecked(kDisplayAllMatch) ? 1 : 0;
}

// The options a job uses are those of the moment its busy state starts: the toolbar and the
// option dialogs are disabled from then until it ends.
void CMainDialog::HandOptionsToHost()
{
    host_.SetOptions(AnalysisOptionsOf(options_));
}

void CMainDialog::StartMarquee()
{
    // A range of 0 to 0 makes Qt draw a moving bar with no percentage; ResetProgress goes back to
    // 0 to 100.
    if (progress_)
        progress_->setRange(0, 0);
    if (jobStatus_)
        jobStatus_->ShowActivity(true);
}

void CMainDialog::ResetProgress()
{
    if (!progress_)
        return;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->update();
    if (jobStatus_)
        jobStatus_->ShowActivity(false);
}

// Callable from any thread, with three routes. While a job is shown the text is offered to its
// presenter; on the interface thread it is also applied at once. A worker with no job shown stores
// it in pendingStatus_ and has FlushStatus called on the interface thread.
void CMainDialog::SetStatusText(const std::string& text)
{
    // While a job is shown its presenter picks the latest text up at its own pace.
    const bool shownByJob = jobStatus_ && jobStatus_->IsShowingJob();
    if (shownByJob)
        jobStatus_->OfferText(text);
    if (QThread::currentThread() == thread()) {
        ApplyStatus(text);
        return;
    }
    if (shownByJob)
        return;
    // Workers announce every file; only the latest text is worth a trip to the interface thread.
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        pendingStatus_ = text;
    }
    // Only the caller that turns the flag from false to true queues a flush. If a worker sets 1000
    // texts before the interface thread gets to it, one queued call shows the last of them.
    if (!statusPosted_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { FlushStatus(); }, Qt::QueuedConnection);
}

void CMainDialog::FlushStatus()
{
    // Cleared before the text is taken. A worker that stores a text after the swap then finds the
    // flag false and queues another flush; with the flag cleared afterwards, that text could be
    // left waiting with nobody coming for it.
    statusPosted_ = false;
    std::optional<std::string> text;
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        // Swapping with an empty optional takes the text and empties the store in one step.
        // Nothing is shown when ApplyStatus has discarded the text in between.
        text.swap(pendingStatus_);
    }
    if (text && statusbar_)
        statusbar_->SetPartText(kStatusText, QString::fromStdString(*text));
}

void CMainDialog::ApplyStatus(const std::string& text)
{
    {
        // A text set here is newer than any a worker left on the way.
        std::lock_guard<std::mutex> lock(statusMutex_);
        pendingStatus_.reset();
    }
    if (statusbar_)
        statusbar_->SetPartText(kStatusText, QString::fromStdString(text));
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

// More than a test: when the engine is not open but a database path is known, it loads the engines
// and answers with the outcome. That can take time and reopens them, so call it only with no job
// running.
bool CMainDialog::DatabaseUsable()
{
    // Without a located database there is nothing to open: an empty path would make the
    // library look for a database of its own.
    return host_.Engine().HasCookie() || (!databasePath_.empty() && host_.LoadEngines(databasePath_, engineCount_));
}

void CMainDialog::ShowRuleDetails()
{
    if (!ruleDetails_)
        return;
    // In a listing the rows are entries of the database and not analysed files, so there is no
    // answer to explain.
    if (listingMode_) {
        ruleDetails_->clear();
        return;
    }
    ruleDetails_->ShowRow(resultList_, resultList_.GetFirstSelected(), databasePath_, *candidates_);
}

// Every engine, so that a job with several identifies with the database the window shows.
void CMainDialog::ReopenDatabase()
{
    // The candidates go with the database they came from, so they are reset wherever it is
    // replaced or read again: here, in SelectDatabase and in ReloadDatabase.
    candidates_->Reset();
    if (databasePath_.empty())
        host_.Engine().Close();
    else
        host_.LoadEngines(databasePath_, engineCount_);
}

// Sets the buttons without looking at their earlier state. CheckDatabase and CompileDatabase use
// it in pairs around a dialog, after refusing to start during a job, so switching everything on
// again does not undo a running job's lock.
void CMainDialog::EnableCommands(bool enable)
{
    if (!toolbar_)
        return;
    for (int id : {kParseFiles, kParseDirectory, kIncludeSubdirectories, kDirectoryFilters, kPeResources,
                   kLookInsideArchives, kPeResourceFilters, kDisplayAllMatch, kSelectDatabase, kReloadDatabase,
                   kListDatabase, kCheckDatabase, kCompileDatabase, kOptions})
        toolbar_->EnableButton(id, enable);
}

void CMainDialog::SelectDatabase()
{
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    // The scope gives the modal state back at every return below, a cancelled dialog included.
    CModalStateScope busy(this);
    CSelectDatabaseDialog dialog(CSelectDatabaseDialog::Select, databasePath_);
    dialog.SetExecutableDirectory(executableDirectory_);
    if (dialog.ShowModal(this, IconResource::SelectDatabase) != kCommandOk)
        return;
    databasePath_ = dialog.ResolvedPath();
    // Kept in the form the next start reads back as this same database: relative to the
    // executable's folder inside it, else the full path (never a path of the current folder).
    options_.Database = ShownDatabasePath(databasePath_, executableDirectory_);
    candidates_->Reset();
    host_.LoadEngines(databasePath_, engineCount_);
}

// Checks a database chosen in the dialog, not necessarily the one in use, with the window's own
// engine. That is why the engine is closed around the check and ReopenDatabase then brings
// databasePath_ back.
void CMainDialog::CheckDatabase()
{
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    CModalStateScope busy(this);
    EnableCommands(false);
    CSelectDatabaseDialog dialog(CSelectDatabaseDialog::Check, std::string());
    dialog.SetExecutableDirectory(executableDirectory_);
    if (dialog.ShowModal(this, IconResource::CheckDatabase) == kCommandOk) {
        host_.Engine().Close();
        const bool checked = host_.Engine().CheckDatabase(dialog.ResolvedPath());
        // The error has to be read before the Close below, while the engine that failed is still
        // open.
        const std::optional<std::string> error = checked ? std::nullopt : host_.Engine().GetErrorText();
        host_.Engine().Close();
        ReopenDatabase();
        if (checked)
            MessageBox("Database checked with success", MessageInformation);
        else
            ShowError(error && !error->empty() ? *error : "Unknown error checking database");
    }
    EnableCommands(true);
}

// Follows the same steps as CheckDatabase. The database that was built does not become the current
// one: databasePath_ is unchanged and is what ReopenDatabase loads.
void CMainDialog::CompileDatabase()
{
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    CModalStateScope busy(this);
    EnableCommands(false);
    CCompileDatabaseDialog dialog;
    dialog.SetExecutableDirectory(executableDirectory_);
    if (dialog.ShowModal(this, IconResource::CompileDatabase) == kCommandOk) {
        CDatabaseCompiler compiler(host_.Engine(), static_cast<QWidget*>(this));
        const bool built = compiler.CompileDatabaseTo(dialog.ResolvedPath(), dialog.Text()) != 0;
        const std::optional<std::string> error = built ? std::nullopt : host_.Engine().GetErrorText();
        host_.Engine().Close();
        ReopenDatabase();
        if (built)
            MessageBox("Database successfully built", MessageInformation);
        else
            ShowError(std::string("Error building datadbase") + (error && !error->empty() ? ": " + *error : ""));
    }
    EnableCommands(true);
}

// Prepares the list for a job's rows and undoes what ListDatabaseContent set up: the listing mode,
// the titles of columns 0 and 5 and the listing layout. Call it once nothing can fail or be
// cancelled any more before the job starts, since the old rows go at once.
void CMainDialog::ClearForResults(const std::vector<std::string>& paths)
{
    if (!listView_)
        return;
    setWindowTitle(QString::fromStdString(WindowTitleFor(paths)));
    listView_->Clear();
    listView_->ClearSortIndicator();
    listingMode_ = false;
    listView_->SetColumnTitle(0, kColumns[0].title);
    listView_->SetColumnTitle(5, kColumns[5].title);
    layout_->EndListing();
}

bool CMainDialog::StartPathListJob(const std::vector<std::string>& paths, bool parentBase)
{
    CModalStateScope busy(this);
    // Without a database path the search for one has said so at the start; the start-up's
    // paths add no box of their own to that, and nothing is loaded from an empty path.
    if (!host_.Engine().HasCookie() && (databasePath_.empty() || !host_.LoadEngines(databasePath_, engineCount_))) {
        // The box is left out only when both hold. Files dropped later with no database path still
        // bring up the message.
        if (!(databasePath_.empty() && startupJobPending_))
            ShowError(kDatabaseNotLoadedText);
        return false;
    }
    // Comes after the database check, so that a failure leaves the earlier rows in the list.
    ClearForResults(paths);
    return StartJob([this, paths, parentBase] { host_.RunPathList(paths, parentBase); });
}

void CMainDialog::ParseFiles()
{
    std::vector<std::string> paths;
    // Cancelling, or choosing nothing, leaves the list as it was.
    if (!Prompt().AskOpenFileNames(this, QString(), paths) || paths.empty())
        return;
    StartPathListJob(paths, false);
}

void CMainDialog::ParseDirectory()
{
    // Checked before the question, so nobody picks a directory that then cannot be parsed.
    if (!DatabaseUsable()) {
        ShowError(kDatabaseNotLoadedText);
        return;
    }
    std::string directory;
    if (!Prompt().AskDirectory(this, tr("Select Directory To Parse"), lastDirectory_, directory))
        return; // cancelled: the list keeps its rows
    lastDirectory_ = directory;
    ClearForResults({directory});
    StartJob([this, directory] { host_.RunPathList({directory}, false); });
}

void CMainDialog::OnDropFiles(const std::vector<std::string>& paths)
{
    // A drop does not pass through OnCommand, so it needs its own check.
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    StartPathListJob(paths, true);
}

// Analyses the listed files again with the new setting. With no rows, or in a database listing,
// there are no files to analyse.
void CMainDialog::ToggleDisplayAll(bool checked)
{
    if (listingMode_ || resultList_.GetItemCount() == 0)
        return; // the button keeps its state; the next job reads it
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    // The question is asked when there are more rows than the limit; at the limit itself the job
    // starts straight away. Any answer but yes leaves the rows as they are.
    if (resultList_.GetItemCount() > kRowsBeforeReparseQuestion &&
        MessageBox("Do you want to reparse current files ?", MessageQuestionYesNo) != kIdYes)
        return;
    // The job takes its options from the toolbar: a toggle asked for by other means shows there.
    if (toolbar_)
        toolbar_->SetButtonChecked(kDisplayAllMatch, checked);
    // The rows come back in the order they were first analysed: no arrow may claim another.
    if (listView_)
        listView_->ClearSortIndicator();
    StartJob([this, checked] { host_.ReparseCurrentFiles(checked); });
}

// Runs the same job as ToggleDisplayAll, but with the button's present state and without the
// question about many rows.
void CMainDialog::ReparseCurrentFiles()
{
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    if (listingMode_ || resultList_.GetItemCount() == 0)
        return;
    if (listView_)
        listView_->ClearSortIndicator();
    const bool displayAll = toolbar_ && toolbar_->IsButtonChecked(kDisplayAllMatch);
    StartJob([this, displayAll] { host_.ReparseCurrentFiles(displayAll); });
}

// Works on the interface thread and not through StartJob, so it switches the busy state itself.
// There is no return between SetBusy(true) and SetBusy(false), and none may be added without
// switching back, or the buttons would stay locked.
void CMainDialog::ListDatabaseContent()
{
    if (!DatabaseUsable()) {
        ShowError(kDatabaseNotLoadedText);
        return;
    }
    SetBusy(true);
    host_.Engine().Close();
    listView_->Clear();
    listView_->ClearSortIndicator();
    // Has to be set before SetBusy(false): ApplyBusy then asks for no job summary, and the count
    // of items stays in the status bar.
    listingMode_ = true;
    layout_->BeginListing();
    setWindowTitle(QString::fromStdString(WindowTitleFor({databasePath_})));
    listView_->SetColumnTitle(0, "Strength");
    listView_->SetColumnWidth(0, 80);
    listView_->SetColumnTitle(5, "File / Line #");
    listView_->SetColumnWidth(5, 180);
    SetStatusText("Parsing database...");
    bool listed = false;
    {
        // Thousands of entries arrive one by one at the top: the view hears of them at once.
        CResultListModel::CBulkUpdate bulk(listView_->Model());
        // The engine is opened without a database here; the one to list is given to ListDatabase.
        // A failed open skips the listing, and both failures take the error branch below.
        listed = host_.Engine().Open(nullptr) && host_.Engine().ListDatabase(databasePath_);
    }
    if (listed) {
        SetStatusText(std::to_string(resultList_.GetItemCount()) + " items in database");
    } else {
        // The error is read before the engine is closed. The empty status then replaces "Parsing
        // database...", which would otherwise remain after the failure.
        ShowError(host_.Engine().GetErrorText().value_or("Unknown error listing database"));
        SetStatusText("");
    }
    host_.Engine().Close();
    // Only this one engine was closed for the listing, so it alone is reopened, without loading
    // the others again.
    host_.Engine().Open(databasePath_);
    SetBusy(false);
}

// Reads the current database again into all engines, on the interface thread. The marquee is ended
// whether or not the load works, and a failure leaves "Ready" as the text.
void CMainDialog::ReloadDatabase()
{
    SetStatusText(kReloadingDatabaseText);
    StartMarquee();
    candidates_->Reset();
    const bool loaded = host_.LoadEngines(databasePath_, engineCount_);
    ResetProgress();
    SetStatusText(loaded ? kDatabaseReloadedText : "Ready");
}

void CMainDialog::SearchString()
{
    if (listView_ && searchBar_) {
        const std::string text = searchBar_->Text();
        // On a hit the keyboard focus moves to the list, where the found row is. On a miss it
        // stays put, and the flag passed to ShowSearchFailure tells a first search from a search
        // for more.
        if (listView_->Find(text, -1, searchBar_->UseRegularExpression()))
            listView_->setFocus(Qt::OtherFocusReason);
        else
            ShowSearchFailure(false, text);
    }
}

void CMainDialog::SearchNextString()
{
    if (listView_ && searchBar_) {
        const std::string text = searchBar_->Text();
        if (listView_->FindNext(text, -1, searchBar_->UseRegularExpression()))
            listView_->setFocus(Qt::OtherFocusReason);
        else
            ShowSearchFailure(true, text);
    }
}

void CMainDialog::SearchPreviousString()
{
    if (listView_ && searchBar_) {
        const std::string text = searchBar_->Text();
        if (listView_->FindPrevious(text, -1, searchBar_->UseRegularExpression()))
            listView_->setFocus(Qt::OtherFocusReason);
        else
            ShowSearchFailure(true, text);
    }
}

void CMainDialog::ShowSearchFailure(bool more, const std::string& text)
{
    MessageBox(FormatSearchFailure(more, text), MessageInformation);
}

void CMainDialog::OnMenuCommand(CListView& list, int commandId)
{
    const int row = list.GetFirstSelected();
    // The menu can be opened with nothing selected; every entry needs a row to take the path from.
    if (row < 0) {
        ShowError("No item selected");
        return;
    }
    void* item = nullptr;
    if (list.GetItemData(row, nullptr, &item) && item)
        return; // a row of something inside a file has no file of its own
    // Column 5 holds the path in a normal result list, as kColumns has it.
    const std::string path = list.GetItemText(row, 5);
    if (commandId == propertiesId_)
        ShowProperties(path);
    else if (commandId == openLocationId_)
        OpenLocation(path);
    else if (commandId == textEditorId_)
        OpenWithTextEditor(path);
    else if (commandId == hexEditorId_)
        OpenWithHexEditor(path);
}

// Gives true only when the editor was started. When the choice is to set one in the options, the
// dialog opens and the answer is still false: the file is not opened afterwards by itself.
bool CMainDialog::OpenWithTextEditor(const std::string& path)
{
    const EditorLaunch launch = ::OpenWithTextEditor(options_, path, static_cast<QWidget*>(this),
                                                     EditorFailureReport());
    if (launch == EditorLaunch::ChooseInOptions)
        ShowOptions();
    return launch == EditorLaunch::Started;
}

bool CMainDialog::OpenWithHexEditor(const std::string& path)
{
    const EditorLaunch launch = ::OpenWithHexEditor(options_, path, static_cast<QWidget*>(this), EditorFailureReport());
    if (launch == EditorLaunch::ChooseInOptions)
        ShowOptions();
    return launch == EditorLaunch::Started;
}

EditorFailureHandler CMainDialog::EditorFailureReport()
{
    // The editor ends on another thread, possibly after the window went: the delivery drops it then.
    return [this](const std::string& program, int status) {
        delivery_.Post([this, text = EditorFailedText(program, status)] { ShowError(text); });
    };
}

// The returned true means that the request was made. Whether the properties were shown arrives
// through the callback, wrapped by delivery_ as the window may be gone by then.
bool CMainDialog::ShowProperties(const std::string& path)
{
    ShowFileProperties(path, delivery_.Wrap([this](bool shown) {
        if (!shown)
            ShowError(kPropertiesFailedText);
    }));
    return true;
}

// As with ShowProperties, the outcome comes through the callback and not the return value.
bool CMainDialog::OpenLocation(const std::string& path)
{
    OpenFileLocation(path, delivery_.Wrap([this](bool shown) {
        if (!shown)
            ShowError(kOpenLocationFailedText);
    }));
    return true;
}

void CMainDialog::ShowDirectoryFilters()
{
    // A job reads the filters while it walks; they change only between jobs.
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    CDirectoryFiltersDialog dialog(options_);
    dialog.ShowModal(this, IconResource::DirectoryFilters);
}

// Edits go into options_; the host gets them with the next HandOptionsToHost, when a busy state
// starts.
void CMainDialog::ShowOptions()
{
    COptionsDialog dialog(options_);
    dialog.ShowModal(this, IconResource::Options);
}

void CMainDialog::ShowPeResourceFilters()
{
    // The same rule as for the directory filters: these settings change between jobs, not during
    // one.
    if (IsRunning()) {
        ShowBusyMessage();
        return;
    }
    CPeResourceOptionsDialog dialog(options_);
    dialog.ShowModal(this, IconResource::PeResourceFilters);
}

void CMainDialog::OnHelpCommand(HelpCommand command)
{
    QWidget* owner = this;
    switch (command) {
    case HelpCommand::Help: OpenHelp(owner); break;
    case HelpCommand::About: {
        CAboutDialog about;
        about.ShowModal(this, IconResource::About);
        break;
    }
    // Start does not give the result here; the signals connected in the constructor switch the
    // menu entry and the status bar.
    case HelpCommand::CheckForUpdate: updateCheck_->Start(); break;
    case HelpCommand::BugReport: SendBugReport(owner); break;
    case HelpCommand::MakeDonation: Donate(owner); break;
    }
}

void CMainDialog::OnClick(CStatusbar&, int part, const QPoint&)
{
    if (part == kCancelPart)
        CancelJob();
}

// The status bar has one cancel button for both kinds of work, so both are told to stop. A flag
// set with no job running does no lasting harm, because ApplyBusy resets it when the next job
// starts.
void CMainDialog::CancelJob()
{
    host_.CancelFlag().Set();
    updateCheck_->Cancel();
}

void CMainDialog::OnDropDownCommand(CToolbar&, CPopupMenu* menu, int commandId)
{
    // Identifiers are compared only for the Help menu, since another menu could use the same
    // numbers.
    if (menu != helpMenu_.get())
        return;
    for (int which = 0; which < 5; ++which) {
        if (helpIds_[which] == commandId && commandId != 0)
            OnHelpCommand(static_cast<HelpCommand>(which));
    }
}

// Brings options_ up to date with the toggles, which may have been clicked since the last job,
// saves the layout and closes the engine. The 1 lets the window close, even when saving the layout
// failed.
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
    // Without a layout OnInitDialog has not got that far, and without a path there is nowhere to
    // save.
    if (!layout_ || windowState_.Path().empty())
        return;
    // Keep has to come before Save, so that the file gets the present layout and not the one
    // loaded at the start.
    layout_->Keep();
    if (!windowState_.Save())
        MessageBox("Can't save the window state to " + windowState_.Path() + ": " + std::strerror(errno),
                   MessageWarning);
}
