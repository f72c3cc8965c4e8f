#pragma once
// The analysis side of the main window, without a window: it owns the engines and their
// contexts, shares the options and the results list, and runs the analysis jobs (a start-up
// request, a list of paths, a reparse) on the calling thread. The desktop main window derives
// from it and gives it a status bar and a busy state; the command-line program uses it as is.

#include "engine/AnalysisContext.h"
#include "engine/OrderedPipeline.h"
#include "engine/StartupRequest.h"
#include "fs/CancelFlag.h"
#include "fs/DirectoryWalker.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AppOptions;

class CAnalysisHost {
public:
    CAnalysisHost(AppOptions& options, CResultList& list);
    virtual ~CAnalysisHost();
    CAnalysisHost(const CAnalysisHost&) = delete;
    CAnalysisHost& operator=(const CAnalysisHost&) = delete;

    // Loads the library and opens databasePath in `engines` engines (at least one). Jobs over
    // paths identify with all of them at once; one engine gives strictly serial work. False
    // when the first engine fails; further engines that fail are left out.
    bool LoadEngines(const std::string& databasePath, size_t engines);
    size_t EngineCount() const { return contexts_.size(); }
    CAnalysisContext& Primary() { return *contexts_.front(); }
    CMagicEngine& Engine() { return Primary().Engine(); }

    AppOptions& Options() { return options_; }
    CResultList& List() { return list_; }
    CCancelFlag& CancelFlag() { return cancel_; }
    IdentifyOptions GetIdentifyOptions() const { return identifyOptions_.load(); }
    void SetIdentifyOptions(IdentifyOptions options) { identifyOptions_.store(options); }
    bool IsJobRunning() const { return jobRunning_.load(); }

    // The operations of the analysis, on the primary engine.
    bool AnalyzeItem(const AnalysisItem& item);
    void AddResultRow(const MatchResult& match, bool isMatch, bool isPeResource);

    // Jobs; each returns when its work is done or cancelled.
    int RunStartupRequest(const StartupRequest& request);
    int RunPathList(const std::vector<std::string>& paths, bool parentBase);
    size_t ReparseCurrentFiles(bool displayAll);

    bool AnalyzeFile(const std::string& path);
    bool AnalyzeDirectory(const std::string& path);
    bool AcceptDirectoryEntry(const DirectoryEntry& entry) const;
    void SetBaseDirectory(const std::string& path, bool parentForDirectories);
    const std::string& BaseDirectory() const { return baseDirectory_; }

    // What the window adds. The defaults: the busy state only resets the cancel flag, status
    // texts go nowhere, messages go to the prompt. With several engines, status texts and
    // messages come from the engines' threads, several at a time.
    virtual void SetBusy(bool on);
    virtual void SetStatusText(const std::string& text);
    virtual void ShowMessage(uint32_t kind, const std::string& text);

private:
    class CBusyScope;
    class CJobFrame;
    class CEngineScope;
    // What a reparse analyses again: a row's buffer or stream item, or else its path.
    struct ReparseItem {
        const AnalysisItem* item;
        std::string path;
    };
    std::vector<ReparseItem> CollectReparseItems(int rows, bool bestOnly) const;
    static int OnDirectoryEntry(const std::string& directoryPath, const DirectoryEntry& entry, void* owner);
    // A message row for a path, in its turn among the files of the job.
    void AddPathMessage(const std::string& path, const std::string& text);
    std::vector<CAnalysisContext*> Contexts();
    void AnalyzePaths(const std::vector<std::string>& paths, bool parentBase);

    AppOptions& options_;
    CResultList& list_;
    std::vector<std::unique_ptr<CAnalysisContext>> contexts_;
    std::atomic<IdentifyOptions> identifyOptions_{0};
    CCancelFlag cancel_;
    std::mutex jobLock_;
    std::atomic<bool> jobRunning_{false};
    std::string baseDirectory_;
    std::vector<std::string> exclusionFilters_;
    COrderedPipeline* pipeline_ = nullptr; // while a job identifies with several engines
};

// "Parsing " + the path's last component + "...".
std::string ParsingStatusText(const std::string& path);
