#pragma once
// The message boxes, the save-file question and document opening that core code needs. Core code
// asks CPrompt::Current(); the desktop program installs an implementation with real dialogs.
// Until then a headless prompt answers at once, so that nothing ever waits for a user who is not
// there. Texts keep the program's "\r\n" line breaks; an implementation shows them as breaks.
// Prompts may be asked from any thread; an implementation that needs its own thread for dialogs
// hands the question over and waits for the answer.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum MessageKind : uint32_t {
    MessageError = 0,
    MessageErrorYesNo = 1,
    MessageWarning = 2,
    MessageWarningYesNo = 3,
    MessageInformation = 4,
    MessageInformationYesNo = 5,
    MessageQuestionYesNo = 6,
    MessageQuestionYesNoCancel = 7,
};

// Button codes the boxes return; callers test for kIdYes.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Any kind outside 0..7 is shown as MessageError.
uint32_t NormalisedMessageKind(uint32_t kind);
// "Error", "Warning", "Information" or "Question".
const char* DefaultMessageTitle(uint32_t kind);
// The answer of a box that is closed without a choice: OK, No, or Cancel when it has one.
int NegativeAnswer(uint32_t kind);

struct FileFilter {
    std::string name; // "CrashDump (.dmp)"
    std::string pattern; // "*.dmp"
};

struct SaveFileRequest {
    std::string proposedName;
    std::vector<FileFilter> filters; // the first one is selected
    std::string defaultExtension; // appended when the user types a name without one
    bool confirmOverwrite = true;
};

// The window a box belongs to, or null for none; only the desktop implementation looks at it.
using PromptOwner = void*;

class CPrompt {
public:
    CPrompt() = default;
    CPrompt(const CPrompt&) = delete;
    CPrompt& operator=(const CPrompt&) = delete;
    virtual ~CPrompt() = default;

    // Shows text; a null title takes the kind's default title. Returns the button code.
    virtual int MessageBox(PromptOwner owner, const std::string& text, const char* title, uint32_t kind) = 0;
    // False when the user cancelled; otherwise fileName holds the chosen path.
    virtual bool AskSaveFileName(PromptOwner owner, const SaveFileRequest& request, std::string& fileName) = 0;
    // Opens a document or an address with the user's default handler, without waiting for the
    // handler, which may run for as long as the program it starts. When that fails, at once or
    // once the handler says so, the error box failureText (none when empty) is shown over owner.
    // False when the failure was known at once.
    virtual bool OpenDocument(PromptOwner owner, const std::string& target, const std::string& failureText) = 0;
    // True on the thread that shows this prompt's boxes, where waiting for the answer to a box
    // asked from another thread would hold that answer up. None does here.
    virtual bool ShowsBoxesOnThisThread() const { return false; }

    // The prompt in use: the installed one, else the process's headless prompt.
    static CPrompt& Current();
    // Installs prompt (null: back to the headless one) and returns the one it replaces. The caller
    // keeps the prompt alive while it is installed.
    static CPrompt* Install(CPrompt* prompt);
};

// Answers without a display: a queued answer when there is one (tests queue them), else the
// configured default. Every box is written to stderr and remembered.
class CHeadlessPrompt : public CPrompt {
public:
    struct Message {
        uint32_t kind;
        std::string title;
        std::string text;
        int answer;
    };

    int MessageBox(PromptOwner owner, const std::string& text, const char* title, uint32_t kind) override;
    bool AskSaveFileName(PromptOwner owner, const SaveFileRequest& request, std::string& fileName) override;
    bool OpenDocument(PromptOwner owner, const std::string& target, const std::string& failureText) override;

    // The answer for boxes with nothing queued; none: the box's negative answer.
    void SetDefaultAnswer(std::optional<int> answer);
    void QueueAnswer(int answer);
    // A queued save answer: a file name, or none for a cancelled box. With nothing queued the
    // question is cancelled, or answered with the proposed name when SetAcceptProposedNames.
    void QueueSaveFileName(std::optional<std::string> fileName);
    void SetAcceptProposedNames(bool accept);
    // Who opens documents, answering at once; without a handler nothing is opened and
    // OpenDocument fails.
    void SetOpenHandler(std::function<bool(const std::string&)> handler);
    void SetEcho(bool echo);

    std::vector<Message> Messages() const;
    std::vector<SaveFileRequest> SaveRequests() const;
    std::vector<std::string> OpenedDocuments() const;

private:
    mutable std::mutex mutex_;
    std::optional<int> defaultAnswer_;
    std::deque<int> answers_;
    std::deque<std::optional<std::string>> saveNames_;
    bool acceptProposedNames_ = false;
    bool echo_ = true;
    std::function<bool(const std::string&)> openHandler_;
    std::vector<Message> messages_;
    std::vector<SaveFileRequest> saveRequests_;
    std::vector<std::string> opened_;
};
