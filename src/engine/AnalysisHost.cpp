#include "engine/AnalysisHost.h"

#include "app/AppOptions.h"
#include "fs/PathUtils.h"
#include "fs/Wildcard.h"
#include "results/ListItemData.h"
#include "support/ExceptionHardware.h"
#include "support/Prompt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

std::string ParsingStatusText(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return "Parsing " + (slash == std::string::npos ? path : path.substr(slash + 1)) + "...";
}

// The busy state of a job, switched off however the job ends. A processor fault skips the
// destructors between it and its guard, so every job runs its work in a guard of its own inside
// these scopes: the fault unwinds them as an exception, and the worker thread reports it.
class CAnalysisHost::CBusyScope {
public:
    explicit CBusyScope(CAnalysisHost& host) : host_(host) { host_.SetBusy(true); }
    ~CBusyScope() { host_.SetBusy(false); }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    CAnalysisHost& host_;
};

// The frame shared by the start-up and path-list jobs: one at a time, inside the busy state.
class CAnalysisHost::CJobFrame {
public:
    explicit CJobFrame(CAnalysisHost& host) : host_(host), lock_(host.jobLock_)
    {
        host_.jobRunning_ = true;
        host_.SetBusy(true);
    }
    ~CJobFrame()
    {
        host_.SetBusy(false);
        host_.jobRunning_ = false;
    }
    CJobFrame(const CJobFrame&) = delete;
    CJobFrame& operator=(const CJobFrame&) = delete;

private:
    CAnalysisHost& host_;
    std::lock_guard<std::mutex> lock_;
};

// While a job runs with several engines, files go to them through an ordered pipeline; the
// scope's end waits for the last rows.
class CAnalysisHost::CEngineScope {
public:
    explicit CEngineScope(CAnalysisHost& host, bool parallel = true) : host_(host)
    {
        if (parallel && host.contexts_.size() > 1)
            pipeline_.emplace(host.Contexts(), host.list_, host.cancel_,
                              [&host](const std::string& p) { host.SetStatusText(ParsingStatusText(p)); });
        host_.pipeline_ = pipeline_ ? &*pipeline_ : nullptr;
    }
    ~CEngineScope()
    {
        pipeline_.reset();
        host_.pipeline_ = nullptr;
    }
    CEngineScope(const CEngineScope&) = delete;
    CEngineScope& operator=(const CEngineScope&) = delete;

private:
    CAnalysisHost& host_;
    std::optional<COrderedPipeline> pipeline_;
};

CAnalysisHost::CAnalysisHost(AppOptions& options, CResultList& list) : options_(options), list_(list)
{
    contexts_.push_back(std::make_unique<CAnalysisContext>(*this));
}

CAnalysisHost::~CAnalysisHost() = default;

bool CAnalysisHost::LoadEngines(const std::string& databasePath, size_t engines)
{
    contexts_.resize(1);
    CMagicEngine& primary = Engine();
    if (!primary.LoadLibrary() || !primary.Open(databasePath))
        return false;
    // The other engines load the same database: whatever it had to say, the first engine has
    // said once. One that cannot load (memory ran out) only makes the jobs less parallel.
    while (contexts_.size() < engines) {
        auto context = std::make_unique<CAnalysisContext>(*this);
        context->SetQuiet(true);
        const bool loaded = context->Engine().LoadLibrary() && context->Engine().Open(databasePath);
        context->SetQuiet(false);
        if (!loaded)
            break;
        contexts_.push_back(std::move(context));
    }
    return true;
}

std::vector<CAnalysisContext*> CAnalysisHost::Contexts()
{
    std::vector<CAnalysisContext*> all;
    for (auto& c : contexts_)
        all.push_back(c.get());
    return all;
}

bool CAnalysisHost::AnalyzeItem(const AnalysisItem& item)
{
    Primary().SetBaseDirectory(baseDirectory_);
    return Primary().AnalyzeItem(item);
}

void CAnalysisHost::AddResultRow(const MatchResult& match, bool isMatch, bool isPeResource)
{
    Primary().SetBaseDirectory(baseDirectory_);
    Primary().AddResultRow(match, isMatch, isPeResource);
}

int CAnalysisHost::RunStartupRequest(const StartupRequest& request)
{
    if (request.kind == StartupRequest::PathList)
        return RunPathList(request.paths, true);
    CJobFrame frame(*this);
    CEngineScope engines(*this);
    CallGuarded([&] {
        SetBaseDirectory(request.path, false);
        if (request.kind == StartupRequest::File)
            AnalyzeFile(request.path);
        else if (request.kind == StartupRequest::Directory)
            AnalyzeDirectory(request.path);
    });
    return 0;
}

int CAnalysisHost::RunPathList(const std::vector<std::string>& paths, bool parentBase)
{
    CJobFrame frame(*this);
    CEngineScope engines(*this);
    CallGuarded([&] { AnalyzePaths(paths, parentBase); });
    return 0;
}

void CAnalysisHost::AnalyzePaths(const std::vector<std::string>& paths, bool parentBase)
{
    for (const std::string& path : paths) {
        if (cancel_.IsSet())
            break;
        SetBaseDirectory(path, parentBase);
        if (IsDirectory(path))
            AnalyzeDirectory(path);
        else
            AnalyzeFile(path);
    }
}

