/*
 * Asks for a folder of magic sources and an output file, and keeps both as resolved paths for the
 * caller. The base class builds the boxes and buttons and calls back here to browse and to
 * validate. Nothing is compiled or written here.
 */
#include "database/ui/CompileDatabaseDialog.h"

#include "database/DatabasePaths.h"
#include "fs/PathUtils.h"
#include "support/Prompt.h"
#include "support/ui/Icons.h"

#include <sys/stat.h>

CCompileDatabaseDialog::CCompileDatabaseDialog() : CDatabasePathDialog(Layout::Labels, std::string())
{ }

int CCompileDatabaseDialog::OnInitDialog()
{
    // Has to come first, as it creates the OK button that SetOkButton looks up. The new caption
    // and icon change the button's width, hence the second adjustSize before centring.
    CDatabasePathDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("Compile Database"));
    SetOkButton(QStringLiteral(" Compile"), IconResource::CompileDatabase);
    adjustSize();
    CenterOn(parentWidget());
    return 1;
}

void CCompileDatabaseDialog::BrowseFile()
{
    SaveFileRequest request;
    ResolveFolderText(EditText(kFileEdit), request.proposedName, ExecutableDirectory());
    request.filters = {{"Magic Database", "*.mgc"}, {"All", "*"}};
    request.defaultExtension = "mgc";
    // OK asks before an existing file is replaced; one question is enough.
    request.confirmOverwrite = false;
    std::string chosen;
    if (CPrompt::Current().AskSaveFileName(static_cast<QWidget*>(this), request, chosen))
        SetEditText(kFileEdit, ShownDatabasePath(chosen, ExecutableDirectory()));
}

int CCompileDatabaseDialog::Validate()
{
    ResolveFolderText(EditText(kFolderEdit), resolvedPath_, ExecutableDirectory());
    if (resolvedPath_.empty() || !IsDirectory(resolvedPath_)) {
        ShowError(kMagicDirectoryMissingText);
        return 0;
    }
    // The folder lookup serves a file name here: unless a folder has that name, a relative output
    // lands in the executable's folder, so magic.mgc with /opt/app/ gives /opt/app/magic.mgc.
    ResolveFolderText(EditText(kFileEdit), text_, ExecutableDirectory());
    struct stat info { };
    if (!text_.empty() && stat(text_.c_str(), &info) == 0) {
        const std::string question = "File " + text_ + " already exists, do you want to replace it ?";
        return MessageBox(question, MessageQuestionYesNo) == kIdYes ? 1 : 0;
    }
    return 1;
}
