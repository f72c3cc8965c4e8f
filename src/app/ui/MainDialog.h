#pragma once
// CMainDialog, the program's one top-level window: the toolbar in its rebar with the search bar,
// the results list and the status bar (text, cancel button, progress bar). It owns the results
// store and the analysis host that fills it: the analysis jobs run on worker threads (counted by
// a CJobTracker) and reach the window through the host's events (busy state, status texts,
// messages), which hand their work to the interface thread; rows reach the list through the
// store's model. The host gets its options from the window's AppOptions each time a job switches
// the busy state on.
//
// The window is shown with ShowModal (or CreateModeless in tests); at its first show it builds
// its controls, and once it is on screen it locates and loads the database and runs the
// start-up request. It refuses to close while a job runs or a modal window is open over it.
//
// The commands are handled by area, each in a class of its own that the window holds: files
// and the start-up request (CFileCommands), the view and search (CViewCommands), the database
// (CDatabaseCommands), the open-with entries of the list's menu (COpenWithCommands), the option
// dialogs (COptionsCommands) and the help menu (CHelpMenuCommands). The window's entry points
// below hand each command to its area. The menu bar above the rebar (CMainMenuBar) carries them
// all for the keyboard; whether it shows, the window's frame, the list's column widths and the
// rule pane's split are kept in the window state file (app/WindowState.h), saved at every close.
// Commands that hand something to the desktop (the file manager, a document's handler, the
// update download) return at once and report a failure when it comes.

#include "app/JobTracker.h"
#include "app/StartupRequest.h"
#include "app/WindowState.h"
#include "app/ui/ResultsArea.h"
#include "app/ui/StatusArea.h"
#include "engine/AnalysisHost.h"
#include "results/ListSearch.h"
#include "results/ResultList.h"
#include "results/ui/ListViewEvents.h"
#include "results/ui/Statusbar.h"
#include "results/ui/Toolbar.h"
#include "support/ui/Delivery.h"
#include "support/ui/DialogBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppOptions;
class CDatabaseCommands;
class CFileCommands;
class CHelpMenuCommands;
class CJobStatusPresenter;
class CListView;
class CMainToolbar;
class CMainMenuBar;
class COpenWithCommands;
class COptionsCommands;
class CPopupMenu;
class CPrompt;
class CQtPrompt;
class CRebar;
class CRuleDetailsPane;
class CSearchBar;
class CUpdateCheckCommand;
class CViewCommands;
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
    static constexpr int kHelpCommandCount = 5;

    static constexpr int kRowsBeforeReparseQuestion = 1024;
    static constexpr const char* kBusyMessage =
        "A search is already running.\r\nPlease wait end or cancel current search before doing a new search";

    // Neither is owned; request may be null. Creates no window.
    CMainDialog(AppOptions& options, const StartupRequest* request);
    ~CMainDialog() override;

    // How many engines identify at once (default: one per processor); set it before the show.
    void SetEngineCount(size_t engines);
    const std::string& DatabasePath() const;
    // The folder that a relative `Database` option and the default databases are taken
    // against; empty (the default) means the executable's. Set it before the show.
    void SetExecutableDirectory(const std::string& directory);
    // Where "Check for update" asks (the build's update host by default).
    void SetUpdateSource(const UpdateSource& source);
    CUpdateCheckCommand& UpdateCheck();

    // The controls, null before the first show.
    CListView* ResultsList() const { return listView_; }
    CToolbar* Toolbar() const { return toolbar_; }
    CRebar* Rebar() const { return rebar_; }
    CStatusbar* Statusbar() const { return status_.Bar(); }
    CSearchBar* SearchBar() const { return searchBar_; }
    QProgressBar* ProgressBar() const { return status_.Progress(); }
    // What the status bar says around a job: its progress, then its summary.
    CJobStatusPresenter* JobStatus() const { return status_.JobStatus(); }
    CStatusArea& Status() { return status_; }
    CRuleDetailsPane* RuleDetails() const { return ruleDetails_; }
    CPopupMenu* HelpMenu() const;
    CMainMenuBar* MenuBar() const { return menuBar_; }
    // The window's frame, columns and rule pane, kept in the window state; null before the show.
    CWindowLayout* Layout() const { return layout_.get(); }
    CResultList& Results() { return resultList_; }
    // The analysis: its jobs, engines, options and cancel flag.
    CAnalysisHost& Host() { return host_; }
    AppOptions& Options() { return options_; }
    int PropertiesId() const;
    int OpenLocationId() const;
    int TextEditorId() const;
    int HexEditorId() const;
    int HelpMenuId(HelpCommand command) const;

    QString StatusText() const;
    bool IsListingMode() const { return results_.IsListingMode(); }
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

    // What the command areas share, on the interface thread.
    // Runs work as a job on a thread of its own; false when no thread could start.
    bool StartJob(std::function<void()> work);
    void ShowBusyMessage();
    void EnableCommands(bool enable);
    CResultsArea& ResultsArea() { return results_; }
    CDatabaseCommands& Database() { return *database_; }
    COptionsCommands& OptionsCommands() { return *optionsCommands_; }
    CQtPrompt& Prompt();

