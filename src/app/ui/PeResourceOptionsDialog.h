#pragma once
// "PE Resources Report Options": which kinds of standard resources the PE resource analysis
// reports. OK stores every switch into the options in memory; Cancel changes nothing.

#include "support/ui/DialogBase.h"

class AppOptions;
class QCheckBox;

class CPeResourceOptionsDialog : public CDialogBase {
    Q_OBJECT
public:
    enum ControlId : int {
        kVersionCheck = 1040,
        kManifestCheck = 1041,
        kUnidentifiedCheck = 1042,
        // 1043 + i is the i-th of the fifteen switches from ReportPeResourceIcon on.
        kFirstTypeCheck = 1043,
    };
    static constexpr int kCheckCount = 18;
    static constexpr const char* kCaption = "PE Resources Report Options";
    static constexpr const char* kExplanation =
        "This options allows to disable the report of the standard resouces\r\nOther resources like images, audio, "
        "video, executable \r\nand other identified resources are always reported";

    // Not owned; must outlive the dialog.
    explicit CPeResourceOptionsDialog(AppOptions& options);

    QCheckBox* CheckBox(int id) const;
    // The check boxes' identifiers and texts in the order they are shown.
    struct Entry {
        int id;
        const char* text;
    };
    static const Entry kEntries[kCheckCount];

protected:
    int OnInitDialog() override;
    void OnCommand(int id) override;

private:
    int* OptionOf(int id);

    AppOptions& options_;
};
