#include "support/ui/DialogBase.h"

#include "support/Prompt.h"
#include "support/ui/DroppedPaths.h"
#include "support/ui/Icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <thread>

// WM_APP + 0x2465, the number the message has always had; Qt's user range starts at 1000.
const QEvent::Type CDialogBase::CModalStateEvent::kType = static_cast<QEvent::Type>(
    QEvent::registerEventType(QEvent::User + 0x2465));

CDialogBase::CModalStateScope::CModalStateScope(QWidget* owner)
{
    // Climbs from window to window through the parents. Windows that are not a CDialogBase are
    // passed over without ending the climb, so dialogs above them are counted too.
    for (QWidget* window = owner ? owner->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (auto* dialog = qobject_cast<CDialogBase*>(window)) {
            if (std::find(dialogs_.begin(), dialogs_.end(), dialog) == dialogs_.end()) {
                dialog->IncrementBusy();
                dialogs_.push_back(dialog);
            }
        }
    }
}

CDialogBase::CModalStateScope::~CModalStateScope()
{
    // Works from the remembered list, not from a second climb, so the counts stay balanced even if
    // a parent changed meanwhile.
    for (CDialogBase* dialog : dialogs_)
        dialog->DecrementBusy();
}

CDialogBase::CDialogBase() : QDialog(nullptr)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// Runs with the base behaviour only: C++ calls no derived override from here, as the close
// protocol expects of a dialog that is going away.
CDialogBase::~CDialogBase()
{
    // Applies to a dialog still shown when it is destroyed, such as a modeless one; after
    // ShowModal has returned, open_ is already false.
    if (open_ && windowExists_)
        CloseForced(0, true, true);
    std::lock_guard<std::mutex> guard(lock_);
}

void CDialogBase::Prepare(QWidget* parent, IconResource icon)
{
    // Changing the parent resets the window flags, so they are passed along; Qt::Dialog keeps this
    // a window of its own instead of a child drawn inside the parent.
    if (parent != parentWidget())
        setParent(parent, windowFlags() | Qt::Dialog);
    open_ = true;
    // Must be set before the pending drop request is applied: without a window SetAcceptFiles
    // would only note the request again.
    windowExists_ = true;
    if (acceptFilesPending_) {
        acceptFilesPending_ = false;
        SetAcceptFiles(true);
    }
    SetIcons(icon);
    // Controls are built once; a dialog shown again keeps them.
    if (!initialised_) {
        // Set before the call, so the controls are not built twice if OnInitDialog leads back
        // here.
        initialised_ = true;
        HandleInitDialog();
    }
}

int CDialogBase::ShowModal(QWidget* parent, IconResource icon)
{
    // Finish reads this flag to choose between ending exec and just hiding, so it is set before
    // OnInitDialog can run and ask for a close.
    modal_ = true;
    Prepare(parent, icon);
    // The owner refuses to close while this dialog is open over it.
    CModalStateScope ownerBusy(parent);
    const int result = exec();
    open_ = false;
    return result;
}

bool CDialogBase::CreateModeless(QWidget* parent, IconResource icon)
{
    modal_ = false;
    Prepare(parent, icon);
    show();
    // A show that left the window invisible is rolled back, so that Close and WaitClosed treat the
    // dialog as closed.
    if (!isVisible()) {
        open_ = false;
        windowExists_ = false;
        return false;
    }
    return true;
}

void CDialogBase::Flash()
{
    ++flashCount_;
    // A duration of 0 keeps the alert going until the window becomes active.
    QApplication::alert(this, 0);
    emit CloseRefused();
}

int CDialogBase::QueryClose()
{
    if (busy_ > 0) {
        Flash();
        return 0;
    }
    return CanClose();
}

int CDialogBase::Close(int result)
{
    return CloseForced(result, false, false);
}

int CDialogBase::CloseEx(int result, bool closeOwnedFirst)
{
    return CloseForced(result, closeOwnedFirst, false);
}

// The checks run in a fixed order: no window counts as closed, a busy dialog refuses even with
// force, and only then are owned dialogs closed and QueryClose asked. With CanClose returning 0,
// force gives 1 and no force gives 0; with busy_ at 1 both give 0.
int CDialogBase::CloseForced(int result, bool closeOwnedFirst, bool force)
{
    if (!windowExists_)
        return 1;
    if (busy_ > 0) {
        Flash();
        return 0;
    }
    // Happens before QueryClose, so the owned dialogs may already be gone when this one refuses.
    if (closeOwnedFirst)
        CloseOwnedDialogs();
    // QueryClose comes first in the test so that it runs with force as well; only its answer is
    // overridden.
    if (!QueryClose() && !force)
        return 0;
    return Finish(result);
}

