#pragma once
// CMainDialog, the program's one top-level window: the toolbar in its rebar with the search bar,
// the results list and the status bar (text, cancel button, progress bar). It owns the results
// store and the analysis host that fills it: the analysis jobs run on worker threads and reach
// the window through the host's events (busy state, status texts, messages), which hand their
// work to the interface thread; rows reach the list through the store's model. The host gets
// its options from the window's AppOptions each time a job switches the busy state on.
//
// The window is shown with ShowModal (or CreateModeless in tests); at its first show it builds
// its controls, and once it is on screen it locates and loads the database and runs the
// start-up request. It refuses to close while a job runs or a modal window is open over it.
//
// The open-with commands, the folder filters, the options dialogs, the database dialogs and the
// help menu are the window's own. The menu bar above the rebar (CMainMenuBar) carries them all
// for the keyboard; whether it shows, the window's frame, the list's column widths and the rule
// pane's split are kept in the window state file (app/WindowState.h), saved at every close. Commands that hand something to the desktop (the file manager,
// a document's handler, the update download) return at once and report a failure when it comes.

#include "app/EditorLauncher.h"
#include "app/StartupRequest.h"
#include "app/WindowState.h"
#include "engine/AnalysisHost.h"
#include "results/ResultList.h"
#include "results/ui/ListViewEvents.h"
#include "results/ui/Statusbar.h"
#include "results/ui/Toolbar.h"
#include "support/ui/Delivery.h"
#include "support/ui/DialogBase.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AppOptions;
class CJobStatusPresenter;
class CListView;
class CMainMenuBar;
class CPopupMenu;
class CPrompt;
class CQtPrompt;
class CMatchCandidates;
class CRebar;
class CRuleDetailsPane;
class CSearchBar;
class CUpdateCheckCommand;
class CWindowLayout;
struct UpdateSource;
class QProgressBar;

