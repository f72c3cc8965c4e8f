/*
 * Fills the window's toolbar from one table of buttons and afterwards reaches those buttons
 * through the command ids in that table. The constructor adds everything once. After that, two
 * independent paths act on the toolbar: the toggles are copied from and to the options, and groups
 * of buttons are enabled or disabled. Pressed and enabled states are held by the toolbar alone,
 * since nothing but the reference to it is kept here. EnableForBusy and EnableCommands act on
 * overlapping buttons and neither remembers what the other set, so the order of their calls
 * matters.
 */
#include "app/ui/MainToolbar.h"

#include "app/ui/MainDialog.h"
#include "results/ui/Toolbar.h"
#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

namespace {

using Command = CMainDialog::Command;

struct ButtonSpec {
    int id;
    ButtonKind kind;
    IconResource icon;
    const char* text;
};

// A null text is a separator.
constexpr ButtonSpec kSeparator = {0, ButtonKind::Push, IconResource::Program, nullptr};
// The order here is the order on the toolbar. EnableCommands walks the same table, so a button
// added here is covered there without further work, while its behaviour during a job depends on
// the two lists below.
const ButtonSpec kButtons[] = {
    {Command::kParseFiles, ButtonKind::Push, IconResource::ParseFiles, "Parse File(s)"},
    kSeparator,
    {Command::kParseDirectory, ButtonKind::Push, IconResource::ParseDirectory, "Parse Directory Content"},
    {Command::kIncludeSubdirectories, ButtonKind::Check, IconResource::IncludeSubdirectories, "Include Subdirectories"},
    {Command::kDirectoryFilters, ButtonKind::Push, IconResource::DirectoryFilters, "Directory Files Filters"},
    kSeparator,
    {Command::kPeResources, ButtonKind::Check, IconResource::PeResources,
     "Parse Windows exe/dll resources\r\n(PE resources content)"},
    {Command::kPeResourceFilters, ButtonKind::Push, IconResource::PeResourceFilters,
     "Windows EXE/DLL Resources Filters"},
    {Command::kLookInsideArchives, ButtonKind::Check, IconResource::Archives,
     "Look inside archives\r\n(identify the members of archives and compressed files)"},
    kSeparator,
    {Command::kDisplayAllMatch, ButtonKind::Check, IconResource::DisplayAllMatch,
     "Display All Match\r\n(else only best match is shown)"},
    kSeparator,
    {Command::kSelectDatabase, ButtonKind::Push, IconResource::SelectDatabase, "Select Magic Database"},
    {Command::kReloadDatabase, ButtonKind::Push, IconResource::ReloadDatabase, "Reload Current Magic Database"},
    kSeparator,
    {Command::kListDatabase, ButtonKind::Push, IconResource::ListDatabase, "List Current Magic Database Content"},
    kSeparator,
    {Command::kCheckDatabase, ButtonKind::Push, IconResource::CheckDatabase, "Check Magic Database"},
    {Command::kCompileDatabase, ButtonKind::Push, IconResource::CompileDatabase, "Compile Magic Database"},
    kSeparator,
    {Command::kOptions, ButtonKind::Push, IconResource::Options, "Options"},
    {Command::kHelp, ButtonKind::DropDown, IconResource::Help, "Help"},
};

// Together with kToggles this names the buttons a running job disables. Options and Help are in
// neither list, so EnableForBusy leaves them as they are.
constexpr int kBusyDisabled[] = {Command::kParseFiles,        Command::kParseDirectory, Command::kDirectoryFilters,
                                 Command::kPeResourceFilters, Command::kListDatabase,   Command::kReloadDatabase,
                                 Command::kSelectDatabase,    Command::kCheckDatabase,  Command::kCompileDatabase};
// These are the four Check buttons of the table, the same four that ShowToggles and ReadToggles
// copy.
constexpr int kToggles[] = {Command::kPeResources, Command::kLookInsideArchives, Command::kDisplayAllMatch,
                            Command::kIncludeSubdirectories};

} // namespace

CMainToolbar::CMainToolbar(CToolbar& toolbar, CPopupMenu& helpMenu) : toolbar_(toolbar)
{
    AddButtons(helpMenu);
}

void CMainToolbar::AddButtons(CPopupMenu& helpMenu)
{
    for (const ButtonSpec& button : kButtons) {
        // The separator test comes first because a separator's id and icon are only fillers and
        // must not reach AddButton.
        if (!button.text) {
            toolbar_.AddSeparator();
            continue;
        }
        const QIcon icon = LoadProgramIcon(button.icon);
        // Only a DropDown button is given the menu; the others get null.
        toolbar_.AddButton(button.id, button.kind, icon, {}, icon, button.text,
                           button.kind == ButtonKind::DropDown ? &helpMenu : nullptr);
    }
}

void CMainToolbar::ShowToggles(const AppOptions& options)
{
    // Any value but 0 shows as pressed: an option holding 2 appears pressed, and the next
    // ReadToggles stores it as 1.
    toolbar_.SetButtonChecked(Command::kIncludeSubdirectories, options.IncludeSubDirectories != 0);
    toolbar_.SetButtonChecked(Command::kPeResources, options.IncludePeResources != 0);
    toolbar_.SetButtonChecked(Command::kLookInsideArchives, options.LookInsideArchives != 0);
    toolbar_.SetButtonChecked(Command::kDisplayAllMatch, options.DisplayAllMatch != 0);
}

void CMainToolbar::ReadToggles(AppOptions& options) const
{
    // Overwrites all four options with exactly 0 or 1, whatever they held before, and leaves the
    // other options alone.
    options.IncludeSubDirectories = toolbar_.IsButtonChecked(Command::kIncludeSubdirectories) ? 1 : 0;
    options.IncludePeResources = toolbar_.IsButtonChecked(Command::kPeResources) ? 1 : 0;
    options.LookInsideArchives = toolbar_.IsButtonChecked(Command::kLookInsideArchives) ? 1 : 0;
    options.DisplayAllMatch = toolbar_.IsButtonChecked(Command::kDisplayAllMatch) ? 1 : 0;
}

void CMainToolbar::EnableForBusy(bool busy)
{
    for (int id : kBusyDisabled)
        toolbar_.EnableButton(id, !busy);
    // Only the enabled state is set here, so a disabled toggle can still be read by ReadToggles.
    for (int id : kToggles)
        toolbar_.EnableButton(id, !busy);
}

void CMainToolbar::EnableCommands(bool enable)
{
    for (const ButtonSpec& button : kButtons) {
        // Separators are skipped because their filler id 0 names no button to enable. Passing true
        // enables every command but Help without asking whether a job runs.
        if (button.text && button.id != Command::kHelp)
            toolbar_.EnableButton(button.id, enable);
    }
}
