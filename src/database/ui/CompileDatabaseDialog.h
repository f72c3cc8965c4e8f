#pragma once
// "Compile Database": the folder of sources to compile and the compiled file to write. OK
// refuses a folder that does not exist, and asks before an existing output is replaced. The
// output's "..." is a save box, so that a new file can be named.

#include "database/ui/DatabasePathDialog.h"

class CCompileDatabaseDialog : public CDatabasePathDialog {
    Q_OBJECT
public:
    CCompileDatabaseDialog();

protected:
    int OnInitDialog() override;
    // The output is a file to write: the box may name one that does not exist yet.
    void BrowseFile() override;
    // resolvedPath becomes the source folder, text the resolved output.
    int Validate() override;
};