public slots:
    // The entry points that the menu bar and other parts of the program use; the toolbar's
    // commands reach their areas through OnCommand.
    void ListDatabaseContent();
    // Analyses the listed files again with the current "Display All Match" state.
    void ReparseCurrentFiles();
    // What the status bar's cancel button does: stops the running job and the update check.
    void CancelJob();
    // The search bar's text in the list, from its start or on from the selection.
    void Search(SearchStep step);
    // False when the database could not be opened (the error was shown) or no thread started.
    bool StartPathListJob(const std::vector<std::string>& paths, bool parentBase);
    void OnHelpCommand(HelpCommand command);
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

    void OnStartup();

    void OnMenuCommand(CListView& list, int commandId) override;
    void OnClick(CStatusbar& bar, int part, const QPoint& point) override;
    void OnDropDownCommand(CToolbar& toolbar, CPopupMenu* menu, int commandId) override;

private:
    void ReadToolbarToggles();
    void HandOptionsToHost();
    void ApplyBusy(bool on);
    // On the job's thread, as it stops counting.
    void OnJobEnded();
    void AfterJob();
    // A worker may be waiting for this thread (a status change, a message box): it is served
    // until the last job has ended.
    void ServeUntilJobsEnd();
    void SaveWindowState();

    AppOptions& options_;
    // The store before the host that fills it, which is destroyed first.
    CResultList resultList_;
    CAnalysisHost host_;
    const StartupRequest* startupRequest_;

    CListView* listView_ = nullptr;
    CRebar* rebar_ = nullptr;
    CToolbar* toolbar_ = nullptr;
    std::unique_ptr<CMainToolbar> mainToolbar_;
    CSearchBar* searchBar_ = nullptr;
    CRuleDetailsPane* ruleDetails_ = nullptr;
    CMainMenuBar* menuBar_ = nullptr;
    CWindowState windowState_{CWindowState::DefaultPath()};
    std::unique_ptr<CWindowLayout> layout_;
    // Installed when nobody installed a desktop prompt, so that the crash question and the
    // boxes of core code are real dialogs too.
    std::unique_ptr<CQtPrompt> ownPrompt_;
    CPrompt* replacedPrompt_ = nullptr;

    // The status bar, its text from any thread and a job's progress.
    CStatusArea status_;
    // Jobs started and not ended; the destructor waits for them.
    CJobTracker jobs_;

    std::unique_ptr<CFileCommands> files_;
    std::unique_ptr<CViewCommands> view_;
    std::unique_ptr<CDatabaseCommands> database_;
    std::unique_ptr<COpenWithCommands> openWith_;
    std::unique_ptr<COptionsCommands> optionsCommands_;
    std::unique_ptr<CHelpMenuCommands> help_;
    // The list and the rule pane, which reads the database commands' path.
    CResultsArea results_;
    // Last: what the desktop reports after the window is gone is dropped first.
    CDelivery delivery_{this};
};
