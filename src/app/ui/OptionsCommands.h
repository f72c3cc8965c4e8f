#pragma once
// The main window's option dialogs: the folder filters, the options, and the PE resource
// filters. Jobs read the filters and switches as they go: those two are refused with the busy
// message while a job runs.

class CMainDialog;

class COptionsCommands {
public:
    explicit COptionsCommands(CMainDialog& window) : window_(window) { }

    void ShowDirectoryFilters();
    void ShowOptions();
    void ShowPeResourceFilters();

private:
    CMainDialog& window_;
};
