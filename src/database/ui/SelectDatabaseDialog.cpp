/*
 * Adds the choice between the two boxes: the path given on entry goes into the box of its kind,
 * and OK checks only the box whose radio is set. The mode changes captions and icons, while choice
 * and checks work the same in both. The text hooks call SelectChoice, so filling a box also moves
 * the choice.
 */
#include "database/ui/SelectDatabaseDialog.h"

#include "database/DatabasePaths.h"
#include "fs/PathUtils.h"
#include "support/ui/Icons.h"

CSelectDatabaseDialog::CSelectDatabaseDialog(Mode mode, std::string text)
    : CDatabasePathDialog(Layout::Choices, std::move(text)), mode_(mode)
{ }

int CSelectDatabaseDialog::OnInitDialog()
{
    CDatabasePathDialog::OnInitDialog();
    if (mode_ == Check) {
        setWindowTitle(QStringLiteral("Check Database"));
        SetIcons(IconResource::CheckDatabase);
        SetOkButton(QStringLiteral(" Check"), IconResource::CheckDatabase);
    } else {
        setWindowTitle(QStringLiteral("Select Database"));
        SetOkButton(QStringLiteral(" Select"), IconResource::SelectDatabase);
    }
    ShowEntryPath();
    adjustSize();
    CenterOn(parentWidget());
    return 1;
}

// The database in use, in the box of its kind; anything else leaves the defaults, with the
// compiled file chosen.
void CSelectDatabaseDialog::ShowEntryPath()
{
    std::string resolved;
    if (text_.empty() || !ResolvePath(ExecutableDirectory(), text_, resolved)) {
        SelectChoice(false);
        return;
    }
    if (IsDirectory(resolved)) {
        SetEditText(kFolderEdit, ShownDatabasePath(text_, ExecutableDirectory()));
        // Filling the box selects its radio through textChanged, but a text equal to the default,
        // such as magic, emits no signal, so the choice is also set here.
        SelectChoice(true);
    } else if (IsReadableFile(resolved)) {
        SetEditText(kFileEdit, ShownDatabasePath(text_, ExecutableDirectory()));
        SelectChoice(false);
    } else {
        SelectChoice(false);
    }
}

void CSelectDatabaseDialog::BrowseFolder()
{
    CDatabasePathDialog::BrowseFolder();
    SelectChoice(true);
}

void CSelectDatabaseDialog::BrowseFile()
{
    CDatabasePathDialog::BrowseFile();
    SelectChoice(false);
}

int CSelectDatabaseDialog::Validate()
{
    // Both members are overwritten before the check, so after a refusal text_ holds the refused
    // entry. The result of the resolving call is not tested; what exists on disk decides.
    if (FolderChoiceSelected()) {
        text_ = EditText(kFolderEdit);
        ResolveFolderText(text_, resolvedPath_, ExecutableDirectory());
        if (!resolvedPath_.empty() && IsDirectory(resolvedPath_))
            return 1;
        ShowError(kMagicDirectoryMissingText);
        return 0;
    }
    text_ = EditText(kFileEdit);
    ResolveFileText(text_, resolvedPath_, ExecutableDirectory());
    if (IsReadableFile(resolvedPath_))
        return 1;
    ShowError(kMagicFileMissingText);
    return 0;
}
