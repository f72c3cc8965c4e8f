#pragma once
// What the three database dialogs share: a box for a folder of magic sources and one for a
// compiled file, each with a browse button, path completion from the file system, and a drop
// of one file or folder onto either box. Paths inside the executable's folder are shown
// relative to it. The Select and Check dialogs put a choice in front of each box; the Compile
// dialog a label.

#include "support/ui/DialogBase.h"

#include <string>

class QLineEdit;
class QRadioButton;

class CDatabasePathDialog : public CDialogBase {
    Q_OBJECT
public:
    enum ControlId : int {
        kFolderEdit = 1018,
        kFolderBrowse = 1019,
        kFileEdit = 1020,
        kFileBrowse = 1021,
        kFolderChoice = 1022,
        kFileChoice = 1023,
    };
    // The layouts of the two dialog kinds.
    enum class Layout { Choices, Labels };
    static constexpr size_t kTextCharacters = 512;

    // text: the path to show on entry (may be empty).
    CDatabasePathDialog(Layout layout, std::string text);

    // After a confirmed dialog: the text of the box that was used, as typed (the Compile
    // dialog: the resolved output), and the path it names.
    const std::string& Text() const { return text_; }
    const std::string& ResolvedPath() const { return resolvedPath_; }
    // The folder that relative paths are shown against; empty means the executable's.
    void SetExecutableDirectory(std::string directory) { executableDirectory_ = std::move(directory); }
    const std::string& ExecutableDirectory() const;

    QLineEdit* FolderEdit() const;
    QLineEdit* FileEdit() const;
    QRadioButton* FolderChoice() const;
    QRadioButton* FileChoice() const;
    QAbstractButton* OkButton() const;

protected:
    int OnInitDialog() override;
    int CanClose() override;
    void OnCommand(int id) override;
    void OnDropFiles(const std::vector<std::string>& paths) override;
    void dropEvent(QDropEvent* event) override;

    virtual void BrowseFolder();
    virtual void BrowseFile();
    virtual int Validate() { return 1; }
    virtual void OnFileTextChanged() { }
    virtual void OnFolderTextChanged() { }

    // The caption, the default button's text and its icon, set by the derived dialogs.
    void SetOkButton(const QString& text, IconResource icon);
    void SelectChoice(bool folder);
    bool FolderChoiceSelected() const;
    std::string EditText(int id) const;
    void SetEditText(int id, const std::string& text);

    std::string text_;
    std::string resolvedPath_;

private:
    QLineEdit* CreatePathEdit(int id, const char* text);
    void BuildControls();

    Layout layout_;
    std::string executableDirectory_;
    QPoint dropPoint_;
};

inline constexpr const char* kOnlySingleDropText = "Only single file drop allowed";
inline constexpr const char* kMagicDirectoryMissingText = "Magic directory doesn't exists";
inline constexpr const char* kMagicFileMissingText = "Magic file doesn't exists";