bool CAnalysisHost::AnalyzeFile(const std::string& path)
{
    // The library opens files by path, and the kernel opens no path of PATH_MAX bytes or more;
    // such a file, met deep in a walk, is named instead of being lost.
    if (path.size() >= PATH_MAX) {
        AddPathMessage(path, "cannot open a path of " + std::to_string(path.size()) + " bytes (" +
                                 std::strerror(ENAMETOOLONG) + ")");
        return false;
    }
    if (pipeline_) {
        pipeline_->Submit(path, baseDirectory_);
        return true;
    }
    SetStatusText(ParsingStatusText(path));
    Primary().SetBaseDirectory(baseDirectory_);
    return Primary().AnalyzeFile(path);
}

bool CAnalysisHost::AnalyzeDirectory(const std::string& path)
{
    if (options_.EnableFolderExclusionFilters)
        exclusionFilters_ = SplitFilterList(options_.FolderExclusionFilters);
    bool stopped = false;
    WalkDirectory(path, {"*"}, options_.IncludeSubDirectories != 0, &cancel_, &CAnalysisHost::OnDirectoryEntry,
                  this, stopped);
    exclusionFilters_.clear();
    return !stopped;
}

int CAnalysisHost::OnDirectoryEntry(const std::string& directoryPath, const DirectoryEntry& entry, void* owner)
{
    auto& host = *static_cast<CAnalysisHost*>(owner);
    if (entry.error != 0)
        host.AddPathMessage(directoryPath + entry.name, "cannot read directory `" + directoryPath + entry.name +
                                                            "' (" + DescribeWalkError(entry.error) + ")");
    else if (host.AcceptDirectoryEntry(entry))
        host.AnalyzeFile(directoryPath + entry.name);
    return 1; // only the cancel flag stops a walk
}

void CAnalysisHost::AddPathMessage(const std::string& path, const std::string& text)
{
    if (pipeline_) {
        pipeline_->SubmitMessage(path, baseDirectory_, text);
        return;
    }
    Primary().SetBaseDirectory(baseDirectory_);
    Primary().AddPathMessage(path, text);
}

bool CAnalysisHost::AcceptDirectoryEntry(const DirectoryEntry& entry) const
{
    // A link out of the folder is not walked; its row tells where it leads.
    if (entry.isDirectory && !entry.leadsOutside)
        return false;
    if (!options_.EnableFolderExclusionFilters)
        return true;
    for (const std::string& filter : exclusionFilters_)
        if (MatchWildcard(filter, entry.name))
            return false;
    return true;
}

void CAnalysisHost::SetBaseDirectory(const std::string& path, bool parentForDirectories)
{
    baseDirectory_ = BaseDirectoryOf(path, IsDirectory(path) != 0, parentForDirectories);
}

size_t CAnalysisHost::ReparseCurrentFiles(bool displayAll)
{
    SetIdentifyOptions(displayAll ? (GetIdentifyOptions() | DisplayAllMatch) : (GetIdentifyOptions() & ~DisplayAllMatch));
    options_.DisplayAllMatch = displayAll ? 1 : 0;
    const int rows = list_.GetItemCount();
    if (rows < 1)
        return 0;
    CBusyScope busy(*this);
    const std::vector<ReparseItem> items = CollectReparseItems(rows, !displayAll);
    list_.Clear();
    // Buffers and streams are the caller's objects, which engines must not read at once; a
    // list holding any is analysed again on one engine.
    const bool onlyPaths = std::all_of(items.begin(), items.end(), [](const ReparseItem& i) { return !i.item; });
    CEngineScope engines(*this, onlyPaths);
    CallGuarded([&] {
        for (const ReparseItem& item : items) {
            if (cancel_.IsSet())
                break;
            if (item.item)
                AnalyzeItem(*item.item);
            else
                AnalyzeFile(item.path);
        }
    });
    return items.size();
}

// In best-match mode the consecutive rows of one item (the matches of one file) collapse into
// one item. The whole Path cell is read: a path cut short would name another file.
std::vector<CAnalysisHost::ReparseItem> CAnalysisHost::CollectReparseItems(int rows, bool bestOnly) const
{
    std::vector<ReparseItem> items;
    for (int row = 0; row < rows; ++row) {
        uint64_t kind = 0;
        void* data = nullptr;
        if (!list_.GetItemData(row, &kind, &data) || IsPeResourceRow(kind))
            continue;
        if (data) {
            const auto* item = static_cast<const AnalysisItem*>(data);
            if (item->kind != AnalysisItem::KindBuffer && item->kind != AnalysisItem::KindStream)
                continue;
            if (bestOnly && !items.empty() && items.back().item == item)
                continue;
            items.push_back({item, {}});
            continue;
        }
        std::string path = list_.GetItemText(row, 5);
        if (bestOnly && !items.empty() && !items.back().item && items.back().path == path)
            continue;
        items.push_back({nullptr, std::move(path)});
    }
    return items;
}

void CAnalysisHost::SetBusy(bool on)
{
    if (on)
        cancel_.Reset();
}

void CAnalysisHost::SetStatusText(const std::string&) {}

void CAnalysisHost::ShowMessage(uint32_t kind, const std::string& text)
{
    CPrompt::Current().MessageBox(nullptr, text, nullptr, kind);
}
