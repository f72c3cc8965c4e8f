#pragma once
// The main window's Help menu, which the toolbar's Help button drops down and the menu bar
// carries too: the help, the about box, the update check, the bug report and the donation. One
// update check runs at a time: its entry is off meanwhile, and the status bar tells of it
// unless a job has the bar.

#include "app/ui/MainDialog.h"

#include <memory>

class CPopupMenu;
class CUpdateCheckCommand;
struct UpdateSource;

class CHelpMenuCommands {
public:
    using HelpCommand = CMainDialog::HelpCommand;

    // Not owned; the window outlives this object.
    explicit CHelpMenuCommands(CMainDialog& window);
    ~CHelpMenuCommands();

    // Builds the menu; null before.
    CPopupMenu& CreateMenu();
    CPopupMenu* Menu() const { return menu_.get(); }
    // The entry's identifier in the menu, 0 before the menu exists.
    int MenuId(HelpCommand command) const { return ids_[static_cast<int>(command)]; }
    // The entry chosen in the menu, by identifier.
    void OnMenuCommand(int commandId);
    void Run(HelpCommand command);

    void SetUpdateSource(const UpdateSource& source);
    CUpdateCheckCommand& UpdateCheck() { return *updateCheck_; }
    void CancelUpdateCheck();

private:
    void WatchUpdateCheck();
    void EnableUpdateEntry(bool enable);

    CMainDialog& window_;
    std::unique_ptr<CPopupMenu> menu_;
    int ids_[CMainDialog::kHelpCommandCount] = {};
    std::unique_ptr<CUpdateCheckCommand> updateCheck_;
};
