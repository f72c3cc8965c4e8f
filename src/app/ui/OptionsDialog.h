#pragma once
// "Options": the editors that "Open With Text Editor" and "Open With Hexadecimal Editor" start,
// and the file-manager integration. Apply stores the editors and the switch into the options in
// memory (the options file is written when the program ends) and installs or removes the
// integration at once, whether the switch changed or not; Cancel changes nothing. A file
// dropped on an editor box fills that box; the boxes complete paths as they are typed; "..."
// browses for a program.

#include "app/ShellIntegration.h"
#include "support/ui/DialogBase.h"

class AppOptions;
class QCheckBox;

class COptionsDialog : public CDialogBase {
    Q_OBJECT
public:
    enum ControlId : int {
        kTextEditorEdit = 1032,
        kHexEditorEdit = 1033,
        kBrowseTextEditor = 1034,
        kBrowseHexEditor = 1035,
        kShellIntegrationCheck = 1036,
    };
    static constexpr const char* kCaption = "Options";
    static constexpr const char* kEditorsGroup = "\"Open With\" Associated Softwares";
    static constexpr const char* kTextEditorLabel = "Text Editor (Relative or Absolute Path)";
    static constexpr const char* kHexEditorLabel = "Hexadecimal Editor (Relative or Absolute Path)";
    static constexpr const char* kIntegrationGroup = "Shell Integration";
    static constexpr const char* kIntegrationText =
        "Enable file manager integration (\"Open with\" in Nautilus, Dolphin, Nemo, Thunar and Caja)";
    // A dropped path longer than this many characters is cut.
    static constexpr std::size_t kDroppedPathCharacters = 511;

    // Not owned; must outlive the dialog. The integration is applied for the running program.
    explicit COptionsDialog(AppOptions& options);

    QLineEdit* TextEditorEdit() const;
    QLineEdit* HexEditorEdit() const;
    QCheckBox* ShellIntegrationCheck() const;

    // The chooser for the box's program, starting at the file it names now; the box takes the
    // chosen path. False when cancelled, the box unchanged.
    bool BrowseForEditor(QLineEdit* edit);

protected:
    int OnInitDialog() override;
    void OnCommand(int id) override;
    void OnDropFilesAt(const std::vector<std::string>& paths, const QPoint& position) override;
    int CanClose() override;

private:
    QLineEdit* CreateEditorEdit(int id, const std::string& text);
    void Apply();

    AppOptions& options_;
    ShellIntegrationSetup integration_;
};