int CDialogBase::Finish(int result)
{
    // Drops are switched off while windowExists_ still holds, because SetAcceptFiles(false) does
    // nothing without a window.
    if (acceptFilesOn_)
        SetAcceptFiles(false);
    windowExists_ = false;
    if (modal_) {
        // Ends the event loop of exec, which returns result to ShowModal; open_ is cleared there.
        QDialog::done(result);
    } else {
        setResult(result);
        hide();
        open_ = false;
    }
    return 1;
}

int CDialogBase::PostClose(bool closeOwnedFirst, bool wait, int timeoutMs)
{
    // The flash is queued because the caller may be on another thread and Flash touches the
    // window.
    if (busy_ > 0) {
        QMetaObject::invokeMethod(
            this, [this] { Flash(); }, Qt::QueuedConnection);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        QMetaObject::invokeMethod(
            this,
            [this, closeOwnedFirst] {
                if (closeOwnedFirst)
                    CloseOwnedDialogs();
                // Takes the same way as the title bar's close button, through closeEvent, so
                // OnCloseRequest and the close protocol still decide.
                close();
            },
            Qt::QueuedConnection);
    }
    // Without wait, 1 means that the request was queued, not that the dialog has closed.
    return wait ? WaitClosed(timeoutMs) : 1;
}

// Polls open_ every 100 ms, so the limit is rounded up to whole steps. With 250 the checks see
// 250, 150, 50 and -50 left, which gives 0 after about 300 ms; with 0 there is a single check and
// no wait.
int CDialogBase::WaitClosed(int timeoutMs)
{
    constexpr int kPollMs = 100;
    const bool ownThread = QThread::currentThread() == thread();
    for (int left = timeoutMs;; left -= kPollMs) {
        if (!open_)
            return 1;
        if (timeoutMs != kInfinite && left <= 0)
            return 0;
        // Sleeping on the dialog's own thread would hold up the very event that closes it, so a
        // short event loop runs instead.
        if (ownThread) {
            // The close itself arrives through this thread's event queue.
            QEventLoop loop;
            QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }
}

// Only the dialogs this one owns, directly or through other dialogs: closing every dialog of
// the thread would reach the main window too, which owns this one.
void CDialogBase::CloseOwnedDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == this || !widget->isVisible() || !qobject_cast<QDialog*>(widget))
            continue;
        // Follows the parents upwards until this dialog is met, which also finds a dialog owned by
        // a dialog of this one.
        for (QWidget* owner = widget->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner == this) {
                // Only a request: an owned CDialogBase goes through its own close protocol and may
                // stay open.
                widget->close();
                break;
            }
        }
    }
}

void CDialogBase::OnCommand(int id)
{
    if (id == kCommandCancel)
        Close(kCommandCancel);
}

int CDialogBase::MessageBox(const std::string& text, uint32_t kind)
{
    return MessageBox(text, nullptr, kind);
}

int CDialogBase::MessageBox(const std::string& text, const char* title, uint32_t kind)
{
    return CPrompt::Current().MessageBox(static_cast<QWidget*>(this), text, title, kind);
}

int CDialogBase::ShowError(const std::string& text)
{
    return MessageBox(text, MessageError);
}

void CDialogBase::BindCommand(QAbstractButton* button, int id)
{
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
}

// Gives the control the name that Control searches for, so identifier 1028 becomes "control1028".
// The explicit show is needed for controls added while the dialog is already visible, which Qt
// would leave hidden.
template <class Widget>
Widget* CDialogBase::Place(Widget* widget, int x, int y, int width, int height, int id)
{
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    widget->setGeometry(x, y, width, height);
    widget->show();
    return widget;
}

QPushButton* CDialogBase::CreateButton(int x, int y, int width, int height, int id, const QString& text)
{
    auto* button = Place(new QPushButton(text, this), x, y, width, height, id);
    // Push buttons in a QDialog are auto-default, so Enter could otherwise click whichever one has
    // the focus or comes first.
    button->setAutoDefault(false);
    BindCommand(button, id);
    return button;
}