class CMainDialog : public CDialogBase,
                    public CListViewEvents,
                    public CStatusbarEvents,
                    public CToolbarEvents,
                    public CAnalysisHostEvents {
    Q_OBJECT
public:
    enum Command : int {
        kParseFiles = 1006,
        kParseDirectory = 1007,
        kDisplayAllMatch = 1009,
        kSelectDatabase = 1010,
        kListDatabase = 1011,
        kCheckDatabase = 1012,
        kCompileDatabase = 1013,
        kIncludeSubdirectories = 1014,
        kDirectoryFilters = 1015,
        kOptions = 1026,
        kHelp = 1027,
        kReloadDatabase = 1037,
        kPeResources = 1038,
        kLookInsideArchives = 1039,
        kPeResourceFilters = 1058,
        kStartup = 1070,
    };
    enum class HelpCommand { Help, About, CheckForUpdate, BugReport, MakeDonation };

    static constexpr int kRowsBeforeReparseQuestion = 1024;
    static constexpr const char* kBusyMessage =
        "A search is already running.\r\nPlease wait end or cancel current search before doing a new search";

    // Neither is owned; request may be null. Creates no window.
    CMainDialog(AppOptions& options, const StartupRequest* request);
    ~CMainDialog() override;

    // How many engines identify at once (default: one per processor); set it before the show.
    void SetEngineCount(size_t engines) { engineCount_ = engines > 0 ? engines : 1; }
    const std::string& DatabasePath() const { return databasePath_; }
    // The folder that a relative `Database` option and the default databases are taken
    // against; empty (the default) means the executable's. Set it before the show.
    void SetExecutableDirectory(const std::string& directory) { executableDirectory_ = directory; }
    // Where "Check for update" asks (the build's update host by default).
    void SetUpdateSource(const UpdateSource& source);
    CUpdateCheckCommand& UpdateCheck() { return *updateCheck_; }

    // The controls, null before the first show.
    CListView* ResultsList() const { return listView_; }
    CToolbar* Toolbar() const { return toolbar_; }
    CRebar* Rebar() const { return rebar_; }
    CStatusbar* Statusbar() const { return statusbar_; }
    CSearchBar* SearchBar() const { return searchBar_; }
    QProgressBar* ProgressBar() const { return progress_; }
    // What the status bar says around a job: its progress, then its summary.
    CJobStatusPresenter* JobStatus() const { return jobStatus_.get(); }
    CRuleDetailsPane* RuleDetails() const { return ruleDetails_; }
    CPopupMenu* HelpMenu() const { return helpMenu_.get(); }
    CMainMenuBar* MenuBar() const { return menuBar_; }
    // The window's frame, columns and rule pane, kept in the window state; null before the show.
    CWindowLayout* Layout() const { return layout_.get(); }
    CResultList& Results() { return resultList_; }
    // The analysis: its jobs, engines, options and cancel flag.
    CAnalysisHost& Host() { return host_; }
    int PropertiesId() const { return propertiesId_; }
    int OpenLocationId() const { return openLocationId_; }
    int TextEditorId() const { return textEditorId_; }
    int HexEditorId() const { return hexEditorId_; }
    int HelpMenuId(HelpCommand command) const;

    QString StatusText() const;
    bool IsListingMode() const { return listingMode_; }
    // A job was started and has not ended yet.
    bool IsRunning() const;

    // The busy state and the status text, from any thread.
    void SetBusy(bool on);
    void SetStatusText(const std::string& text);

    // What the host's jobs report, on their threads.
    void OnBusy(CAnalysisHost& host, bool on) override;
    void OnStatusText(CAnalysisHost& host, const std::string& text) override;
    void OnMessage(CAnalysisHost& host, uint32_t kind, const std::string& text) override;

    // The command table; ids without an entry do nothing (Escape does not close the window).
    void OnCommand(int id) override;

public slots:
    void ParseFiles();
    void ParseDirectory();
    void ListDatabaseContent();
    void ReloadDatabase();
    void ToggleDisplayAll(bool checked);
    // Analyses the listed files again with the current "Display All Match" state.
    void ReparseCurrentFiles();
    // What the status bar's cancel button does: stops the running job and the update check.
    void CancelJob();
    void SearchString();
    void SearchNextString();
    void SearchPreviousString();
    // False when there was nothing to start or the job could not start.
    bool StartStartupJob();
    // The start-up job's work, on its thread: a file or a directory (a list becomes a path-list
    // job when the job is started).
    int RunStartupRequest(const StartupRequest& request);
    // False when the database could not be opened (the error was shown) or no thread started.
    bool StartPathListJob(const std::vector<std::string>& paths, bool parentBase);

    // Entry points of the dialogs and services built with other parts of the program.
    // The database dialogs; each is refused while a job runs, and every engine ends with the
    // database in use loaded (the new one after Select).
    virtual void SelectDatabase();
    virtual void CheckDatabase();
    virtual void CompileDatabase();
    void ShowDirectoryFilters();
    virtual void ShowOptions();
    // Refused with the busy message while a job runs: jobs read the switches as they go.
    virtual void ShowPeResourceFilters();
    virtual void OnHelpCommand(HelpCommand command);
    // The editors named in the options (a missing one offers the Options dialog), and the file
    // manager's properties and folder views (the containing folder with the default handler
    // when no file manager answers); the latter two return once the request is on its way.
    virtual bool OpenWithTextEditor(const std::string& path);
    virtual bool OpenWithHexEditor(const std::string& path);
    virtual bool ShowProperties(const std::string& path);
    virtual bool OpenLocation(const std::string& path);

signals:
    // A job ended (it no longer counts as running).
    void JobFinished();
    // The start-up request has been dealt with: its job ended, or there was none to run.
    void StartupFinished();

protected:
    int OnInitDialog() override;
    int CanClose() override;
    void OnDropFiles(const std::vector<std::string>& paths) override;
    void OnSize(const QSize& size) override;

    // Fills the database path from the `Database` option or the defaults and shows what the
    // user must know about it; 1 when a database was found.
    int LocateDatabase();
    void OnStartup();

    void OnMenuCommand(CListView& list, int commandId) override;
    void OnClick(CStatusbar& bar, int part, const QPoint& point) override;
    void OnDropDownCommand(CToolbar& toolbar, CPopupMenu* menu, int commandId) override;

private:
    struct CJob;
    static uint32_t JobRoutine(void* parameter);
    bool StartJob(std::function<void()> work);
    void EndJob();
    void WaitForJobs();

    void AddToolbarButtons();
    void CreateStatusbar();
    void ReadToolbarToggles();
    void HandOptionsToHost();
    void ApplyBusy(bool on);
    void ApplyStatus(const std::string& text);
    void FlushStatus();
    void ResetProgress();
    void StartMarquee();
    void ShowBusyMessage();
    bool DatabaseUsable();
    void ReopenDatabase();
    void ShowRuleDetails();
    void EnableCommands(bool enable);
    // Empties the list for a job over these paths, which the title then names.
    void ClearForResults(const std::vector<std::string>& paths);
    void ShowSearchFailure(bool more, const std::string& text);
    void SaveWindowState();
    EditorFailureHandler EditorFailureReport();
    CQtPrompt& Prompt();

    AppOptions& options_;
    // The store before the host that fills it, which is destroyed first.
    CResultList resultList_;
    CAnalysisHost host_;
    const StartupRequest* startupRequest_;
    size_t engineCount_;
    std::string executableDirectory_;
    std::string databasePath_;
    // The start-up job runs; its end is the start-up's end. Interface thread only.
    bool startupJobPending_ = false;
    std::string lastDirectory_;
    bool listingMode_ = false;

    CListView* listView_ = nullptr;
    CRebar* rebar_ = nullptr;
    CToolbar* toolbar_ = nullptr;
    CSearchBar* searchBar_ = nullptr;
    CStatusbar* statusbar_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::unique_ptr<CJobStatusPresenter> jobStatus_;
    CRuleDetailsPane* ruleDetails_ = nullptr;
    CMainMenuBar* menuBar_ = nullptr;
    CWindowState windowState_{CWindowState::DefaultPath()};
    std::unique_ptr<CWindowLayout> layout_;
    std::unique_ptr<CMatchCandidates> candidates_;
    std::unique_ptr<CPopupMenu> helpMenu_;
    int helpIds_[5] = {0, 0, 0, 0, 0};
    int propertiesId_ = -1;
    int openLocationId_ = -1;
    int textEditorId_ = -1;
    int hexEditorId_ = -1;
    // Installed when nobody installed a desktop prompt, so that the crash question and the
    // boxes of core code are real dialogs too.
    std::unique_ptr<CQtPrompt> ownPrompt_;
    CPrompt* replacedPrompt_ = nullptr;

    // Jobs started and not ended; the destructor waits for them.
    std::mutex jobsMutex_;
    std::condition_variable jobsEnded_;
    int activeJobs_ = 0;
    std::atomic<int> runningJobs_{0};

    // The latest status text from another thread, shown by the next flush.
    std::mutex statusMutex_;
    std::optional<std::string> pendingStatus_;
    std::atomic<bool> statusPosted_{false};

    std::unique_ptr<CUpdateCheckCommand> updateCheck_;
    // Last: what the desktop reports after the window is gone is dropped first.
    CDelivery delivery_{this};
};
