/*
 * Builds the options dialog and keeps all edits in its widgets until Apply copies them into the
 * options. Browsing and dropping a file only replace the text of an editor box, so Cancel has
 * nothing to undo. The widgets are not held as members: the accessors look them up by control id
 * at each call and give null when there is no such control of the expected type.
 */
#include "app/ui/OptionsDialog.h"

#include "app/EditorLauncher.h"
#include "settings/AppOptions.h"
#include "support/Text.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"

#include <QCheckBox>
#include <QCompleter>
#include <QFile>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// The options hold paths as bytes in the file system's encoding while the boxes hold Unicode; this
// and FromLocal convert between the two. A null box reads as an empty path.
std::string LocalText(const QLineEdit* edit)
{
    return edit ? QFile::encodeName(edit->text()).toStdString() : std::string();
}

QString FromLocal(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

COptionsDialog::COptionsDialog(AppOptions& options) : options_(options), integration_(CurrentShellIntegrationSetup())
{ }

QLineEdit* COptionsDialog::TextEditorEdit() const
{
    return qobject_cast<QLineEdit*>(Control(kTextEditorEdit));
}

QLineEdit* COptionsDialog::HexEditorEdit() const
{
    return qobject_cast<QLineEdit*>(Control(kHexEditorEdit));
}

QCheckBox* COptionsDialog::ShellIntegrationCheck() const
{
    return qobject_cast<QCheckBox*>(Control(kShellIntegrationCheck));
}

QLineEdit* COptionsDialog::CreateEditorEdit(int id, const std::string& text)
{
    // Position 0, 0 is only a placeholder, as the grid layout places the box.
    QLineEdit* edit = CreateEdit(0, 0, 380, 24, id, FromLocal(text));
    // QLineEdit stops at 32767 characters by default, which would cut a longer stored path and
    // save it cut on Apply.
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setMinimumWidth(380);
    // Drops reach the dialog, which gives the path to the box under the drop point.
    edit->setAcceptDrops(false);
    // Model and completer are children of the box and are deleted with it.
    auto* files = new QFileSystemModel(edit);
    files->setRootPath(QString());
    auto* completer = new QCompleter(files, edit);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    return edit;
}

int COptionsDialog::OnInitDialog()
{
    setWindowTitle(QString::fromLatin1(kCaption));
    // Needed for OnDropFilesAt to get files; CanClose switches it off again.
    SetAcceptFiles(true);

    auto* editors = new QGroupBox(QString::fromLatin1(kEditorsGroup), this);
    auto* grid = new QGridLayout(editors);
    QLineEdit* text = CreateEditorEdit(kTextEditorEdit, options_.TextEditor);
    QLineEdit* hex = CreateEditorEdit(kHexEditorEdit, options_.HexEditor);
    QPushButton* browseText = CreateButton(0, 0, 32, 24, kBrowseTextEditor, QStringLiteral("..."));
    QPushButton* browseHex = CreateButton(0, 0, 32, 24, kBrowseHexEditor, QStringLiteral("..."));
    for (QPushButton* browse : {browseText, browseHex})
        browse->setFixedWidth(32);
    grid->addWidget(new QLabel(QString::fromLatin1(kTextEditorLabel), editors), 0, 0, 1, 2);
    grid->addWidget(text, 1, 0);
    grid->addWidget(browseText, 1, 1);
    grid->addWidget(new QLabel(QString::fromLatin1(kHexEditorLabel), editors), 2, 0, 1, 2);
    grid->addWidget(hex, 3, 0);
    grid->addWidget(browseHex, 3, 1);

    auto* integration = new QGroupBox(QString::fromLatin1(kIntegrationGroup), this);
    auto* integrationLayout = new QVBoxLayout(integration);
    auto* check = new QCheckBox(QString::fromLatin1(kIntegrationText), integration);
    // Gives the name control1036; ShellIntegrationCheck asks for the box by the same id.
    check->setObjectName(QStringLiteral("control%1").arg(kShellIntegrationCheck));
    check->setChecked(options_.EnableShellIntegration != 0);
    integrationLayout->addWidget(check);

    QHBoxLayout* buttons = CreateOkCancelRow(QStringLiteral(" Apply"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editors);
    layout->addWidget(integration);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // Keeps the dialog at the size its contents ask for, so the user cannot resize it; the boxes'
    // minimum width of 380 therefore sets how much of a path is visible.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    text->setFocus(Qt::OtherFocusReason);
    // The size must be settled before CenterOn, or the dialog would be centred by a size it does
    // not keep.
    adjustSize();
    CenterOn(parentWidget());
    return 1;
}

void COptionsDialog::OnCommand(int id)
{
    switch (id) {
    case kCommandOk: Apply(); break;
    case kCommandCancel: Close(kCommandCancel); break;
    case kBrowseTextEditor: BrowseForEditor(TextEditorEdit()); break;
    case kBrowseHexEditor: BrowseForEditor(HexEditorEdit()); break;
    default: break;
    }
}

void COptionsDialog::Apply()
{
    // The switch is stored before the integration is applied, because the next call reads it from
    // the options. If the check box is not found, the stored value stays and is applied again.
    if (const QCheckBox* check = ShellIntegrationCheck())
        options_.EnableShellIntegration = check->isChecked() ? 1 : 0;
    ApplyShellIntegration(options_.EnableShellIntegration, integration_);
    options_.TextEditor = LocalText(TextEditorEdit());
    options_.HexEditor = LocalText(HexEditorEdit());
    Close(kCommandOk);
}

bool COptionsDialog::BrowseForEditor(QLineEdit* edit)
{
    if (!edit)
        return false;
    // The typed text gets the same limit of 511 characters as a dropped path before it is resolved
    // to the chooser's starting file.
    const std::string typed(text::CutToCharacters(LocalText(edit), kDroppedPathCharacters));
    const std::string initial = ResolveEditorPath(typed);
    std::string chosen;
    CQtPrompt* prompt = CQtPrompt::Installed();
    // Without an installed prompt the result is the same as a cancelled one: false, and the box
    // keeps its text.
    if (!prompt || !prompt->AskProgramFile(this, initial, chosen))
        return false;
    edit->setText(FromLocal(chosen));
    return true;
}

void COptionsDialog::OnDropFilesAt(const std::vector<std::string>& paths, const QPoint& position)
{
    // childAt gives the innermost widget under the drop point, so the loop climbs through the
    // parents until it meets an editor box or the dialog. A drop on a label climbs through the
    // group box to the dialog and changes nothing.
    for (QWidget* widget = childAt(position); widget && widget != this; widget = widget->parentWidget()) {
        if (widget == TextEditorEdit() || widget == HexEditorEdit()) {
            // Only the first path is used: three files dropped on one box fill it with the first.
            // The list must not be empty here.
            static_cast<QLineEdit*>(widget)->setText(
                FromLocal(std::string(text::CutToCharacters(paths.front(), kDroppedPathCharacters))));
            return;
        }
    }
}

int COptionsDialog::CanClose()
{
    SetAcceptFiles(false);
    return 1;
}
