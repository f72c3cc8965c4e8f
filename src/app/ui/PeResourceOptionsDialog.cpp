/*
 * Shows one check box for each entry of a fixed table and, on OK, writes the boxes back into the
 * options. Building and storing both walk that table and both use OptionOf to get from a control
 * id to the option behind it, so a box is always saved to the option it was loaded from. Until OK
 * the changes exist only in the boxes.
 */
#include "app/ui/PeResourceOptionsDialog.h"

#include "settings/AppOptions.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The order here is the order on screen, not that of the ids: 1042 comes first, then 1040 and
// 1041. Three single switches and fifteen types, ids 1043 to 1057, make up kCheckCount; with fewer
// entries than that, the rest would be zero-filled, with id 0 and a null text.
const CPeResourceOptionsDialog::Entry CPeResourceOptionsDialog::kEntries[kCheckCount] = {
    {kUnidentifiedCheck, "Unidentified"},
    {kVersionCheck, "Version"},
    {kManifestCheck, "Manifest"},
    {kFirstTypeCheck + 0, "Icon"},
    {kFirstTypeCheck + 1, "Cursor"},
    {kFirstTypeCheck + 2, "Animated Icon"},
    {kFirstTypeCheck + 3, "Animated Cursor"},
    {kFirstTypeCheck + 4, "Menu"},
    {kFirstTypeCheck + 5, "Dialog"},
    {kFirstTypeCheck + 6, "Strings Table"},
    {kFirstTypeCheck + 7, "Font"},
    {kFirstTypeCheck + 8, "Accelerators Table"},
    {kFirstTypeCheck + 9, "Messages Table"},
    {kFirstTypeCheck + 10, "Html"},
    {kFirstTypeCheck + 11, "Ribbon"},
    {kFirstTypeCheck + 12, "Registry"},
    {kFirstTypeCheck + 13, "MUI"},
    {kFirstTypeCheck + 14, "Ole Type Library"},
};

CPeResourceOptionsDialog::CPeResourceOptionsDialog(AppOptions& options) : options_(options)
{ }

QCheckBox* CPeResourceOptionsDialog::CheckBox(int id) const
{
    return qobject_cast<QCheckBox*>(Control(id));
}

// Returns a pointer into the options, so callers read and write the stored value directly. They
// test it for null first.
int* CPeResourceOptionsDialog::OptionOf(int id)
{
    switch (id) {
    case kUnidentifiedCheck: return &options_.ReportPeResourceUnknown;
    case kVersionCheck: return &options_.ReportPeResourceVersion;
    case kManifestCheck: return &options_.ReportPeResourceManifest;
    // The remaining ids become an index: 1046 gives 3, Animated Cursor. An id below 1043 that has
    // no case above would wrap to a huge index, so only ids from kEntries should be passed.
    default: return options_.ReportPeResourceType(static_cast<std::size_t>(id - kFirstTypeCheck));
    }
}

int CPeResourceOptionsDialog::OnInitDialog()
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* explanation = new QLabel(PromptText(kExplanation), this);

    // Three columns, filled down first, as the switches are listed.
    constexpr int kRows = (kCheckCount + 2) / 3;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    for (int i = 0; i < kCheckCount; ++i) {
        auto* check = new QCheckBox(QString::fromLatin1(kEntries[i].text), this);
        // The id goes into the object name, such as control1042, and CheckBox later looks the box
        // up by that id.
        check->setObjectName(QStringLiteral("control%1").arg(kEntries[i].id));
        const int* option = OptionOf(kEntries[i].id);
        check->setChecked(option && *option != 0);
        // With 18 entries kRows is (18 + 2) / 3 = 6, the division rounded up so that 19 entries
        // would get 7 rows and still fit three columns. Entry 7, Menu, lands in row 7 % 6 = 1 and
        // column 7 / 6 = 1.
        grid->addWidget(check, i % kRows, i / kRows);
    }

    QHBoxLayout* buttons = CreateOkCancelRow(QStringLiteral(" OK"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Sizing comes before centring, which needs the final size.
    adjustSize();
    CenterOn(parentWidget());
    return 1;
}

void CPeResourceOptionsDialog::OnCommand(int id)
{
    if (id == kCommandOk) {
        for (const Entry& entry : kEntries) {
            // An entry without a box or an option is passed over and the others are still stored.
            const QCheckBox* check = CheckBox(entry.id);
            int* option = OptionOf(entry.id);
            if (check && option)
                *option = check->isChecked() ? 1 : 0;
        }
        Close(kCommandOk);
        return;
    }
    // Cancel closes without touching the options; any other id is ignored, so a click on a check
    // box has no effect here.
    if (id == kCommandCancel)
        Close(kCommandCancel);
}
