/*
 * Turns chosen files, a folder, dropped paths or a start-up request into a job of the window. Path
 * lists go through StartPathListJob, which makes sure that a database is open and clears the
 * results before the job starts. The start-up job also sets startupJobPending_, which
 * TakeStartupEnd reads and clears when a job has ended.
 */
#include "app/ui/FileCommands.h"

#include "app/WindowTitle.h"
#include "app/ui/DatabaseCommands.h"
#include "app/ui/MainDialog.h"
#include "database/DatabaseLocation.h"
#include "support/ui/QtPrompt.h"

void CFileCommands::ParseFiles()
{
    std::vector<std::string> paths;
    if (!window_.Prompt().AskOpenFileNames(&window_, QString(), paths) || paths.empty())
        return;
    StartPathListJob(paths, false);
}

void CFileCommands::ParseDirectory()
{
    // Checked before the folder chooser opens, so the user does not pick a folder in vain.
    if (!window_.Database().Usable()) {
        window_.ShowError(kDatabaseNotLoadedText);
        return;
    }
    std::string directory;
    if (!window_.Prompt().AskDirectory(&window_, QObject::tr("Select Directory To Parse"), lastDirectory_, directory))
        return; // cancelled: the list keeps its rows
    lastDirectory_ = directory;
    window_.ResultsArea().ClearForResults({directory});
    CAnalysisHost& host = window_.Host();
    // The folder is captured by value because the job can outlive this call; the host is captured
    // by reference and has to outlive the job.
    window_.StartJob([&host, directory] { host.RunPathList({directory}, false); });
}

void CFileCommands::DropFiles(const std::vector<std::string>& paths)
{
    if (window_.IsRunning()) {
        window_.ShowBusyMessage();
        return;
    }
    StartPathListJob(paths, true);
}

bool CFileCommands::StartPathListJob(const std::vector<std::string>& paths, bool parentBase)
{
    CDialogBase::CModalStateScope busy(&window_);
    // Without a database path the search for one has said so at the start; the start-up's
    // paths add no box of their own to that, and nothing is loaded from an empty path.
    CDatabaseCommands& database = window_.Database();
    if (!window_.Host().Engine().HasCookie() && (database.Path().empty() || !database.LoadEngines())) {
        // An empty path at start-up gives no box; an empty path later, or a known path that fails
        // to load, gives one.
        if (!(database.Path().empty() && startupJobPending_))
            window_.ShowError(kDatabaseNotLoadedText);
        return false;
    }
    window_.ResultsArea().ClearForResults(paths);
    CAnalysisHost& host = window_.Host();
    return window_.StartJob([&host, paths, parentBase] { host.RunPathList(paths, parentBase); });
}

bool CFileCommands::StartStartupJob(const StartupRequest* request)
{
    if (!request || request->kind == StartupRequest::None)
        return false;
    // Jobs run one at a time, so the next job to end is this one.
    startupJobPending_ = true;
    bool started = false;
    if (request->kind == StartupRequest::PathList) {
        started = StartPathListJob(request->paths, true);
    } else {
        // The job works on its own copy, so the caller's request need not live until the job ends.
        const StartupRequest copy = *request;
        window_.setWindowTitle(QString::fromStdString(WindowTitleFor({copy.path})));
        started = window_.StartJob([this, copy] { RunStartupRequest(copy); });
    }
    // Cleared again when nothing started; otherwise the end of a later job would pass for the
    // start-up's end.
    startupJobPending_ = started;
    return started;
}

int CFileCommands::RunStartupRequest(const StartupRequest& request)
{
    CAnalysisHost& host = window_.Host();
    if (request.kind == StartupRequest::PathList)
        return host.RunPathList(request.paths, true);
    if (request.kind == StartupRequest::File || request.kind == StartupRequest::Directory)
        return host.RunSinglePath(request.path, request.kind == StartupRequest::Directory);
    // A kind with nothing to analyse ends the job with 0.
    return 0;
}

bool CFileCommands::TakeStartupEnd()
{
    const bool ended = startupJobPending_;
    startupJobPending_ = false;
    return ended;
}
