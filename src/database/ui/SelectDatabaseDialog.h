#pragma once
// "Select Database" (mode Select) and "Check Database" (mode Check): a folder of sources or a
// compiled file, chosen by the radio in front of its box. The choice follows the box the user
// changed last; OK refuses a folder or file that does not exist and keeps the dialog open.

#include "database/ui/DatabasePathDialog.h"

class CSelectDatabaseDialog : public CDatabasePathDialog {
    Q_OBJECT
public:
    enum Mode : int { Select = 0, Check = 1 };

    CSelectDatabaseDialog(Mode mode, std::string text);
    Mode GetMode() const { return mode_; }

protected:
    int OnInitDialog() override;
    void BrowseFolder() override;
    void BrowseFile() override;
    int Validate() override;
    void OnFileTextChanged() override { SelectChoice(false); }
    void OnFolderTextChanged() override { SelectChoice(true); }

private:
    void ShowEntryPath();

    Mode mode_;
};
