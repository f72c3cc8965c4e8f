#pragma once
// The entries of the results list's menu that hand a row's file to another program: the file
// manager's properties and folder views, and the text and hexadecimal editors named in the
// options (a missing one offers the Options dialog). The menu reaches the window's own entry
// points, which a window may replace; those call back here. What ends later on another thread
// (an editor that failed, a file manager that did not answer) is reported through the window's
// delivery, which drops it once the window is gone.

#include "app/EditorLauncher.h"

#include <string>

class CDelivery;
class CListView;
class CMainDialog;
class CPopupMenu;

class COpenWithCommands {
public:
    // Neither is owned; both outlive this object.
    COpenWithCommands(CMainDialog& window, const CDelivery& delivery) : window_(window), delivery_(delivery) { }

    // The four entries, at the top of the list's menu.
    void AddMenuItems(CPopupMenu& menu);
    int PropertiesId() const { return propertiesId_; }
    int OpenLocationId() const { return openLocationId_; }
    int TextEditorId() const { return textEditorId_; }
    int HexEditorId() const { return hexEditorId_; }

    // An entry chosen for the list's first selected row.
    void OnMenuCommand(CListView& list, int commandId);

    bool OpenWithTextEditor(const std::string& path);
    bool OpenWithHexEditor(const std::string& path);
    // Both return once the request is on its way.
    bool ShowProperties(const std::string& path);
    bool OpenLocation(const std::string& path);

private:
    bool Launched(EditorLaunch launch);
    EditorFailureHandler EditorFailureReport();

    CMainDialog& window_;
    const CDelivery& delivery_;
    int propertiesId_ = -1;
    int openLocationId_ = -1;
    int textEditorId_ = -1;
    int hexEditorId_ = -1;
};
