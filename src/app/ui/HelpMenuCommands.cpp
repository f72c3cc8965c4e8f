/*
 * Builds the help menu, maps its item ids back to commands and runs them. A chosen item goes from
 * OnMenuCommand to the window's OnHelpCommand, while Run does the work of a command. The update
 * check outlasts its call, so its signals drive the menu entry and the status area: Started, then
 * Downloaded, then Finished.
 */
#include "app/ui/HelpMenuCommands.h"

#include "app/about/HelpCommands.h"
#include "app/about/ui/AboutDialog.h"
#include "app/about/ui/UpdateCheckCommand.h"
#include "app/ui/StatusArea.h"
#include "results/ui/PopupMenu.h"
#include "support/ui/Icons.h"

namespace {
constexpr const char* kCheckingForUpdateText = "Checking for update...";
} // namespace

CHelpMenuCommands::CHelpMenuCommands(CMainDialog& window)
    : window_(window), updateCheck_(std::make_unique<CUpdateCheckCommand>(window))
{
    WatchUpdateCheck();
}

CHelpMenuCommands::~CHelpMenuCommands() = default;

// The menu belongs to this object. Another call destroys the earlier menu, which makes the
// reference returned for it invalid, and overwrites the stored ids.
CPopupMenu& CHelpMenuCommands::CreateMenu()
{
    menu_ = std::make_unique<CPopupMenu>();
    const auto add = [this](HelpCommand command, const char* text, IconResource icon) {
        ids_[static_cast<int>(command)] = menu_->AppendItem(QObject::tr(text), LoadProgramIcon(icon));
    };
    add(HelpCommand::Help, "Help", IconResource::Help);
    add(HelpCommand::About, "About", IconResource::About);
    menu_->AppendSeparator();
    add(HelpCommand::CheckForUpdate, "Check for update", IconResource::CheckUpdate);
    add(HelpCommand::BugReport, "Bug report", IconResource::BugReport);
    menu_->AppendSeparator();
    add(HelpCommand::MakeDonation, "Make Donation", IconResource::Donation);
    return *menu_;
}

void CHelpMenuCommands::OnMenuCommand(int commandId)
{
    for (int which = 0; which < CMainDialog::kHelpCommandCount; ++which) {
        // Id 0 is never dispatched, so an entry of ids_ that is still 0 cannot match it.
        if (ids_[which] == commandId && commandId != 0)
            window_.OnHelpCommand(static_cast<HelpCommand>(which));
    }
}

void CHelpMenuCommands::Run(HelpCommand command)
{
    QWidget* owner = &window_;
    switch (command) {
    case HelpCommand::Help: OpenHelp(owner); break;
    case HelpCommand::About: {
        // The dialog lives on the stack for the length of the modal call, so each opening builds a
        // new one.
        CAboutDialog about;
        about.ShowModal(&window_, IconResource::About);
        break;
    }
    // Start refuses a second check while one runs; its result is ignored, so nothing happens then.
    case HelpCommand::CheckForUpdate: updateCheck_->Start(); break;
    case HelpCommand::BugReport: SendBugReport(owner); break;
    case HelpCommand::MakeDonation: Donate(owner); break;
    }
}

void CHelpMenuCommands::SetUpdateSource(const UpdateSource& source)
{
    updateCheck_->SetSource(source);
}

void CHelpMenuCommands::CancelUpdateCheck()
{
    updateCheck_->Cancel();
}

void CHelpMenuCommands::EnableUpdateEntry(bool enable)
{
    // A check can run before CreateMenu was called; there is no entry to change then.
    if (menu_)
        menu_->SetItemEnabled(MenuId(HelpCommand::CheckForUpdate), enable);
}

void CHelpMenuCommands::WatchUpdateCheck()
{
    CUpdateCheckCommand* check = updateCheck_.get();
    // The check is also the context object, so these connections end with it. The entry comes back
    // only at Finished, after the answer was shown, and not at Downloaded.
    QObject::connect(check, &CUpdateCheckCommand::Finished, check, [this] { EnableUpdateEntry(true); });
    QObject::connect(check, &CUpdateCheckCommand::Started, check, [this] {
        EnableUpdateEntry(false);
        // A running job has the status area for its own progress, so the check leaves text and
        // marquee alone. The question is asked again at Downloaded, because a job may have started
        // or ended in between.
        if (!window_.IsRunning()) {
            window_.Status().Show(kCheckingForUpdateText);
            window_.Status().StartMarquee();
        }
    });
    QObject::connect(check, &CUpdateCheckCommand::Downloaded, check, [this] {
        if (!window_.IsRunning()) {
            window_.Status().ResetProgress();
            window_.Status().Show("Ready");
        }
    });
}
