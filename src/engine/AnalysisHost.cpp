#include "engine/AnalysisHost.h"

#include "engine/DesktopMimeDatabase.h"
#include "fs/PathUtils.h"
#include "fs/Wildcard.h"
#include "platform/MemoryTuning.h"
#include "results/ListItemData.h"
#include "results/ListLock.h"
#include "support/ExceptionHardware.h"
#include "support/Prompt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace {

// One row as the reparse reads it.
struct ReparseRow {
    uint64_t kind = 0;
    void* item = nullptr;
    uint32_t serial = 0;
    std::string name;
    std::string path;
    std::string description;
};

// The base folder that a row's Name was cut with. The Name is the end of the Path (a path not
// longer than its base kept its whole text), and a row of several matches added " (i/n)".
std::string BaseDirectoryOfRow(const ReparseRow& row)
{
    std::string name = row.name;
    if (BaseRowKind(row.kind) == kRowKindOneOfSeveral) {
        const size_t open = name.rfind(" (");
        if (open != std::string::npos && name.back() == ')')
            name.resize(open);
    }
    if (name == row.path)
        return row.path;
    if (name.size() < row.path.size() && row.path.compare(row.path.size() - name.size(), name.size(), name) == 0)
        return row.path.substr(0, row.path.size() - name.size());
    return {};
}

} // namespace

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
    CJobFrame(CAnalysisHost& host, uint64_t pathsTotal) : host_(host), lock_(host.jobLock_)
    {
        host_.progress_.Start(pathsTotal);
        host_.walkedFolder_.clear();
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
        host.resourceMemo_.Clear();
        if (parallel && host.contexts_.size() > 1)
            pipeline_.emplace(
                host.Contexts(), host.list_, host.cancel_,
                [&host](const std::string& p) { host.SetStatusText(ParsingStatusText(p)); }, host.rowEvents_);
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

CAnalysisHost::CAnalysisHost(CResultList& list, CAnalysisHostEvents* events) : list_(list), events_(events)
{
    contexts_.push_back(MakeContext());
}

CAnalysisHost::~CAnalysisHost()
{
    if (desktopDatabase_.valid())
        desktopDatabase_.wait();
}

std::unique_ptr<CAnalysisContext> CAnalysisHost::MakeContext()
{
    auto context = std::make_unique<CAnalysisContext>(
        options_, list_, [this](uint32_t kind, const std::string& text) { ShowMessage(kind, text); });
    context->SetResourceMemo(&resourceMemo_);
    context->SetCancelFlag(&cancel_);
    context->SetRowEvents(rowEvents_);
    return context;
}

void CAnalysisHost::SetRowEvents(CRowEvents* events)
{
    rowEvents_ = events;
    for (auto& context : contexts_)
        context->SetRowEvents(events);
}

bool CAnalysisHost::LoadLibraryOf(CMagicEngine& engine) const
{
    return libraryFolder_.empty() ? engine.LoadLibrary() : engine.LoadLibrary(libraryFolder_);
}

bool CAnalysisHost::LoadEngines(const std::string& databasePath, size_t engines)
{
    platform::KeepFreedMemoryForEngines();
    // Reading it takes a fraction of what loading a database takes, so the first answer does not
    // wait for it.
    if (!desktopDatabase_.valid())
        desktopDatabase_ = CDesktopMimeDatabase::ReadSystemAhead();
    resourceMemo_.Clear(); // what the old database said
    contexts_.resize(1);
    Engine().SetRuleDetails(options_.ruleDetails);
    if (!LoadLibraryOf(Engine()) || !Engine().Open(databasePath))
        return false;
    // The other engines answer from the first one's database, which they share without reading
    // its files again: one after the other takes less than starting threads for them would,
    // and an edit of the files meanwhile cannot make two engines of a job disagree. One that
    // cannot open (memory ran out) only makes the jobs less parallel; whatever the database had
    // to say, the first engine has said once.
    while (contexts_.size() < engines) {
        std::unique_ptr<CAnalysisContext> context = MakeContext();
        context->SetQuiet(true);
        bool opened = false;
        try {
            CMagicEngine& engine = context->Engine();
            engine.SetRuleDetails(options_.ruleDetails);
            opened = LoadLibraryOf(engine) && engine.OpenSharing(Engine(), databasePath);
        } catch (...) { // memory ran out: this engine is left out
        }
        if (!opened)
            break;
        context->SetQuiet(false);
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

int CAnalysisHost::RunSinglePath(const std::string& path, bool isDirectory)
{
    // A folder's files are counted as it is walked; their number is not known before.
    CJobFrame frame(*this, isDirectory ? 0 : 1);
    CEngineScope engines(*this);
    CallGuarded([&] {
        SetBaseDirectory(path, false);
        if (isDirectory)
            AnalyzeDirectory(path);
        else
            AnalyzeFile(path);
    });
    return 0;
}

int CAnalysisHost::RunPathList(const std::vector<std::string>& paths, bool parentBase)
{
    size_t next = 0;
    return RunFeed(
        [&](std::string& path) {
            if (next >= paths.size())
                return false;
            path = paths[next++];
            return true;
        },
        parentBase, paths.size());
}

int CAnalysisHost::RunPathFeed(const PathFeed& next, bool parentBase)
{
    return RunFeed(next, parentBase, 0);
}

int CAnalysisHost::RunFeed(const PathFeed& next, bool parentBase, uint64_t pathsTotal)
{
    CJobFrame frame(*this, pathsTotal);
    CEngineScope engines(*this);
    CallGuarded([&] { AnalyzePaths(next, parentBase); });
    return 0;
}

int CAnalysisHost::RunWalkFeed(const WalkFeed& next)
{
    CJobFrame frame(*this, 0);
    CEngineScope engines(*this);
    CallGuarded([&] {
        for (WalkStep step; !cancel_.IsSet() && next(step);) {
            baseDirectory_ = step.baseDirectory;
            if (step.message.empty())
                AnalyzePath(step.path, step.baseDirectory);
            else
                AddPathMessage(step.path, step.message);
            progress_.CountPathDone();
        }
    });
    return 0;
}

void CAnalysisHost::AnalyzePaths(const PathFeed& next, bool parentBase)
{
    for (std::string path; !cancel_.IsSet() && next(path);) {
        SetBaseDirectory(path, parentBase);
        if (IsDirectory(path)) {
            EnterFolder(path);
            AnalyzeDirectory(path);
        } else {
            const size_t slash = path.rfind('/');
            EnterFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
            AnalyzeFile(path);
        }
        progress_.CountPathDone();
    }
}

// The folder is handed on only when it changes: a walk meets thousands of entries per folder.
void CAnalysisHost::EnterFolder(const std::string& folder)
{
    if (folder == walkedFolder_)
        return;
    walkedFolder_ = folder;
    progress_.EnterFolder(folder);
}

bool CAnalysisHost::AnalyzeFile(const std::string& path)
{
    return AnalyzePath(path, baseDirectory_);
}

bool CAnalysisHost::AnalyzePath(const std::string& path, const std::string& baseDirectory)
{
    progress_.CountFile();
    if (walkSink_) {
        walkSink_({path, baseDirectory, {}});
        return true;
    }
    // The library opens files by path, and the kernel opens no path of PATH_MAX bytes or more;
    // such a file, met deep in a walk, is named instead of being lost.
    if (path.size() >= PATH_MAX) {
        AddPathMessage(path, "cannot open a path of " + std::to_string(path.size()) + " bytes (" +
                                 std::strerror(ENAMETOOLONG) + ")");
        return false;
    }
    if (pipeline_) {
        pipeline_->Submit(path, baseDirectory);
        return true;
    }
    Primary().SetBaseDirectory(baseDirectory);
    return Primary().AnalyzeFileOrReport(path, [&] { SetStatusText(ParsingStatusText(path)); });
}

bool CAnalysisHost::AnalyzeDirectory(const std::string& path)
{
    if (options_.enableFolderExclusionFilters)
        exclusionFilters_ = SplitFilterList(options_.folderExclusionFilters);
    bool stopped = false;
    WalkDirectory(path, {"*"}, options_.includeSubDirectories, &cancel_, &CAnalysisHost::OnDirectoryEntry, this,
                  stopped, options_.followLinks);
    exclusionFilters_.clear();
    return !stopped;
}

int CAnalysisHost::OnDirectoryEntry(const std::string& directoryPath, const DirectoryEntry& entry, void* owner)
{
    auto& host = *static_cast<CAnalysisHost*>(owner);
    host.EnterFolder(directoryPath);
    if (entry.error != 0)
        host.AddPathMessage(directoryPath + entry.name, "cannot read directory `" + directoryPath + entry.name + "' (" +
                                                            DescribeWalkError(entry.error) + ")");
    else if (host.AcceptDirectoryEntry(entry))
        host.AnalyzeFile(directoryPath + entry.name);
    return 1; // only the cancel flag stops a walk
}

void CAnalysisHost::AddPathMessage(const std::string& path, const std::string& text)
{
    if (walkSink_) {
        walkSink_({path, baseDirectory_, text});
        return;
    }
    if (pipeline_) {
        pipeline_->SubmitMessage(path, baseDirectory_, text);
        return;
    }
    Primary().SetBaseDirectory(baseDirectory_);
    Primary().AddPathMessage(path, text);
}

bool CAnalysisHost::AcceptDirectoryEntry(const DirectoryEntry& entry) const
{
    // A link out of the folder is not walked; its row tells where it leads. So does every link
    // to a directory when links are not followed at all.
    if (entry.isDirectory && !entry.leadsOutside && !(entry.isLink && !options_.followLinks))
        return false;
    if (!options_.enableFolderExclusionFilters)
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
    options_.displayAllMatch = displayAll;
    if (list_.GetItemCount() < 1)
        return 0;
    progress_.Start(0);
    walkedFolder_.clear();
    CBusyScope busy(*this);
    std::vector<ReparseItem> items;
    // Without the rows there is nothing to analyse again, and clearing would lose them.
    if (!CollectReparseItems(!displayAll, items))
        return 0;
    progress_.Start(items.size());
    list_.Clear();
    // Buffers and streams are the caller's objects, which engines must not read at once; a
    // list holding any is analysed again on one engine.
    const bool onlyPaths = std::all_of(items.begin(), items.end(), [](const ReparseItem& i) { return !i.item; });
    CEngineScope engines(*this, onlyPaths);
    CallGuarded([&] {
        for (const ReparseItem& item : items) {
            if (cancel_.IsSet())
                break;
            if (item.item) {
                progress_.CountFile();
                AnalyzeItem(*item.item);
            } else if (!item.message.empty()) {
                baseDirectory_ = item.baseDirectory;
                AddPathMessage(item.path, item.message);
            } else {
                AnalyzePath(item.path, item.baseDirectory);
            }
            progress_.CountPathDone();
        }
    });
    return items.size();
}

// The rows are read in one step under the list's lock, so that a sort meanwhile cannot mix two
// orders, and then taken in the order they were added: in a sorted list the rows of one file
// need not follow one another. In best-match mode the consecutive rows of one item (the
// matches of one file) collapse into one item. The whole Path cell is read: a path cut short
// would name another file.
bool CAnalysisHost::CollectReparseItems(bool bestOnly, std::vector<ReparseItem>& items) const
{
    std::vector<ReparseRow> rows;
    {
        CListLockGuard lock(list_.GetLock(), list_.GetLockWait());
        if (!lock.Held())
            return false;
        const int count = list_.GetItemCount();
        rows.reserve(static_cast<size_t>(count));
        for (int index = 0; index < count; ++index) {
            ListItemData data;
            if (!list_.GetItemRecord(index, data) || IsDerivedRow(data.kind))
                continue;
            ReparseRow row{data.kind, data.userData, data.serial, {}, {}};
            if (!row.item) {
                row.name = list_.GetItemText(index, kColumnName);
                row.path = list_.GetItemText(index, kColumnPath);
                if (BaseRowKind(data.kind) == kRowKindMessage)
                    row.description = list_.GetItemText(index, kColumnDescription);
            }
            rows.push_back(std::move(row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ReparseRow& a, const ReparseRow& b) { return a.serial < b.serial; });
    for (ReparseRow& row : rows) {
        if (row.item) {
            const auto* item = static_cast<const AnalysisItem*>(row.item);
            if (item->kind != AnalysisItem::KindBuffer && item->kind != AnalysisItem::KindStream)
                continue;
            if (bestOnly && !items.empty() && items.back().item == item)
                continue;
            items.push_back({item, {}, {}});
            continue;
        }
        if (bestOnly && !items.empty() && !items.back().item && items.back().path == row.path)
            continue;
        std::string base = BaseDirectoryOfRow(row);
        std::string message = !row.description.empty() && IsDirectory(row.path) != 0 ? row.description : "";
        items.push_back({nullptr, std::move(row.path), std::move(base), std::move(message)});
    }
    return true;
}

void CAnalysisHost::SetBusy(bool on)
{
    if (on)
        cancel_.Reset();
    if (events_)
        events_->OnBusy(*this, on);
}

void CAnalysisHost::SetStatusText(const std::string& text)
{
    if (events_)
        events_->OnStatusText(*this, text);
}

void CAnalysisHost::ShowMessage(uint32_t kind, const std::string& text)
{
    progress_.CountMessage();
    if (events_)
        events_->OnMessage(*this, kind, text);
    else
        CPrompt::Current().MessageBox(nullptr, text, nullptr, kind);
}
