#include "engine/AnalysisHost.h"

#include "app/AppOptions.h"
#include "fs/PathUtils.h"
#include "fs/Wildcard.h"
#include "results/ListItemData.h"
#include "support/Prompt.h"

#include <optional>

std::string ParsingStatusText(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return "Parsing " + (slash == std::string::npos ? path : path.substr(slash + 1)) + "...";
}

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
    explicit CEngineScope(CAnalysisHost& host) : host_(host)
    {
        if (host.contexts_.size() > 1)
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
    while (contexts_.size() < std::max<size_t>(engines, 1))
        contexts_.push_back(std::make_unique<CAnalysisContext>(*this));
    for (auto& context : contexts_) {
        CMagicEngine& engine = context->Engine();
        if (!engine.LoadLibrary() || !engine.Open(databasePath)) {
            contexts_.resize(1); // the errors were shown by the first engine that met them
            return false;
        }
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
    SetBaseDirectory(request.path, false);
    if (request.kind == StartupRequest::File)
        AnalyzeFile(request.path);
    else if (request.kind == StartupRequest::Directory)
        AnalyzeDirectory(request.path);
    return 0;
}

int CAnalysisHost::RunPathList(const std::vector<std::string>& paths, bool parentBase)
{
    CJobFrame frame(*this);
    AnalyzePaths(paths, parentBase);
    return 0;
}

void CAnalysisHost::AnalyzePaths(const std::vector<std::string>& paths, bool parentBase)
{
    CEngineScope engines(*this);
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
    if (host.AcceptDirectoryEntry(entry))
        host.AnalyzeFile(directoryPath + entry.name);
    return 1; // only the cancel flag stops a walk
}

bool CAnalysisHost::AcceptDirectoryEntry(const DirectoryEntry& entry) const
{
    if (entry.isDirectory)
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
    baseDirectory_ = path;
    if (IsDirectory(path)) {
        if (!parentForDirectories)
            return;
        if (!baseDirectory_.empty() && baseDirectory_.back() == '/')
            baseDirectory_.pop_back();
    }
    if (baseDirectory_.empty())
        return;
    const size_t slash = baseDirectory_.find_last_of('/');
    if (slash != std::string::npos && slash >= 1)
        baseDirectory_.resize(slash + 1);
    else if (baseDirectory_.front() == '/')
        baseDirectory_ = "/";
}

size_t CAnalysisHost::ReparseCurrentFiles(bool displayAll)
{
    SetIdentifyOptions(displayAll ? (GetIdentifyOptions() | DisplayAllMatch) : (GetIdentifyOptions() & ~DisplayAllMatch));
    options_.DisplayAllMatch = displayAll ? 1 : 0;
    const int rows = list_.GetItemCount();
    if (rows < 1)
        return 0;
    SetBusy(true);
    std::vector<std::string> paths;
    for (int row = 0; row < rows; ++row) {
        uint64_t kind = 0;
        void* item = nullptr;
        if (!list_.GetItemData(row, &kind, &item) || IsPeResourceRow(kind) || item)
            continue; // rows of buffers and streams have no file to read again
        std::string path = list_.GetItemText(row, 5).substr(0, 511);
        if (!displayAll && !paths.empty() && paths.back() == path)
            continue; // the rows of one file collapse into one item
        paths.push_back(std::move(path));
    }
    list_.Clear();
    {
        CEngineScope engines(*this);
        for (const std::string& path : paths) {
            if (cancel_.IsSet())
                break;
            AnalyzeFile(path);
        }
    }
    SetBusy(false);
    return paths.size();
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
