/*
 * Asks the user questions through Qt message boxes and file dialogs, or answers them from queued
 * scripts. A question may come from another thread: OnThreadOf moves the work to the thread the
 * prompt object lives on and blocks the asker until the result is there. On that thread a question
 * first looks for a scripted answer, then marks the owner busy, and runs a real dialog when
 * nothing was scripted. Script queues, hooks, default owner and message log are shared between
 * threads under mutex_, which is released before a dialog, the observer or the open handler runs.
 */
#include "support/ui/QtPrompt.h"

#include "platform/DesktopOpen.h"
#include "support/ui/DialogBase.h"
#include "support/ui/ExecutableFileFilter.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

// Only the pair is replaced: "a\r\nb" becomes "a\nb", while a lone "\r" stays. The bytes are read
// as UTF-8.
QString PromptText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

namespace {

// Counterpart of the QFile::decodeName calls that feed start paths to the dialogs: both directions
// use Qt's file name encoding, so a path survives the round trip.
std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Ok shares the default branch with whatever is not Yes, No or Cancel, such as the NoButton that
// standardButton gives for an unknown button.
int ButtonCode(int button)
{
    switch (button) {
    case QMessageBox::Yes: return kIdYes;
    case QMessageBox::No: return kIdNo;
    case QMessageBox::Cancel: return kIdCancel;
    default: return kIdOk;
    }
}

// Runs what on the prompt's thread and waits for it there when asked from another thread.
template <class Function>
auto OnThreadOf(QObject* object, Function&& what)
{
    using Result = decltype(what());
    // A blocking queued call to the current thread would deadlock, as that thread would wait for
    // an event that it alone can process.
    if (QThread::currentThread() == object->thread())
        return what();
    Result result{};
    // Capturing by reference works because the asking thread stays in this call until the lambda
    // has run. The object's thread must be running an event loop, or the asker waits forever.
    QMetaObject::invokeMethod(
        object, [&] { result = what(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

CQtPrompt::CQtPrompt() = default;

CQtPrompt::~CQtPrompt()
{
    // A prompt that was already replaced leaves its successor installed. One that is still current
    // takes itself out, or CPrompt would go on using a destroyed object.
    if (&CPrompt::Current() == this)
        CPrompt::Install(nullptr);
}

CQtPrompt* CQtPrompt::Installed()
{
    return dynamic_cast<CQtPrompt*>(&CPrompt::Current());
}

std::unique_ptr<QMessageBox> CQtPrompt::CreateMessageBox(QWidget* owner, const std::string& text, const char* title,
                                                         uint32_t kind)
{
    // Repeated here because this function is public and can be called without passing through
    // MessageBoxHere.
    kind = NormalisedMessageKind(kind);
    // Critical with a single Ok is the starting point, so the cases state just what differs from
    // it: MessageErrorYesNo changes the buttons and keeps the icon, MessageWarning does the
    // reverse. A plain error falls through to default.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case MessageErrorYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MessageWarning: icon = QMessageBox::Warning; break;
    case MessageWarningYesNo:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageInformation: icon = QMessageBox::Information; break;
    case MessageInformationYesNo:
        icon = QMessageBox::Information;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageQuestionYesNo:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageQuestionYesNoCancel:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    default: break;
    }
    const QString shownTitle = QString::fromUtf8(title ? title : DefaultMessageTitle(kind));
    auto box = std::make_unique<QMessageBox>(icon, shownTitle, PromptText(text), buttons, owner);
    // Left to guess, Qt could take a text that looks like HTML, such as a file name with tags in
    // it, for markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

// Null stands for the default owner. Any other handle is cast unchecked, so it must have been made
// from a QWidget pointer.
QWidget* CQtPrompt::OwnerOf(PromptOwner owner) const
{
    if (owner)
        return static_cast<QWidget*>(owner);
    std::lock_guard<std::mutex> lock(mutex_);
    return defaultOwner_;
}

// The same test by which OnThreadOf decides to call directly instead of handing over.
bool CQtPrompt::ShowsBoxesOnThisThread() const
{
    return QThread::currentThread() == thread();
}

int CQtPrompt::MessageBox(PromptOwner owner, const std::string& text, const char* title, uint32_t kind)
{
    // The default owner is looked up when the question is asked, not again on the prompt's thread.
    QWidget* window = OwnerOf(owner);
    // The title may live on the asking thread's stack; it is copied before the hand-over.
    const std::optional<std::string> ownTitle = title ? std::optional<std::string>(title) : std::nullopt;
    return OnThreadOf(this, [&] { return MessageBoxHere(window, text, ownTitle ? ownTitle->c_str() : nullptr, kind); });
}

// The answer is settled in order: a queued answer wins, else unattended mode keeps the negative
// answer already placed in message, else the box is shown and its button decides. The message
// joins the log last, so an observer that calls Messages() does not find the current one yet.
int CQtPrompt::MessageBoxHere(QWidget* owner, const std::string& text, const char* title, uint32_t kind)
{
    kind = NormalisedMessageKind(kind);
    Message message{kind, title ? title : DefaultMessageTitle(kind), text, NegativeAnswer(kind)};
    bool scripted = false;
    std::function<void(const Message&)> observer;
    {
        // Answer and observer are picked up in one locked block that ends before the observer is
        // called. The mutex is not recursive, so an observer that queues an answer or reads the
        // log would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!answers_.empty()) {
            message.answer = answers_.front();
            answers_.pop_front();
            scripted = true;
        } else if (unattended_) {
            scripted = true;
        }
        observer = observer_;
    }
    // Held until the function returns, so a scripted box makes the owner busy just as a shown one
    // does.
    CDialogBase::CModalStateScope busy(owner);
    // For a box that is still to be shown, the answer the observer sees here is the negative one,
    // not the user's.
    if (observer)
        observer(message);
    if (!scripted) {
        std::unique_ptr<QMessageBox> box = CreateMessageBox(owner, text, title, kind);
        // exec runs a nested event loop in which questions from other threads can arrive and be
        // answered, so mutex_ must not be held here.
        box->exec();
        message.answer = ButtonCode(box->standardButton(box->clickedButton()));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
    return message.answer;
}

// The two results together tell three cases apart. With scripted false the caller shows its
// dialog; with scripted true a value is the choice made, and nullopt means cancelled, either
// because nullopt was queued or because unattended mode met an empty queue.
template <class Answer>
std::optional<Answer> CQtPrompt::TakeScripted(std::deque<std::optional<Answer>>& queue, bool& scripted)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Worked out before the pop below; afterwards the last queued answer would look like no answer
    // at all.
    scripted = !queue.empty() || unattended_;
    if (queue.empty())
        return std::nullopt;
    std::optional<Answer> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

// Takes from the same queue as AskOpenFileNames. A queued {"a", "b"} yields "a" and drops "b" with
// it, while a queued nullopt or empty list counts as cancelled. The entry is used up either way,
// and path changes only when true is returned.
bool CQtPrompt::TakeScriptedPath(std::string& path, bool& scripted)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scripted = !openNames_.empty() || unattended_;
    if (openNames_.empty())
        return false;
    const bool chosen = openNames_.front() && !openNames_.front()->empty();
    if (chosen)
        path = openNames_.front()->front();
    openNames_.pop_front();
    return chosen;
}

bool CQtPrompt::AskSaveFileName(PromptOwner owner, const SaveFileRequest& request, std::string& fileName)
{
    QWidget* window = OwnerOf(owner);
    return OnThreadOf(this, [&] { return AskSaveHere(window, request, fileName); });
}

// fileName is written only when a name was chosen, so a cancelled question leaves the caller's
// value alone.
bool CQtPrompt::AskSaveHere(QWidget* owner, const SaveFileRequest& request, std::string& fileName)
{
    bool scripted = false;
    std::optional<std::string> answer = TakeScripted(saveNames_, scripted);
    CDialogBase::CModalStateScope busy(owner);
    if (scripted) {
        if (answer)
            fileName = *answer;
        return answer.has_value();
    }
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    // A filter named "Text" with pattern "*.txt" becomes "Text (*.txt)", the form Qt parses. Both
    // values go into one arg call, so a "%2" inside a name is not substituted again.
    for (const FileFilter& filter : request.filters)
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name),
                                                 QString::fromStdString(filter.pattern));
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.front());
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    // Qt's option is the opposite of the request's flag: confirmOverwrite true must switch it off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.proposedName.empty())
        dialog.selectFile(QFile::decodeName(request.proposedName.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = LocalPath(dialog.selectedFiles().front());
    return true;
}

bool CQtPrompt::OpenDocument(PromptOwner owner, const std::string& target, const std::string& failureText)
{
    QWidget* window = OwnerOf(owner);
    return OnThreadOf(this, [&] { return OpenHere(window, target, failureText); });
}

bool CQtPrompt::OpenHere(QWidget* owner, const std::string& target, const std::string& failureText)
{
    std::function<bool(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the handler runs without the lock and may call back into this prompt.
        handler = openHandler_;
    }
    // A substitute handler gives its final result at once, so the failure box has been answered
    // before this returns. An empty failureText means failing without a box.
    if (handler) {
        const bool opened = handler(target);
        if (!opened && !failureText.empty())
            MessageBoxHere(owner, failureText, "Error", MessageError);
        return opened;
    }
    // The owner may be gone by the time the handler gives up; the box then takes the default.
    QPointer<QWidget> window(owner);
    // The callback can run after this call has ended, so it keeps its own copy of failureText, and
    // the QPointer turns null if the window is destroyed meanwhile.
    return platform::OpenWithDefaultHandler(target, delivery_.Wrap([this, window, failureText](bool opened) {
        if (!opened && !failureText.empty())
            MessageBoxHere(window ? window.data() : OwnerOf(nullptr), failureText, "Error", MessageError);
    }));
}

bool CQtPrompt::AskOpenFileNames(QWidget* owner, const QString& title, std::vector<std::string>& paths)
{
    return OnThreadOf(this, [&] {
        bool scripted = false;
        std::optional<std::vector<std::string>> answer = TakeScripted(openNames_, scripted);
        CDialogBase::CModalStateScope busy(owner);
        if (scripted) {
            if (answer)
                paths = *answer;
            return answer.has_value();
        }
        const QStringList chosen = QFileDialog::getOpenFileNames(owner, title, QString(), QStringLiteral("All (*)"));
        if (chosen.isEmpty())
            return false;
        // Cleared only after a choice was made, so cancelling keeps the list the caller passed in.
        paths.clear();
        for (const QString& path : chosen)
            paths.push_back(LocalPath(path));
        return true;
    });
}

// Scripted from openName_, a queue of its own: answers given to QueueOpenFileNames are not seen
// here.
bool CQtPrompt::AskOpenFileName(QWidget* owner, const QString& title, const std::string& start,
                                const QStringList& filters, std::string& path)
{
    return OnThreadOf(this, [&] {
        bool scripted = false;
        std::optional<std::string> answer = TakeScripted(openName_, scripted);
        CDialogBase::CModalStateScope busy(owner);
        if (scripted) {
            if (answer)
                path = *answer;
            return answer.has_value();
        }
        QFileDialog dialog(owner, title, QFile::decodeName(start.c_str()));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Asks the dialog not to offer changes to the file system, such as renaming or deleting,
        // while picking a file.
        dialog.setOption(QFileDialog::ReadOnly, true);
        dialog.setNameFilters(filters);
        if (!filters.isEmpty())
            dialog.selectNameFilter(filters.front());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = LocalPath(dialog.selectedFiles().front());
        return true;
    });
}

bool CQtPrompt::AskProgramFile(QWidget* owner, const std::string& initialFile, std::string& path)
{
    return OnThreadOf(this, [&] {
        bool scripted = false;
        std::string scriptedPath;
        const bool taken = TakeScriptedPath(scriptedPath, scripted);
        CDialogBase::CModalStateScope busy(owner);
        if (scripted) {
            if (taken)
                path = scriptedPath;
            return taken;
        }
        QFileDialog dialog(owner, QStringLiteral("Open"));
        // The execute-bit filter needs Qt's own dialog: a desktop's native one takes no model.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QString executable = QStringLiteral("Executable (*)");
        // Both filters have the pattern "*", so Qt's own name filtering hides nothing; the
        // difference between them is made by the proxy model below.
        dialog.setNameFilters({executable, QStringLiteral("All (*)")});
        dialog.selectNameFilter(executable);
        // The dialog is the parent and deletes the filter with itself.
        auto* filter = new CExecutableFileFilter(&dialog);
        dialog.setProxyModel(filter);
        // This signal reports the user's later choices, so the state the filter starts in has to
        // match the entry preselected above.
        connect(&dialog, &QFileDialog::filterSelected, filter,
                [filter, executable](const QString& chosen) { filter->SetExecutablesOnly(chosen == executable); });
        if (!initialFile.empty()) {
            const QString initial = QFile::decodeName(initialFile.c_str());
            const QFileInfo info(initial);
            // "/usr/bin/vim" opens "/usr/bin" with "vim" selected, while the folder "/usr/bin"
            // opens as it is with nothing selected. A file that does not exist is treated like the
            // first case.
            dialog.setDirectory(info.isDir() ? initial : info.absolutePath());
            if (!info.isDir())
                dialog.selectFile(info.fileName());
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = LocalPath(dialog.selectedFiles().front());
        return true;
    });
}

bool CQtPrompt::AskDirectory(QWidget* owner, const QString& title, const std::string& start, std::string& path)
{
    return OnThreadOf(this, [&] {
        bool scripted = false;
        std::optional<std::string> answer = TakeScripted(directories_, scripted);
        CDialogBase::CModalStateScope busy(owner);
        if (scripted) {
            if (answer)
                path = *answer;
            return answer.has_value();
        }
        const QString chosen = QFileDialog::getExistingDirectory(owner, title, QFile::decodeName(start.c_str()));
        // An empty string is how Qt reports a cancelled folder dialog.
        if (chosen.isEmpty())
            return false;
        path = LocalPath(chosen);
        return true;
    });
}

void CQtPrompt::QueueOpenFileName(std::optional<std::string> path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    openName_.push_back(std::move(path));
}

// The pointer is kept as it is, so whoever sets it must replace or clear it before that window is
// destroyed.
void CQtPrompt::SetDefaultOwner(QWidget* owner)
{
    std::lock_guard<std::mutex> lock(mutex_);
    defaultOwner_ = owner;
}

// Queued answers still come first; the mode matters once the queue for a question is empty.
void CQtPrompt::SetUnattended(bool unattended)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unattended_ = unattended;
}

// The code is returned to the asker unchecked, even when the box has no such button.
void CQtPrompt::QueueAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

void CQtPrompt::QueueSaveFileName(std::optional<std::string> fileName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    saveNames_.push_back(std::move(fileName));
}

// One entry serves one question, from AskOpenFileNames or AskProgramFile, whichever asks first.
void CQtPrompt::QueueOpenFileNames(std::optional<std::vector<std::string>> paths)
{
    std::lock_guard<std::mutex> lock(mutex_);
    openNames_.push_back(std::move(paths));
}

void CQtPrompt::QueueDirectory(std::optional<std::string> path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    directories_.push_back(std::move(path));
}

void CQtPrompt::SetOpenHandler(std::function<bool(const std::string&)> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    openHandler_ = std::move(handler);
}

void CQtPrompt::SetMessageObserver(std::function<void(const Message&)> observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

// Returns a copy, so the caller can walk through it while other threads go on asking.
std::vector<CQtPrompt::Message> CQtPrompt::Messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

// Empties the log alone; queued answers and the unattended mode stay.
void CQtPrompt::ClearMessages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}
