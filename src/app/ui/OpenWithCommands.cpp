/*
 * Puts four entries into the results list's menu and turns a chosen entry, with the first selected
 * row, into a call on the window. The ids handed out when the entries are inserted decide which
 * call is made, so AddMenuItems has to run before a choice can match. The launching methods
 * further down do the work, and failures that show up later reach the window's error message
 * through the delivery.
 */
#include "app/ui/OpenWithCommands.h"

#include "app/FileManagerCommands.h"
#include "app/ui/MainDialog.h"
#include "app/ui/OptionsCommands.h"
#include "results/ui/ListView.h"
#include "results/ui/PopupMenu.h"
#include "support/ui/Delivery.h"
#include "support/ui/Icons.h"

void COpenWithCommands::AddMenuItems(CPopupMenu& menu)
{
    // The entries take positions 0 to 3 and the separator 4, which pushes down whatever the menu
    // already held.
    propertiesId_ = menu.InsertItem(0, QObject::tr("Properties"), LoadProgramIcon(IconResource::Properties));
    openLocationId_ = menu.InsertItem(1, QObject::tr("Open Location"), LoadProgramIcon(IconResource::OpenLocation));
    textEditorId_ = menu.InsertItem(2, QObject::tr("Open With Text Editor"), LoadProgramIcon(IconResource::TextEditor));
    hexEditorId_ = menu.InsertItem(3, QObject::tr("Open With Hexadecimal Editor"),
                                   LoadProgramIcon(IconResource::HexEditor));
    menu.InsertSeparator(4);
}

void COpenWithCommands::OnMenuCommand(CListView& list, int commandId)
{
    const int row = list.GetFirstSelected();
    if (row < 0) {
        window_.ShowError("No item selected");
        return;
    }
    void* item = nullptr;
    // Item data that is present and not null marks such a row; the choice is then dropped without
    // a message.
    if (list.GetItemData(row, nullptr, &item) && item)
        return; // a row of something inside a file has no file of its own
    const std::string path = list.GetItemText(row, kColumnPath);
    // An id that matches none of the four entries does nothing.
    if (commandId == propertiesId_)
        window_.ShowProperties(path);
    else if (commandId == openLocationId_)
        window_.OpenLocation(path);
    else if (commandId == textEditorId_)
        window_.OpenWithTextEditor(path);
    else if (commandId == hexEditorId_)
        window_.OpenWithHexEditor(path);
}

bool COpenWithCommands::OpenWithTextEditor(const std::string& path)
{
    // The leading :: is needed: inside the class the plain name finds this one-argument member and
    // hides the free function.
    return Launched(
        ::OpenWithTextEditor(window_.Options(), path, static_cast<QWidget*>(&window_), EditorFailureReport()));
}

bool COpenWithCommands::OpenWithHexEditor(const std::string& path)
{
    return Launched(
        ::OpenWithHexEditor(window_.Options(), path, static_cast<QWidget*>(&window_), EditorFailureReport()));
}

bool COpenWithCommands::Launched(EditorLaunch launch)
{
    // The launch is not tried again after the dialog; the caller gets false and the user has to
    // choose the entry once more.
    if (launch == EditorLaunch::ChooseInOptions)
        window_.OptionsCommands().ShowOptions();
    return launch == EditorLaunch::Started;
}

EditorFailureHandler COpenWithCommands::EditorFailureReport()
{
    // The editor ends on another thread, possibly after the window went: the delivery drops it then.
    return [this](const std::string& program, int status) {
        // The text is composed before posting and moves with the call, so the posted call depends
        // on neither program nor status.
        delivery_.Post([this, text = EditorFailedText(program, status)] { window_.ShowError(text); });
    };
}

bool COpenWithCommands::ShowProperties(const std::string& path)
{
    ShowFileProperties(path, delivery_.Wrap([this](bool shown) {
        if (!shown)
            window_.ShowError(kPropertiesFailedText);
    }));
    // True says only that the request was made; a failure is known later, in the callback above.
    return true;
}

bool COpenWithCommands::OpenLocation(const std::string& path)
{
    OpenFileLocation(path, delivery_.Wrap([this](bool shown) {
        if (!shown)
            window_.ShowError(kOpenLocationFailedText);
    }));
    return true;
}
