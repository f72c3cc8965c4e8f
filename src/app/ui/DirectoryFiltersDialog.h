#pragma once
// "Directories Parsing Filters": whether a directory parse skips the files whose names match
// one of the ";"-separated wildcards, and the wildcards themselves. Apply stores both into the
// options in memory (the options file is written when the program ends); Cancel changes
// nothing.

#include "support/ui/DialogBase.h"

class AppOptions;
class QCheckBox;

class CDirectoryFiltersDialog : public CDialogBase {
    Q_OBJECT
public:
    enum ControlId : int { kEnableCheckBox = 1024, kFiltersEdit = 1025 };
    static constexpr const char* kCaption = "Directories Parsing Filters";
    static constexpr const char* kEnableText =
        "Enable Directories Exclusion Filters      (example \"*.exe;*.dll;*.sys\")";

    // Not owned; must outlive the dialog.
    explicit CDirectoryFiltersDialog(AppOptions& options);

    QCheckBox* EnableCheckBox() const;
    QLineEdit* FiltersEdit() const;

protected:
    int OnInitDialog() override;
    void OnCommand(int id) override;

private:
    AppOptions& options_;
};
