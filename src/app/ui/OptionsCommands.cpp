/*
 * Runs each option dialog modally as a local object that edits the window's own options by
 * reference, so what a dialog stores is there for the next reader at once.
 */
#include "app/ui/OptionsCommands.h"

#include "app/ui/DirectoryFiltersDialog.h"
#include "app/ui/MainDialog.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/PeResourceOptionsDialog.h"
#include "support/ui/Icons.h"

void COptionsCommands::ShowDirectoryFilters()
{
    if (window_.IsRunning()) {
        window_.ShowBusyMessage();
        return;
    }
    CDirectoryFiltersDialog dialog(window_.Options());
    dialog.ShowModal(&window_, IconResource::DirectoryFilters);
}

// Has no busy check, so it also opens during a job, for instance when COpenWithCommands finds that
// an editor must be chosen.
void COptionsCommands::ShowOptions()
{
    COptionsDialog dialog(window_.Options());
    dialog.ShowModal(&window_, IconResource::Options);
}

void COptionsCommands::ShowPeResourceFilters()
{
    if (window_.IsRunning()) {
        window_.ShowBusyMessage();
        return;
    }
    CPeResourceOptionsDialog dialog(window_.Options());
    dialog.ShowModal(&window_, IconResource::PeResourceFilters);
}
