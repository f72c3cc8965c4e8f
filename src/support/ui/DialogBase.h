#pragma once
// Every window of the program that the user sees, the main window included, is a CDialogBase:
// one close protocol, a busy count that makes a dialog refuse to close while a modal window is
// open over it, the eight message-box kinds, and helpers for controls, button icons, centring
// and dropped files. It is a QDialog; a derived dialog builds its controls in OnInitDialog and
// overrides a handful of operations instead of handling Qt's events itself.
//
// Life of a dialog: constructed (no window) -> ShowModal or CreateModeless (open, OnInitDialog
// once) -> closed through the protocol (Close) -> destroyed by its owner. The dialogs of the
// program are local objects, shown with ShowModal and destroyed when it returns.

#include <QDialog>
#include <QEvent>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum class IconResource : int;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// Commands every dialog knows: Enter on a default button and Escape.
inline constexpr int kCommandOk = 1;
inline constexpr int kCommandCancel = 2;

class CDialogBase : public QDialog {
    Q_OBJECT
public:
    // Announces that a modal window opens over the receiving dialog (opening) or has closed
    // again. It may be posted from any thread; the receiver changes its busy count.
    class CModalStateEvent : public QEvent {
    public:
        static const QEvent::Type kType;
        explicit CModalStateEvent(bool opening) : QEvent(kType), opening_(opening) { }
        bool Opening() const { return opening_; }

    private:
        bool opening_;
    };

    // Counts a modal window (a message box, a file dialog) over `owner` for as long as the
    // scope lives: every dialog of the owner's window chain refuses to close meanwhile.
    class CModalStateScope {
    public:
        explicit CModalStateScope(QWidget* owner);
        ~CModalStateScope();
        CModalStateScope(const CModalStateScope&) = delete;
        CModalStateScope& operator=(const CModalStateScope&) = delete;

    private:
        std::vector<CDialogBase*> dialogs_;
    };

    static constexpr int kInfinite = -1;

    CDialogBase();
    ~CDialogBase() override;

    // Shows the dialog modally over parent (may be null) and returns the value given to Close.
    int ShowModal(QWidget* parent, IconResource icon);
    // Shows the dialog without blocking; false when it could not be shown.
    bool CreateModeless(QWidget* parent, IconResource icon);

    // The close protocol: 1 when the dialog closed (or had no window any more), 0 when it
    // refused because a modal window is open over it or QueryClose said no.
    int Close(int result);
    int CloseDefault() { return Close(0); }
    int CloseEx(int result, bool closeOwnedFirst);
    // With force, a refusal of QueryClose is overridden (the busy count is not).
    int CloseForced(int result, bool closeOwnedFirst, bool force);
    // Asks for a close through the event queue; callable from any thread.
    int PostClose(bool closeOwnedFirst, bool wait, int timeoutMs);
    // 1 once the dialog is no longer open, 0 when timeoutMs ran out first (kInfinite: no limit).
    int WaitClosed(int timeoutMs);

    // A box of one of the eight kinds (MessageKind of support/Prompt.h) over this dialog; a
    // null title takes the kind's default. Returns the button code (kIdYes, ...).
    int MessageBox(const std::string& text, uint32_t kind);
    int MessageBox(const std::string& text, const char* title, uint32_t kind);
    int ShowError(const std::string& text);

    int Busy() const { return busy_.load(); }
    void IncrementBusy() { busy_.fetch_add(1); }
    void DecrementBusy() { busy_.fetch_sub(1); }
    bool IsOpen() const { return open_.load(); }
    // The dialog was shown and not closed since.
    bool HasWindow() const { return windowExists_; }
    bool IsModal() const { return modal_; }
    // How often a refused close flashed the window.
    int FlashCount() const { return flashCount_; }

    // Child controls at a position and size, with a control identifier; buttons report their
    // clicks to OnCommand(id).
    QPushButton* CreateButton(int x, int y, int width, int height, int id, const QString& text);
    QToolButton* CreateIconButton(int x, int y, int width, int height, int id, IconResource icon, int iconWidth,
                                  int iconHeight);
    QToolButton* CreateIconButton(int x, int y, int width, int height, int id, const QIcon& icon);
    QToolButton* CreateSplitButton(int x, int y, int width, int height, int id, const QString& text);
    QLabel* CreateLabel(int x, int y, int width, int height, int id, const QString& text);
    QLabel* CreateCenteredLabel(int x, int y, int width, int height, int id, const QString& text);
    QLineEdit* CreateEdit(int x, int y, int width, int height, int id, const QString& text);
    QPlainTextEdit* CreateMultilineEdit(int x, int y, int width, int height, int id, const QString& text);
    // The row at the foot of a dialog: okText on the default button (kCommandOk) and Cancel
    // (kCommandCancel) at the right, each with its icon; without okIcon the OK button gets its
    // icon later (SetButtonIcon).
    QHBoxLayout* CreateOkCancelRow(const QString& okText, bool okIcon = true);
    // The control created with that identifier, or null.
    QWidget* Control(int id) const;

    // Before the dialog is shown only accepting can be asked for; it is applied at the show.
    bool SetAcceptFiles(bool accept);
    bool AcceptsFiles() const { return acceptFilesOn_; }
    void SetIcons(IconResource icon);
    // Centres the dialog over other (the screen when null), keeping its size.
    void CenterOn(const QWidget* other);
    // A 16 by 16 icon on the button; the icon, null when it did not load (the button is left
    // alone then).
    QIcon SetButtonIcon(int controlId, IconResource icon);
    QIcon SetButtonIcon(QAbstractButton* button, IconResource icon);

signals:
    void CloseRefused();

protected:
    virtual int HandleInitDialog() { return OnInitDialog(); }
    // Refuses while busy (flashing the window), else asks CanClose.
    virtual int QueryClose();
    // Closes the visible dialogs (message boxes included) that this one owns.
    virtual void CloseOwnedDialogs();
    virtual int OnInitDialog() { return 1; }
    virtual int CanClose() { return 1; }
    // The default ends the dialog with kCommandCancel on Escape or a Cancel button.
    virtual void OnCommand(int id);
    virtual void OnDropFiles(const std::vector<std::string>& /*paths*/) { }
    // The same with the drop point in the dialog's coordinates; the default ignores the point.
    virtual void OnDropFilesAt(const std::vector<std::string>& paths, const QPoint& /*position*/)
    {
        OnDropFiles(paths);
    }
    virtual void OnSize(const QSize& /*size*/) { }
    // The title-bar close button; true when it was handled, which skips the default close.
    virtual bool OnCloseRequest() { return false; }

    // Makes a click on button reach OnCommand(id).
    void BindCommand(QAbstractButton* button, int id);

    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void accept() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Prepare(QWidget* parent, IconResource icon);
    void Flash();
    int Finish(int result);
    template <class Widget>
    Widget* Place(Widget* widget, int x, int y, int width, int height, int id);

    bool windowExists_ = false;
    bool initialised_ = false;
    std::atomic<bool> open_{false};
    bool acceptFilesPending_ = false;
    bool acceptFilesOn_ = false;
    bool modal_ = true;
    std::atomic<int> busy_{0};
    // Serialises a posted close with the object's destruction.
    std::mutex lock_;
    int flashCount_ = 0;
};
