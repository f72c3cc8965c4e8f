/*
 * Lets the user edit two options in a small modal form. OnInitDialog copies them from the options
 * object into a check box and an edit field, and OnCommand copies them back when the dialog is
 * confirmed. Until then the options stay unchanged, so cancelling needs no undo.
 */
#include "app/ui/DirectoryFiltersDialog.h"

#include "settings/AppOptions.h"
#include "support/ui/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <limits>

CDirectoryFiltersDialog::CDirectoryFiltersDialog(AppOptions& options) : options_(options)
{ }

QCheckBox* CDirectoryFiltersDialog::EnableCheckBox() const
{
    return qobject_cast<QCheckBox*>(Control(kEnableCheckBox));
}

QLineEdit* CDirectoryFiltersDialog::FiltersEdit() const
{
    return qobject_cast<QLineEdit*>(Control(kFiltersEdit));
}

int CDirectoryFiltersDialog::OnInitDialog()
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* check = new QCheckBox(QString::fromLatin1(kEnableText), this);
    check->setObjectName(QStringLiteral("control%1").arg(kEnableCheckBox));
    // Any value other than 0 counts as on, while Apply writes back just 1 or 0: a stored 2 becomes
    // 1.
    check->setChecked(options_.EnableFolderExclusionFilters != 0);
    QLineEdit* edit = CreateEdit(0, 0, 420, 24, kFiltersEdit, QString::fromStdString(options_.FolderExclusionFilters));
    // The list is kept whole, however long the user makes it.
    edit->setMaxLength(std::numeric_limits<int>::max());
    // The layout replaces the geometry passed to CreateEdit, so the width of 420 has to be asked
    // for again as a minimum.
    edit->setMinimumWidth(420);
    QHBoxLayout* buttons = CreateOkCancelRow(QStringLiteral(" Apply"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(check);
    layout->addWidget(edit);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Ties the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edit->setFocus(Qt::OtherFocusReason);
    adjustSize();
    CenterOn(parentWidget());
    return 1;
}

void CDirectoryFiltersDialog::OnCommand(int id)
{
    if (id == kCommandOk) {
        const QCheckBox* check = EnableCheckBox();
        const QLineEdit* edit = FiltersEdit();
        // A control that is not found leaves its option as it was. The filter text is stored
        // exactly as typed, without a check of the wildcards.
        if (check)
            options_.EnableFolderExclusionFilters = check->isChecked() ? 1 : 0;
        if (edit)
            options_.FolderExclusionFilters = edit->text().toStdString();
        Close(kCommandOk);
        return;
    }
    if (id == kCommandCancel)
        Close(kCommandCancel);
}
