/*
 * Lets a test drive the program from outside through its environment and standard streams. Attend
 * turns message boxes and opened documents into lines on standard error. Watch makes the window's
 * StartupFinished start a 10 ms timer, whose ticks wait until the window has no work left, then
 * run the optional command, export the rows and close the window.
 */
#include "app/ui/StartupTestHook.h"

#include "app/ui/MainDialog.h"
#include "results/ExportSink.h"
#include "results/ListExport.h"
#include "support/ui/QtPrompt.h"

#include <cstdio>
#include <cstdlib>

std::optional<std::string> CStartupTestHook::RowsFile()
{
    const char* file = std::getenv(kRowsFileVariable);
    if (!file || !file[0])
        return std::nullopt;
    return std::string(file);
}

void CStartupTestHook::PauseCollection()
{
    std::fputs("collecting\n", stdout);
    // Output to a pipe is buffered: without the flush the test might not see the word while this
    // process waits for its answer.
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) { }
}

CStartupTestHook::CStartupTestHook(std::string rowsFile) : rowsFile_(std::move(rowsFile))
{
    idle_.setInterval(10);
    connect(&idle_, &QTimer::timeout, this, &CStartupTestHook::WriteRowsWhenIdle);
}

void CStartupTestHook::Attend(CQtPrompt& prompt)
{
    prompt.SetUnattended(true);
    prompt.SetMessageObserver([](const CQtPrompt::Message& message) {
        std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
        std::fflush(stderr);
    });
    prompt.SetOpenHandler([](const std::string& target) {
        std::fprintf(stderr, "Open: %s\n", target.c_str());
        std::fflush(stderr);
        return true;
    });
}

void CStartupTestHook::Watch(CMainDialog& window)
{
    window_ = &window;
    connect(&window, &CMainDialog::StartupFinished, &idle_, qOverload<>(&QTimer::start));
}

// The start-up job's end is announced before the job has left the window's busy count.
void CStartupTestHook::WriteRowsWhenIdle()
{
    if (!window_ || window_->IsRunning() || window_->Busy() > 0)
        return;
    // Stopped before the work below, so that an event loop run by it cannot bring a second tick in
    // here.
    idle_.stop();
    const char* command = std::getenv(kCommandVariable);
    if (command && std::string(command) == "help")
        window_->OnHelpCommand(CMainDialog::HelpCommand::Help);
    else if (command && command[0])
        std::fprintf(stderr, "vemorin: no test command %s\n", command);
    CFileExportSink sink;
    const int error = sink.Create(rowsFile_, ExportFormat::Csv);
    const bool written = error == 0 && CListExport(window_->Results()).Export(sink, ExportFormat::Csv, false);
    // Close stands first in the condition so that it also runs after a failed export, and its own
    // error counts as a failure too.
    if (sink.Close() != 0 || !written)
        std::fprintf(stderr, "vemorin: the rows could not be written to %s\n", rowsFile_.c_str());
    window_->Close(0);
}
