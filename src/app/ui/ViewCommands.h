#pragma once
// The main window's commands over what the list shows: the search bar's search and its
// mismatches-only filter, and analysing the listed files again with or without every match.

#include "results/ListSearch.h"

class CMainDialog;

class CViewCommands {
public:
    explicit CViewCommands(CMainDialog& window) : window_(window) { }

    // The search bar's text in every column: a found row gets the focus, else a box says so.
    void Search(SearchStep step);
    void ShowMismatchesOnly();
    // The "Display All Match" toggle: the listed files again, after a question for many rows.
    void ToggleDisplayAll(bool checked);
    // Analyses the listed files again with the current "Display All Match" state.
    void ReparseCurrentFiles();

private:
    void Reparse(bool displayAll);

    CMainDialog& window_;
};
