#pragma once
// The main window's commands that analyse files: the file and folder choosers, files dropped on
// the window, any path list handed over, and the start-up request. Each clears the list and
// runs one job of the window's analysis host.

#include "app/StartupRequest.h"

#include <string>
#include <vector>

class CMainDialog;

class CFileCommands {
public:
    explicit CFileCommands(CMainDialog& window) : window_(window) { }

    void ParseFiles();
    void ParseDirectory();
    // Refused with the busy message while a job runs.
    void DropFiles(const std::vector<std::string>& paths);
    // False when the database could not be opened (the error was shown) or no thread started.
    bool StartPathListJob(const std::vector<std::string>& paths, bool parentBase);

    // False when there was nothing to start or the job could not start. Request may be null.
    bool StartStartupJob(const StartupRequest* request);
    // The start-up job's work, on its thread: a file or a directory (a list becomes a path-list
    // job when the job is started).
    int RunStartupRequest(const StartupRequest& request);
    // After a job's end: true once, when it was the start-up job.
    bool TakeStartupEnd();

private:
    CMainDialog& window_;
    std::string lastDirectory_;
    // The start-up job runs; its end is the start-up's end. Interface thread only.
    bool startupJobPending_ = false;
};
