#pragma once
// The main window's toolbar as the window uses it: its buttons in their order, which of them a
// running job disables, and the four toggles that mirror the options a job reads (include
// subfolders, PE resources, look inside archives, display all matches).

class AppOptions;
class CPopupMenu;
class CToolbar;

class CMainToolbar {
public:
    // Adds the window's buttons to the toolbar; the Help button drops down helpMenu. Neither is
    // owned; both outlive this object.
    CMainToolbar(CToolbar& toolbar, CPopupMenu& helpMenu);

    // The toggles as the options say, and the options as the toggles say.
    void ShowToggles(const AppOptions& options);
    void ReadToggles(AppOptions& options) const;
    // While a job runs the commands that would start another or change what it reads are
    // disabled; the toggles keep their pressed state to show what the job uses.
    void EnableForBusy(bool busy);
    // Every command but Help, for as long as a modal dialog of the window runs.
    void EnableCommands(bool enable);

private:
    void AddButtons(CPopupMenu& helpMenu);

    CToolbar& toolbar_;
};
