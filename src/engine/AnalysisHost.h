#pragma once
// The analysis without a window: it owns the engines and their contexts, fills the results list
// it is given, and runs the analysis jobs (a single path, a list of paths, a reparse) on the
// calling thread. Its owner gives it the options as values and hears of the busy state, the
// status texts and the messages through CAnalysisHostEvents: the desktop main window owns one
// and shows them, the command-line program owns one and prints them.

#include "engine/AnalysisContext.h"
#include "engine/AnalysisHostEvents.h"
#include "engine/AnalysisOptions.h"
#include "engine/JobProgress.h"
#include "engine/OrderedPipeline.h"
#include "engine/WalkStep.h"
#include "fs/DirectoryWalker.h"
#include "support/CancelFlag.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAnalysisHost {
public:
    // Neither is owned; without events the busy state only resets the cancel flag, status texts
    // go nowhere and messages go to the prompt.
    explicit CAnalysisHost(CResultList& list, CAnalysisHostEvents* events = nullptr);
    ~CAnalysisHost();
    CAnalysisHost(const CAnalysisHost&) = delete;
    CAnalysisHost& operator=(const CAnalysisHost&) = delete;

    // Set it before any job runs.
    void SetEvents(CAnalysisHostEvents* events) { events_ = events; }
    // Rows go to events (not owned), in serial order as they are done, instead of the list.
    // Set it before any job runs.
    void SetRowEvents(CRowEvents* events);
    // The folder the magic library is loaded from; empty (the default) means the executable's.
    void SetLibraryFolder(std::string folder) { libraryFolder_ = std::move(folder); }

    // Loads the library and opens databasePath in `engines` engines (at least one). Jobs over
    // paths identify with all of them at once; one engine gives strictly serial work. False
    // when the first engine fails; further engines that fail are left out. The desktop's MIME
    // database, which every answer consults, is read meanwhile on a thread of its own.
    bool LoadEngines(const std::string& databasePath, size_t engines);
    size_t EngineCount() const { return contexts_.size(); }
    CAnalysisContext& Primary() { return *contexts_.front(); }
    CMagicEngine& Engine() { return Primary().Engine(); }

    // The options every job reads. They change only between jobs, or from the busy state's
    // start, while the job waits for its owner.
    AnalysisOptions& Options() { return options_; }
    const AnalysisOptions& Options() const { return options_; }
    void SetOptions(AnalysisOptions options) { options_ = std::move(options); }
    IdentifyOptions GetIdentifyOptions() const { return IdentifyOptionsOf(options_); }

    CResultList& List() { return list_; }
    CCancelFlag& CancelFlag() { return cancel_; }
    bool IsJobRunning() const { return jobRunning_.load(); }
    // How far the running (or the last) job got: files, messages, paths, the folder walked.
    const CJobProgress& Progress() const { return progress_; }

    // The operations of the analysis, on the primary engine.
    bool AnalyzeItem(const AnalysisItem& item);
    void AddResultRow(const MatchResult& match, bool isMatch, bool isPeResource);

    // Jobs; each returns when its work is done or cancelled. RunSinglePath is the start-up's
    // job: a file or a directory named as the start-up request does, its own Name base.
    int RunSinglePath(const std::string& path, bool isDirectory);
    int RunPathList(const std::vector<std::string>& paths, bool parentBase);
    // RunPathList over the paths that next hands out one by one until it returns false, so that
    // a list still being written (read from a pipe) is analysed as it comes.
    using PathFeed = std::function<bool(std::string& path)>;
    int RunPathFeed(const PathFeed& next, bool parentBase);
    size_t ReparseCurrentFiles(bool displayAll);
    // While a sink is set, jobs over paths hand every step to it instead of identifying a file
    // or adding a message row: the walk alone, which needs no engine. Set it before a job.
    using WalkSink = std::function<void(const WalkStep& step)>;
    void SetWalkSink(WalkSink sink) { walkSink_ = std::move(sink); }
    // A job that plays back the steps next hands out until it returns false: each file is
    // identified with its Name cut against its base folder, each message becomes its row.
    using WalkFeed = std::function<bool(WalkStep& step)>;
    int RunWalkFeed(const WalkFeed& next);

    bool AnalyzeFile(const std::string& path);
    bool AnalyzeDirectory(const std::string& path);
    bool AcceptDirectoryEntry(const DirectoryEntry& entry) const;
    void SetBaseDirectory(const std::string& path, bool parentForDirectories);
    const std::string& BaseDirectory() const { return baseDirectory_; }

private:
    class CBusyScope;
    class CJobFrame;
    class CEngineScope;
    // What a reparse analyses again: a row's buffer or stream item, or else its path with the
    // base folder its Name was cut with.
    struct ReparseItem {
        const AnalysisItem* item;
        std::string path;
        std::string baseDirectory;
        // A folder's message row (it could not be read) comes back as the same message: the
        // folder's own analysis would only say "directory".
        std::string message;
    };
    bool CollectReparseItems(bool bestOnly, std::vector<ReparseItem>& items) const;
    bool AnalyzePath(const std::string& path, const std::string& baseDirectory);
    static int OnDirectoryEntry(const std::string& directoryPath, const DirectoryEntry& entry, void* owner);
    // A message row for a path, in its turn among the files of the job.
    void AddPathMessage(const std::string& path, const std::string& text);
    std::vector<CAnalysisContext*> Contexts();
    void AnalyzePaths(const PathFeed& next, bool parentBase);
    int RunFeed(const PathFeed& next, bool parentBase, uint64_t pathsTotal);
    void EnterFolder(const std::string& folder);
    std::unique_ptr<CAnalysisContext> MakeContext();
    bool LoadLibraryOf(CMagicEngine& engine) const;

    void SetBusy(bool on);
    void SetStatusText(const std::string& text);
    void ShowMessage(uint32_t kind, const std::string& text);

    CResultList& list_;
    CAnalysisHostEvents* events_;
    CRowEvents* rowEvents_ = nullptr;
    std::string libraryFolder_;
    AnalysisOptions options_;
    CResourceMemo resourceMemo_; // before the contexts, which refer to it
    std::vector<std::unique_ptr<CAnalysisContext>> contexts_;
    CCancelFlag cancel_;
    std::mutex jobLock_;
    std::atomic<bool> jobRunning_{false};
    std::string baseDirectory_;
    CJobProgress progress_;
    std::string walkedFolder_; // the job's thread only: the folder progress_ last heard of
    std::vector<std::string> exclusionFilters_;
    WalkSink walkSink_;
    COrderedPipeline* pipeline_ = nullptr; // while a job identifies with several engines
    std::future<void> desktopDatabase_; // the desktop's MIME database being read, once per host
};

// "Parsing " + the path's last component + "...".
std::string ParsingStatusText(const std::string& path);
