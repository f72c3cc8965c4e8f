#pragma once
// The desktop program's prompt: real message boxes and file dialogs. Any thread may ask; a
// question from a worker is handed to the interface thread and the worker waits for the answer.
// Every box and file dialog counts as a modal window over its owner (CDialogBase's busy count),
// so that the owner refuses to close while it is open.
//
// Tests script it: answers queued with the Queue* operations are taken in order instead of
// showing anything, and in unattended mode a question without a queued answer gets the box's
// negative answer (a cancelled file dialog) at once, so that no test ever waits for a user.

#include "support/Prompt.h"
#include "support/ui/Delivery.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

class CQtPrompt : public QObject, public CPrompt {
    Q_OBJECT
public:
    struct Message {
        uint32_t kind = 0;
        std::string title;
        std::string text;
        int answer = 0;
    };

    // Create it on the interface thread; its boxes are shown there.
    CQtPrompt();
    ~CQtPrompt() override;

    int MessageBox(PromptOwner owner, const std::string& text, const char* title, uint32_t kind) override;
    bool AskSaveFileName(PromptOwner owner, const SaveFileRequest& request, std::string& fileName) override;
    bool OpenDocument(PromptOwner owner, const std::string& target, const std::string& failureText) override;
    // The interface thread, which shows every box of this prompt.
    bool ShowsBoxesOnThisThread() const override;

    // The open-file dialog with multiple selection: false when cancelled.
    bool AskOpenFileNames(QWidget* owner, const QString& title, std::vector<std::string>& paths);
    // The open-file dialog for one existing file, starting at start, with name filters such as
    // "Magic Database (*.mgc)" (the first is selected): false when cancelled.
    bool AskOpenFileName(QWidget* owner, const QString& title, const std::string& start, const QStringList& filters,
                         std::string& path);
    // The program chooser: an existing file, starting at initialFile, with the filters
    // "Executable" (files with an execute bit; the one selected first) and "All". False when
    // cancelled. Scripted through QueueOpenFileNames: the first path of the answer is taken.
    bool AskProgramFile(QWidget* owner, const std::string& initialFile, std::string& path);
    // The folder chooser, starting at start: false when cancelled.
    bool AskDirectory(QWidget* owner, const QString& title, const std::string& start, std::string& path);

    // The box for kind (0 to 7; any other kind is an error box) with its title, icon and
    // buttons, not yet shown. "\r\n" in the text is a line break.
    static std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* owner, const std::string& text, const char* title,
                                                         uint32_t kind);
    // The installed prompt when it is a CQtPrompt, else null.
    static CQtPrompt* Installed();

    // Boxes asked with a null owner belong to this window (not owned; may be null).
    void SetDefaultOwner(QWidget* owner);

    // Scripting.
    void SetUnattended(bool unattended);
    void QueueAnswer(int answer);
    void QueueSaveFileName(std::optional<std::string> fileName);
    void QueueOpenFileNames(std::optional<std::vector<std::string>> paths);
    void QueueDirectory(std::optional<std::string> path);
    void QueueOpenFileName(std::optional<std::string> path);
    // Who opens documents instead of the desktop's default handler, answering at once; null
    // restores it.
    void SetOpenHandler(std::function<bool(const std::string&)> handler);
    // Called on the interface thread for every box while it is being answered (shown or
    // scripted), with the owner counted busy; tests look at the window state there.
    void SetMessageObserver(std::function<void(const Message&)> observer);
    std::vector<Message> Messages() const;
    void ClearMessages();

private:
    template <class Answer>
    std::optional<Answer> TakeScripted(std::deque<std::optional<Answer>>& queue, bool& scripted);
    int MessageBoxHere(QWidget* owner, const std::string& text, const char* title, uint32_t kind);
    bool AskSaveHere(QWidget* owner, const SaveFileRequest& request, std::string& fileName);
    QWidget* OwnerOf(PromptOwner owner) const;
    bool OpenHere(QWidget* owner, const std::string& target, const std::string& failureText);
    // The first path of the next scripted open-file answer; false for a cancelled one.
    bool TakeScriptedPath(std::string& path, bool& scripted);

    mutable std::mutex mutex_;
    QWidget* defaultOwner_ = nullptr;
    bool unattended_ = false;
    std::deque<int> answers_;
    std::deque<std::optional<std::string>> saveNames_;
    std::deque<std::optional<std::vector<std::string>>> openNames_;
    std::deque<std::optional<std::string>> directories_;
    std::deque<std::optional<std::string>> openName_;
    std::function<bool(const std::string&)> openHandler_;
    std::function<void(const Message&)> observer_;
    std::vector<Message> messages_;
    // Handlers end on threads of their own; what they report is shown from this prompt's.
    CDelivery delivery_{this};
};

// The program's "\r\n" line breaks as Qt shows them.
QString PromptText(const std::string& text);
