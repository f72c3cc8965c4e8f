#pragma once
// What vemorin-cli says on standard error while it runs: the engine's messages and every other
// notice, one escaped line each, and, when asked for, a progress line that each of them clears
// first.

#include "engine/AnalysisHostEvents.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

class CConsoleEvents : public CAnalysisHostEvents {
public:
    // rows: how many rows are out so far, for the progress line.
    CConsoleEvents(bool progress, std::function<size_t()> rows) : progress_(progress), rows_(std::move(rows)) { }
    ~CConsoleEvents() override { ClearProgress(); }

    void OnBusy(CAnalysisHost&, bool) override { }
    void OnStatusText(CAnalysisHost& host, const std::string& text) override;
    void OnMessage(CAnalysisHost& host, uint32_t kind, const std::string& text) override;

    // "vemorin-cli: <text>" with control bytes escaped and line breaks made spaces.
    void Notice(const std::string& text);
    // "vemorin-cli: <path>: <text>", the path escaped so that it can be recovered.
    void PathNotice(const std::string& path, const std::string& text);
    // "vemorin-cli: <text>" for a text whose outside parts the caller has escaped.
    void NoticeEscaped(const std::string& safeText);
    void ClearProgress();

private:
    void ClearLocked();

    const bool progress_;
    const std::function<size_t()> rows_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};
