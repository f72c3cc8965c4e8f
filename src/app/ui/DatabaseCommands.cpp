/*
 * Keeps the path of the database in use and carries out the commands that open, check, build or
 * list one. Locate or Select sets the path, and LoadEngines hands it to the analysis host. Check,
 * Compile and List borrow the host's main engine for other work, so each has to close it and load
 * the database in use again before it ends. The cached match candidates are dropped before a new
 * load, since they belong to the database loaded until then.
 */
#include "app/ui/DatabaseCommands.h"

#include "app/ui/MainDialog.h"
#include "app/ui/ResultsArea.h"
#include "database/DatabaseCompiler.h"
#include "database/DatabaseLocation.h"
#include "database/DatabasePaths.h"
#include "database/ui/CompileDatabaseDialog.h"
#include "database/ui/SelectDatabaseDialog.h"
#include "engine/MatchCandidates.h"
#include "platform/ProcessorBudget.h"
#include "results/ui/ListView.h"
#include "results/ui/ResultListModel.h"
#include "settings/AppOptions.h"
#include "support/Prompt.h"
#include "support/ui/Icons.h"

#include <algorithm>
#include <optional>

CDatabaseCommands::CDatabaseCommands(CMainDialog& window)
    : window_(window), engineCount_(platform::UsableProcessorCount()), candidates_(std::make_unique<CMatchCandidates>())
{ }

CDatabaseCommands::~CDatabaseCommands() = default;

// The path is emptied first and filled only after the notices were shown, so a failed search
// cannot leave the path of an earlier one behind.
int CDatabaseCommands::Locate()
{
    path_.clear();
    const DatabaseLocation location = ::LocateDatabase(window_.Options().Database, executableDirectory_);
    ShowDatabaseNotices(location, static_cast<QWidget*>(&window_));
    path_ = location.path;
    return location.found;
}

void CDatabaseCommands::LoadAtStartup()
{
    // Without a database the status text stays untouched; the notices shown by Locate have told
    // the user.
    if (!Locate())
        return;
    window_.SetStatusText(kLoadingDatabaseText);
    // A database that does not load does not stop the window; the engine has said why.
    window_.SetStatusText(LoadEngines() ? kDatabaseLoadedText : "Ready");
}

bool CDatabaseCommands::LoadEngines()
{
    return window_.Host().LoadEngines(path_, engineCount_);
}

// An engine that already has a database open answers at once; otherwise this call does the loading
// itself, so it can take as long as a load.
bool CDatabaseCommands::Usable()
{
    // Without a located database there is nothing to open: an empty path would make the
    // library look for a database of its own.
    return window_.Host().Engine().HasCookie() || (!path_.empty() && LoadEngines());
}

// Used after Check and Compile, which leave the main engine closed. With no path in use the engine
// stays closed, so that state is restored too.
void CDatabaseCommands::Reopen()
{
    candidates_->Reset();
    if (path_.empty())
        window_.Host().Engine().Close();
    else
        LoadEngines();
}

// True means that the busy message was shown and the caller must return without doing anything.
bool CDatabaseCommands::RefusedWhileRunning()
{
    if (!window_.IsRunning())
        return false;
    window_.ShowBusyMessage();
    return true;
}

void CDatabaseCommands::Select()
{
    if (RefusedWhileRunning())
        return;
    CDialogBase::CModalStateScope busy(&window_);
    CSelectDatabaseDialog dialog(CSelectDatabaseDialog::Select, path_);
    dialog.SetExecutableDirectory(executableDirectory_);
    if (dialog.ShowModal(&window_, IconResource::SelectDatabase) != kCommandOk)
        return;
    // The path has to be replaced before LoadEngines, which reads path_. A cancelled dialog
    // returns above, with the path, the option and the candidates unchanged.
    path_ = dialog.ResolvedPath();
    // Kept in the form the next start reads back as this same database: relative to the
    // executable's folder inside it, else the full path (never a path of the current folder).
    window_.Options().Database = ShownDatabasePath(path_, executableDirectory_);
    candidates_->Reset();
    LoadEngines();
}

