#pragma once
// A hook for the end-to-end tests of the program, which run it as a process of its own without
// a display. It is active only when the environment variable VEMORIN_TEST_ROWS_FILE names a
// file, and then:
// - every message box is answered at once with its negative answer (OK, No or Cancel) and
//   written to standard error as "<title>: <text>", so that no box waits for a user;
// - a process that collects the paths of a file-manager selection writes "collecting" to
//   standard output once its socket is up and waits for a line (or the end) of standard input
//   before it listens for quiet, so that a test can start the other processes first;
// - once the start-up request has been dealt with and the window is idle, the window runs the
//   command that VEMORIN_TEST_COMMAND names, if any ("help": the Help command, whose document
//   is written to standard error as "Open: <path>" instead of being handed to the desktop),
//   then writes its rows to that file as CSV through the list export and closes itself.

#include <QObject>
#include <QTimer>

#include <optional>
#include <string>

class CMainDialog;
class CQtPrompt;

class CStartupTestHook : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kRowsFileVariable = "VEMORIN_TEST_ROWS_FILE";
    static constexpr const char* kCommandVariable = "VEMORIN_TEST_COMMAND";

    // The file the environment names, or none when the hook is off.
    static std::optional<std::string> RowsFile();
    // The collecting process's pause; for CSingleInstance::SetCollectingHook.
    static void PauseCollection();

    explicit CStartupTestHook(std::string rowsFile);

    void Attend(CQtPrompt& prompt);
    // The window must outlive the hook's work: it closes itself through it.
    void Watch(CMainDialog& window);

private:
    void WriteRowsWhenIdle();

    std::string rowsFile_;
    CMainDialog* window_ = nullptr;
    QTimer idle_;
};
