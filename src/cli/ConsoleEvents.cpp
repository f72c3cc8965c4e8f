/*
 * Writes notices and a throttled progress line to standard error; one mutex keeps them from
 * mixing, and a notice first erases a progress line still shown.
 */
#include "cli/ConsoleEvents.h"

#include "support/TerminalText.h"
#include "support/Text.h"

#include <cstdio>

void CConsoleEvents::OnStatusText(CAnalysisHost&, const std::string& text)
{
    if (!progress_)
        return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(lock_);
    // A text that comes within 100 ms of the last one shown is dropped, not queued.
    if (now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    // A file name may hold escape sequences; the terminal must see them as text.
    const std::string shown = std::string(text::CutToCharacters(TerminalSafe(text), 70));
    // No newline, so the next write can erase the line in place. rows_ runs with lock_ held and
    // must not call this object's notices: the mutex is not recursive.
    std::fprintf(stderr, "\r\033[K%zu rows  %s", rows_ ? rows_() : size_t{0}, shown.c_str());
    shown_ = true;
}

void CConsoleEvents::OnMessage(CAnalysisHost&, uint32_t, const std::string& text)
{
    Notice(text);
}

void CConsoleEvents::Notice(const std::string& text)
{
    NoticeEscaped(MessageLine(text));
}

void CConsoleEvents::PathNotice(const std::string& path, const std::string& text)
{
    NoticeEscaped(TerminalSafe(path) + ": " + MessageLine(text));
}

void CConsoleEvents::NoticeEscaped(const std::string& safeText)
{
    std::lock_guard<std::mutex> lock(lock_);
    ClearLocked();
    std::fprintf(stderr, "vemorin-cli: %s\n", safeText.c_str());
}

void CConsoleEvents::ClearProgress()
{
    std::lock_guard<std::mutex> lock(lock_);
    ClearLocked();
}

// The caller holds lock_. With no progress line shown nothing is written, so redirected notices
// stay free of escape codes.
void CConsoleEvents::ClearLocked()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
    shown_ = false;
}