void CDatabaseCommands::Check()
{
    if (RefusedWhileRunning())
        return;
    CDialogBase::CModalStateScope busy(&window_);
    // Nothing returns between here and the matching call at the end, so a cancelled dialog also
    // gets the commands enabled again.
    window_.EnableCommands(false);
    CSelectDatabaseDialog dialog(CSelectDatabaseDialog::Check, std::string());
    dialog.SetExecutableDirectory(executableDirectory_);
    if (dialog.ShowModal(&window_, IconResource::CheckDatabase) == kCommandOk) {
        CMagicEngine& engine = window_.Host().Engine();
        // The database to check may be a different one from path_, so the main engine is freed for
        // it; path_ itself is not changed by a check.
        engine.Close();
        const bool checked = engine.CheckDatabase(dialog.ResolvedPath());
        // The error text is fetched before Close and Reopen use the same engine again, as those
        // calls could replace it.
        const std::optional<std::string> error = checked ? std::nullopt : engine.GetErrorText();
        engine.Close();
        // Loading comes before the message box: while the user reads the outcome, the database in
        // use is already back.
        Reopen();
        if (checked)
            window_.MessageBox("Database checked with success", MessageInformation);
        else
            window_.ShowError(error && !error->empty() ? *error : "Unknown error checking database");
    }
    window_.EnableCommands(true);
}

void CDatabaseCommands::Compile()
{
    if (RefusedWhileRunning())
        return;
    CDialogBase::CModalStateScope busy(&window_);
    window_.EnableCommands(false);
    CCompileDatabaseDialog dialog;
    dialog.SetExecutableDirectory(executableDirectory_);
    if (dialog.ShowModal(&window_, IconResource::CompileDatabase) == kCommandOk) {
        CMagicEngine& engine = window_.Host().Engine();
        CDatabaseCompiler compiler(engine, static_cast<QWidget*>(&window_));
        // A result other than 0 means success. The compiler works on the window's main engine,
        // which is why the error text is read from that engine and why Reopen follows.
        const bool built = compiler.CompileDatabaseTo(dialog.ResolvedPath(), dialog.Text()) != 0;
        const std::optional<std::string> error = built ? std::nullopt : engine.GetErrorText();
        engine.Close();
        Reopen();
        if (built)
            window_.MessageBox("Database successfully built", MessageInformation);
        else
            window_.ShowError(std::string("Error building datadbase") +
                              (error && !error->empty() ? ": " + *error : ""));
    }
    window_.EnableCommands(true);
}

void CDatabaseCommands::List()
{
    // This may load the database first, so listing also works when an earlier load failed and the
    // path is known.
    if (!Usable()) {
        window_.ShowError(kDatabaseNotLoadedText);
        return;
    }
    CMagicEngine& engine = window_.Host().Engine();
    window_.SetBusy(true);
    engine.Close();
    window_.ResultsArea().ClearForListing(path_);
    window_.SetStatusText("Parsing database...");
    // Declared outside the block because the result is needed after the bulk update has ended; the
    // item count below is read only then.
    bool listed = false;
    {
        // Thousands of entries arrive one by one at the top: the view hears of them at once.
        CResultListModel::CBulkUpdate bulk(window_.ResultsList()->Model());
        // The engine is opened without a database here, and ListDatabase gets the path itself. If
        // the opening fails, the listing is skipped and the engine's error is shown.
        listed = engine.Open(nullptr) && engine.ListDatabase(path_);
    }
    if (listed) {
        window_.SetStatusText(std::to_string(window_.Results().GetItemCount()) + " items in database");
    } else {
        window_.ShowError(engine.GetErrorText().value_or("Unknown error listing database"));
        window_.SetStatusText("");
    }
    // Runs after success and failure alike: the engine was opened without a database for the
    // listing and needs the one in use again for the next job.
    engine.Close();
    engine.Open(path_);
    window_.SetBusy(false);
}

void CDatabaseCommands::Reload()
{
    window_.SetStatusText(kReloadingDatabaseText);
    window_.Status().StartMarquee();
    candidates_->Reset();
    // The result is kept so that the marquee stops in either case before the final text is chosen.
    const bool loaded = LoadEngines();
    window_.Status().ResetProgress();
    window_.SetStatusText(loaded ? kDatabaseReloadedText : "Ready");
}
