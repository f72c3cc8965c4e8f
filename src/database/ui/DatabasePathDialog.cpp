/*
 * Lets the user name a magic source folder and a compiled file by typing, browsing or dropping,
 * and leaves it to derived dialogs to judge the entries. The widgets exist only once OnInitDialog
 * has run; after that, text changes and commands pass through OnCommand, which calls the virtual
 * hooks. A text put into a box by code takes the same way as a typed one. Browsing starts from the
 * resolved text of the box and shows the choice shortened against the executable's folder.
 */
#include "database/ui/DatabasePathDialog.h"

#include "database/DatabasePaths.h"
#include "fs/PathUtils.h"
#include "support/Text.h"
#include "support/ui/Icons.h"
#include "support/ui/QtPrompt.h"

#include <QCompleter>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Goes with ToPath: both use QFile's file name encoding, so that a path shown in a box is read
// back the way it was put in.
QString FromPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToPath(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

CQtPrompt* Prompt()
{
    return CQtPrompt::Installed();
}

} // namespace

CDatabasePathDialog::CDatabasePathDialog(Layout layout, std::string text) : text_(std::move(text)), layout_(layout)
{
    // A text of 512 or more characters is dropped whole, since a cut path would name something
    // else. 511 characters still fit, which is also the most that EditText gives back.
    if (text::CountCharacters(text_) >= kTextCharacters)
        text_.clear();
}

const std::string& CDatabasePathDialog::ExecutableDirectory() const
{
    // Looked up once, on the first call, and shared by the dialogs; being static, it also outlives
    // the reference returned here.
    static const std::string own = GetModuleDirectory();
    return executableDirectory_.empty() ? own : executableDirectory_;
}

QLineEdit* CDatabasePathDialog::FolderEdit() const
{
    return qobject_cast<QLineEdit*>(Control(kFolderEdit));
}
QLineEdit* CDatabasePathDialog::FileEdit() const
{
    return qobject_cast<QLineEdit*>(Control(kFileEdit));
}
// Null in the Labels layout, which has no radio buttons, so callers test the result.
QRadioButton* CDatabasePathDialog::FolderChoice() const
{
    return qobject_cast<QRadioButton*>(Control(kFolderChoice));
}
QRadioButton* CDatabasePathDialog::FileChoice() const
{
    return qobject_cast<QRadioButton*>(Control(kFileChoice));
}
QAbstractButton* CDatabasePathDialog::OkButton() const
{
    return qobject_cast<QAbstractButton*>(Control(kCommandOk));
}

std::string CDatabasePathDialog::EditText(int id) const
{
    const auto* edit = qobject_cast<QLineEdit*>(Control(id));
    return edit ? std::string(text::CutToCharacters(ToPath(edit->text()), kTextCharacters - 1)) : std::string();
}

void CDatabasePathDialog::SetEditText(int id, const std::string& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id)))
        edit->setText(FromPath(text));
}

QLineEdit* CDatabasePathDialog::CreatePathEdit(int id, const char* text)
{
    QLineEdit* edit = CreateEdit(0, 0, 360, 24, id, QString::fromLatin1(text));
    edit->setMinimumWidth(360);
    // A path dropped on the box reaches the dialog, which takes the one path it allows.
    edit->setAcceptDrops(false);
    // The edit owns both the model and the completer, so they are destroyed with it.
    auto* model = new QFileSystemModel(edit);
    model->setRootPath(QString());
    model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    auto* completer = new QCompleter(model, edit);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    edit->setCompleter(completer);
    return edit;
}