QHBoxLayout* CDialogBase::CreateOkCancelRow(const QString& okText, bool okIcon)
{
    QPushButton* ok = CreateButton(0, 0, 90, 26, kCommandOk, okText);
    QPushButton* cancel = CreateButton(0, 0, 90, 26, kCommandCancel, QStringLiteral(" Cancel"));
    ok->setDefault(true);
    if (okIcon)
        SetButtonIcon(ok, IconResource::ButtonOk);
    SetButtonIcon(cancel, IconResource::ButtonCancel);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QToolButton* CDialogBase::CreateIconButton(int x, int y, int width, int height, int id, IconResource icon,
                                           int iconWidth, int iconHeight)
{
    QToolButton* button = CreateIconButton(x, y, width, height, id, LoadProgramIcon(icon));
    button->setAutoRaise(true); // flat, as the resource form of the button is
    button->setIconSize(QSize(iconWidth, iconHeight));
    return button;
}

QToolButton* CDialogBase::CreateIconButton(int x, int y, int width, int height, int id, const QIcon& icon)
{
    auto* button = Place(new QToolButton(this), x, y, width, height, id);
    button->setIcon(icon);
    BindCommand(button, id);
    return button;
}

QToolButton* CDialogBase::CreateSplitButton(int x, int y, int width, int height, int id, const QString& text)
{
    auto* button = Place(new QToolButton(this), x, y, width, height, id);
    button->setText(text);
    // The arrow part opens the button's menu, while a click on the main part still reaches
    // OnCommand(id).
    button->setPopupMode(QToolButton::MenuButtonPopup);
    BindCommand(button, id);
    return button;
}

QLabel* CDialogBase::CreateLabel(int x, int y, int width, int height, int id, const QString& text)
{
    return Place(new QLabel(text, this), x, y, width, height, id);
}

QLabel* CDialogBase::CreateCenteredLabel(int x, int y, int width, int height, int id, const QString& text)
{
    QLabel* label = CreateLabel(x, y, width, height, id, text);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QLineEdit* CDialogBase::CreateEdit(int x, int y, int width, int height, int id, const QString& text)
{
    return Place(new QLineEdit(text, this), x, y, width, height, id);
}

QPlainTextEdit* CDialogBase::CreateMultilineEdit(int x, int y, int width, int height, int id, const QString& text)
{
    return Place(new QPlainTextEdit(text, this), x, y, width, height, id);
}

QWidget* CDialogBase::Control(int id) const
{
    return findChild<QWidget*>(QStringLiteral("control%1").arg(id));
}

// Without a window, a request to accept is kept for Prepare and reported as done, while a request
// to stop returns false.
bool CDialogBase::SetAcceptFiles(bool accept)
{
    if (!windowExists_) {
        if (!accept)
            return false;
        acceptFilesPending_ = true;
        return true;
    }
    setAcceptDrops(accept);
    // The drag and drop handlers test this flag in addition to Qt's own setting.
    acceptFilesOn_ = accept;
    return true;
}

void CDialogBase::SetIcons(IconResource icon)
{
    setWindowIcon(LoadProgramIcon(icon));
}

void CDialogBase::CenterOn(const QWidget* other)
{
    QRect target;
    if (other)
        target = other->frameGeometry();
    else if (const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen())
        target = screen->geometry();
    // The frame rectangle includes the title bar, and move places the frame too. A target at left
    // 100 and 801 wide puts a frame 501 wide at 250; one 300 wide puts a frame 401 wide at 100 -
    // 50 = 50.
    const QRect own = frameGeometry();
    // Integer division truncates toward zero, as the centring always has, also when the dialog
    // is the larger of the two.
    move(target.left() + (target.width() - own.width()) / 2, target.top() + (target.height() - own.height()) / 2);
}

QIcon CDialogBase::SetButtonIcon(int controlId, IconResource icon)
{
    // An identifier without a control, or one whose control is not a button, gives null here and
    // an empty icon as the result.
    return SetButtonIcon(qobject_cast<QAbstractButton*>(Control(controlId)), icon);
}

QIcon CDialogBase::SetButtonIcon(QAbstractButton* button, IconResource icon)
{
    const QIcon loaded = LoadProgramIcon(icon);
    if (!button || loaded.isNull())
        return {};
    button->setIcon(loaded);
    button->setIconSize(QSize(16, 16));
    return loaded;
}

void CDialogBase::closeEvent(QCloseEvent* event)
{
    // The protocol decides; a dialog that may close is ended by Close, not by Qt.
    event->ignore();
    if (!OnCloseRequest())
        CloseDefault();
}

// The base class is not called, so Escape ends the dialog only if OnCommand closes it; an override
// can keep it open.
void CDialogBase::reject()
{
    OnCommand(kCommandCancel);
}

// Enter is just a command as well: the OnCommand of this class ignores kCommandOk, so a derived
// dialog must close itself.
void CDialogBase::accept()
{
    OnCommand(kCommandOk);
}

void CDialogBase::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptFilesOn_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again as the pointer moves, so the test matches the one in dragEnterEvent.
void CDialogBase::dragMoveEvent(QDragMoveEvent* event)
{
    if (acceptFilesOn_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDialogBase::dropEvent(QDropEvent* event)
{
    if (!acceptFilesOn_) {
        event->ignore();
        return;
    }
    std::vector<std::string> paths = DroppedPaths(*event->mimeData());
    event->acceptProposedAction();
    // A drag of web addresses alone passes the hasUrls test but yields no local path, and then no
    // handler is called.
    if (!paths.empty())
        OnDropFilesAt(paths, event->position().toPoint());
}

void CDialogBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    OnSize(size());
}

bool CDialogBase::event(QEvent* event)
{
    // Handled on the dialog's own thread, whichever thread posted it; each opening event needs a
    // closing one, or the dialog stays busy.
    if (event->type() == CModalStateEvent::kType) {
        if (static_cast<CModalStateEvent*>(event)->Opening())
            IncrementBusy();
        else
            DecrementBusy();
        return true;
    }
    return QDialog::event(event);
}