void CDatabasePathDialog::BuildControls()
{
    const bool choices = layout_ == Layout::Choices;
    auto* grid = new QGridLayout;
    QWidget* folderTitle = nullptr;
    QWidget* fileTitle = nullptr;
    if (choices) {
        auto* folder = new QRadioButton(QStringLiteral("Use uncompiled folder database"), this);
        auto* file = new QRadioButton(QStringLiteral("Use compiled file database"), this);
        // The radio buttons are made without a Create helper, so their id is put into the object
        // name here: 1022 gives control1022.
        folder->setObjectName(QStringLiteral("control%1").arg(kFolderChoice));
        file->setObjectName(QStringLiteral("control%1").arg(kFileChoice));
        folderTitle = folder;
        fileTitle = file;
    } else {
        folderTitle = CreateLabel(0, 0, 200, 20, -1, QStringLiteral("Folder database to compile"));
        fileTitle = CreateLabel(0, 0, 200, 20, -1, QStringLiteral("Output compile file"));
    }
    QLineEdit* folderEdit = CreatePathEdit(kFolderEdit, "magic");
    QLineEdit* fileEdit = CreatePathEdit(kFileEdit, "magic.mgc");
    QPushButton* folderBrowse = CreateButton(0, 0, 30, 24, kFolderBrowse, QStringLiteral("..."));
    QPushButton* fileBrowse = CreateButton(0, 0, 30, 24, kFileBrowse, QStringLiteral("..."));
    folderBrowse->setFixedWidth(32);
    fileBrowse->setFixedWidth(32);
    grid->addWidget(folderTitle, 0, 0, 1, 2);
    grid->addWidget(folderEdit, 1, 0);
    grid->addWidget(folderBrowse, 1, 1);
    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(fileTitle, 3, 0, 1, 2);
    grid->addWidget(fileEdit, 4, 0);
    grid->addWidget(fileBrowse, 4, 1);

    // The kind of dialog names the OK button and gives its icon (SetOkButton).
    QHBoxLayout* buttons = CreateOkCancelRow(QString(), false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Ties the dialog to the layout's size hint: it follows a changed button text, and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int CDatabasePathDialog::OnInitDialog()
{
    SetAcceptFiles(true);
    BuildControls();
    // Connected after the boxes got their first texts, so that only later changes count.
    connect(FolderEdit(), &QLineEdit::textChanged, this, [this] { OnCommand(kFolderEdit); });
    // setText raises textChanged as well, so a browsed or dropped path also reaches
    // OnFileTextChanged, through which the Select and Check dialogs move their choice.
    connect(FileEdit(), &QLineEdit::textChanged, this, [this] { OnCommand(kFileEdit); });
    adjustSize();
    return 1;
}

void CDatabasePathDialog::SetOkButton(const QString& text, IconResource icon)
{
    // Does nothing before BuildControls has made the button, so derived dialogs call this after
    // the base OnInitDialog.
    if (QAbstractButton* ok = OkButton()) {
        ok->setText(text);
        SetButtonIcon(ok, icon);
    }
}

void CDatabasePathDialog::SelectChoice(bool folder)
{
    // Qt does not let the checked button of an exclusive group be unchecked directly. With folder
    // false, this call may therefore change nothing, and checking the file button below is what
    // clears it. Setting both makes the order unimportant.
    if (QRadioButton* f = FolderChoice())
        f->setChecked(folder);
    if (QRadioButton* f = FileChoice())
        f->setChecked(!folder);
}

bool CDatabasePathDialog::FolderChoiceSelected() const
{
    const QRadioButton* folder = FolderChoice();
    // Without radio buttons the answer is false, which then does not mean that the file was
    // chosen.
    return folder && folder->isChecked();
}

int CDatabasePathDialog::CanClose()
{
    SetAcceptFiles(false);
    return 1;
}

void CDatabasePathDialog::OnCommand(int id)
{
    switch (id) {
    case kCommandOk:
        // A zero from Validate keeps the dialog open with its texts, so the user can correct them.
        if (Validate())
            Close(kCommandOk);
        break;
    case kCommandCancel: Close(kCommandCancel); break;
    case kFolderEdit: OnFolderTextChanged(); break;
    case kFileEdit: OnFileTextChanged(); break;
    case kFolderBrowse: BrowseFolder(); break;
    case kFileBrowse: BrowseFile(); break;
    default: break;
    }
}

void CDatabasePathDialog::BrowseFolder()
{
    std::string start;
    // Resolving fails only for want of the executable's folder; a folder that does not exist still
    // comes back as a path and is passed on as the start.
    if (!ResolveFolderText(EditText(kFolderEdit), start, ExecutableDirectory()))
        start = ExecutableDirectory();
    std::string chosen;
    CQtPrompt* prompt = Prompt();
    if (!prompt || !prompt->AskDirectory(this, QStringLiteral("Select Magic database folder"), start, chosen))
        return;
    // With /opt/app/ as the executable's folder, a chosen /opt/app/magic is shown as magic, while
    // /srv/magic stays as it is. A cancelled box has returned above and leaves the text alone.
    SetEditText(kFolderEdit, ShownDatabasePath(chosen, ExecutableDirectory()));
}

void CDatabasePathDialog::BrowseFile()
{
    std::string start;
    // When the text cannot be resolved, the box starts from it as typed.
    if (!ResolveFileText(EditText(kFileEdit), start, ExecutableDirectory()))
        start = EditText(kFileEdit);
    std::string chosen;
    CQtPrompt* prompt = Prompt();
    const QStringList filters{QStringLiteral("Magic Database (*.mgc)"), QStringLiteral("All (*)")};
    if (!prompt || !prompt->AskOpenFileName(this, QString(), start, filters, chosen))
        return;
    SetEditText(kFileEdit, ShownDatabasePath(chosen, ExecutableDirectory()));
}

void CDatabasePathDialog::dropEvent(QDropEvent* event)
{
    // OnDropFiles receives only the paths, so the point has to be stored before the base class
    // handles the event.
    dropPoint_ = event->position().toPoint();
    CDialogBase::dropEvent(event);
}

void CDatabasePathDialog::OnDropFiles(const std::vector<std::string>& paths)
{
    if (paths.size() > 1) {
        ShowError(kOnlySingleDropText);
        return;
    }
    const std::string path(text::CutToCharacters(paths.front(), kTextCharacters));
    // The edits refuse drops and are children of the dialog, so their geometry and the drop point
    // share its coordinates. A drop outside both boxes changes nothing.
    for (int id : {kFolderEdit, kFileEdit}) {
        const QWidget* edit = Control(id);
        if (edit && edit->geometry().contains(dropPoint_)) {
            SetEditText(id, ShownDatabasePath(path, ExecutableDirectory()));
            return;
        }
    }
}
