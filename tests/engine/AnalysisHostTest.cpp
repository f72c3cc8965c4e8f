// The analysis jobs: path lists, directory walks with their Names and exclusion filters,
// cancellation from another thread, and the reparse after the all-matches switch.

#include "common/CaseName.h"
#include "engine/AnalysisFixture.h"
#include "platform/ModuleLoader.h"
#include "support/ExceptionHardware.h"
#include "support/FaultHelpers.h"
#include "support/Prompt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using LeaksExpected = __lsan::ScopedDisabler;
void LeakExpected(const void* block)
{
    __lsan_ignore_object(block);
}
#else
struct LeaksExpected { };
void LeakExpected(const void*)
{ }
#endif

namespace {

std::vector<std::string> PathsOf(const std::vector<RowValue>& rows)
{
    std::vector<std::string> paths;
    for (const RowValue& row : rows)
        paths.push_back(row.texts[5]);
    return paths;
}

std::vector<std::string> NamesOf(const std::vector<RowValue>& rows)
{
    std::vector<std::string> names;
    for (const RowValue& row : rows)
        names.push_back(row.texts[0]);
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

class AnalysisJobs : public ::testing::Test {
protected:
    CTempFolder folder_;
};

TEST_F(AnalysisJobs, PathListIsAnalysedInListOrder)
{
    const std::string first = folder_.Write("first.txt", std::string("one\n"));
    const std::string a = folder_.Write("dir/a.txt", std::string("two\n"));
    const std::string c = folder_.Write("dir/sub/c.txt", std::string("three\n"));
    const std::string last = folder_.Write("last.txt", std::string("four\n"));
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    std::vector<std::string> statuses;
    rig.host.onStatus = [&](const std::string& text) { statuses.push_back(text); };
    EXPECT_EQ(rig.host.RunPathList({first, folder_.Path("dir"), last}, false), 0);
    EXPECT_EQ(PathsOf(rig.Rows()), (std::vector<std::string>{first, a, c, last}));
    EXPECT_EQ(NamesOf(rig.Rows()), (std::vector<std::string>{"first.txt", "a.txt", "sub/c.txt", "last.txt"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Parsing first.txt...", "Parsing a.txt...", "Parsing c.txt...",
                                                  "Parsing last.txt..."}));
    rig.host.onStatus = nullptr;
    EXPECT_FALSE(rig.host.IsJobRunning());
    EXPECT_EQ(rig.host.BusyCalls(), 2);

    rig.options.includeSubDirectories = false;
    rig.list.Clear();
    rig.host.RunPathList({folder_.Path("dir")}, false);
    EXPECT_EQ(PathsOf(rig.Rows()), (std::vector<std::string>{a}));
}

struct BaseCase {
    const char* path; // below the test folder
    bool parentBase;
    const char* name; // of the row for data/a.txt
};

void PrintTo(const BaseCase& c, std::ostream* out)
{
    *out << c.path << (c.parentBase ? " under its parent" : " as the base");
}

class DirectoryNames : public AnalysisJobs, public ::testing::WithParamInterface<BaseCase> { };

INSTANTIATE_TEST_SUITE_P(Bases, DirectoryNames,
                         ::testing::Values(BaseCase{"data", true, "data/a.txt"}, BaseCase{"data/", true, "data/a.txt"},
                                           BaseCase{"data", false, "a.txt"}, BaseCase{"data/", false, "a.txt"},
                                           BaseCase{"data/a.txt", true, "a.txt"},
                                           BaseCase{"data/a.txt", false, "a.txt"}),
                         [](const auto& p) {
                             return CaseName(p.param.path) + (p.param.parentBase ? "_ParentBase" : "_OwnBase");
                         });

// A dropped folder's rows start with the folder's own name; a chosen folder's do not.
TEST_P(DirectoryNames, FollowTheParentBaseRule)
{
    folder_.Write("data/a.txt", std::string("words\n"));
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.host.RunPathList({folder_.Path(GetParam().path)}, GetParam().parentBase);
    EXPECT_EQ(NamesOf(rig.Rows()), (std::vector<std::string>{GetParam().name}));
}

struct BaseDirectoryCase {
    std::string path;
    bool parentBase;
    std::string base;
};

TEST_F(AnalysisJobs, BaseDirectoryKeepsTheParentsSeparator)
{
    folder_.MakeDirectory("dir");
    const std::string root = folder_.Root();
    const std::vector<BaseDirectoryCase> cases = {
        {root + "/dir", false, root + "/dir"},
        {root + "/dir/", false, root + "/dir/"},
        {root + "/dir", true, root + "/"},
        {root + "/dir/", true, root + "/"},
        {root + "/missing.txt", false, root + "/"},
        {"/", false, "/"},
        {"/", true, ""},
        {"/missing-at-the-root", true, "/"},
        {"relative-name", true, "relative-name"},
        {"", true, ""},
    };
    CAnalysisRig rig;
    for (const BaseDirectoryCase& c : cases) {
        rig.host.SetBaseDirectory(c.path, c.parentBase);
        EXPECT_EQ(rig.host.BaseDirectory(), c.base) << c.path << " " << c.parentBase;
    }
}

TEST_F(AnalysisJobs, ExclusionFiltersSkipFilesByNameOnly)
{
    const std::vector<std::string> kept = {folder_.Write("keep.txt", std::string("a\n")),
                                           folder_.Write("exe.txt", std::string("b\n")),
                                           folder_.Write("x.exe/inner.txt", std::string("c\n")),
                                           folder_.Write("x.exe/deeper/B.DLL.txt", std::string("d\n"))};
    const std::vector<std::string> skipped = {folder_.Write("a.exe", std::string("e\n")),
                                              folder_.Write("B.DLL", std::string("f\n")),
                                              folder_.Write("x.exe/deeper/c.Exe", std::string("g\n"))};
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    rig.options.enableFolderExclusionFilters = true;
    rig.options.folderExclusionFilters = "*.exe;*.dll";
    rig.host.RunPathList({folder_.Root()}, false);
    EXPECT_EQ(Sorted(PathsOf(rig.Rows())), Sorted(kept));

    // Switched off, the same patterns filter nothing.
    rig.options.enableFolderExclusionFilters = false;
    rig.list.Clear();
    rig.host.RunPathList({folder_.Root()}, false);
    std::vector<std::string> all = kept;
    all.insert(all.end(), skipped.begin(), skipped.end());
    EXPECT_EQ(Sorted(PathsOf(rig.Rows())), Sorted(all));
}

// Sets the host's cancel flag from a thread of its own when the n-th status text is shown,
// and lets the job go on only once the flag is set.
class CCanceller {
public:
    CCanceller(CTestHost& host, int at) : host_(host), at_(at)
    {
        host.onStatus = [this](const std::string&) { OnStatus(); };
    }
    ~CCanceller() { host_.onStatus = nullptr; }

private:
    void OnStatus()
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (++seen_ != at_)
            return;
        std::thread([this] { host_.CancelFlag().Set(); }).join();
    }

    CTestHost& host_;
    const int at_;
    std::mutex lock_;
    int seen_ = 0;
};

class Cancellation : public AnalysisJobs, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 400; ++i)
            folder_.Write("tree/" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".txt",
                          "line " + std::to_string(i) + "\n");
        CAnalysisRig serial;
        ASSERT_TRUE(serial.loaded);
        serial.host.RunPathList({folder_.Path("tree")}, true);
        serialRows_ = serial.Rows();
        ASSERT_EQ(serialRows_.size(), 400u);
    }

    std::vector<RowValue> serialRows_;
};

INSTANTIATE_TEST_SUITE_P(Engines, Cancellation, ::testing::Values(1, 4),
                         [](const auto& p) { return std::to_string(p.param) + "_engines"; });

// The files handed to an engine before the stop are finished, nothing after them is started:
// the list holds a prefix of the rows of a run without the stop.
TEST_P(Cancellation, DuringAWalkKeepsAPrefixOfTheRows)
{
    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    ASSERT_EQ(rig.host.EngineCount(), GetParam());
    {
        CCanceller canceller(rig.host, 10);
        rig.host.RunPathList({folder_.Path("tree")}, true);
    }
    const std::vector<RowValue> rows = rig.Rows();
    if (GetParam() == 1) {
        EXPECT_EQ(rows.size(), 10u);
    }
    EXPECT_GE(rows.size(), 10u);
    EXPECT_LT(rows.size(), serialRows_.size());
    EXPECT_EQ(rows, std::vector<RowValue>(serialRows_.begin(), serialRows_.begin() + static_cast<long>(rows.size())));
    EXPECT_FALSE(rig.host.IsJobRunning());

    // The next job starts with the flag cleared.
    rig.list.Clear();
    rig.host.RunPathList({folder_.Path("tree")}, true);
    EXPECT_EQ(rig.Rows(), serialRows_);
}

TEST_P(Cancellation, DuringAPathListStopsBeforeTheNextPath)
{
    const std::string one = folder_.Write("one.txt", std::string("1\n"));
    const std::string two = folder_.Write("two.txt", std::string("2\n"));
    const std::vector<std::string> list = {one, folder_.Path("tree"), two};
    CAnalysisRig serial;
    serial.host.RunPathList(list, false);
    const std::vector<RowValue> whole = serial.Rows();
    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    {
        CCanceller canceller(rig.host, 1);
        rig.host.RunPathList(list, false);
    }
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_GE(rows.size(), 1u);
    if (GetParam() == 1) {
        EXPECT_EQ(rows.size(), 1u);
    }
    EXPECT_EQ(rows, std::vector<RowValue>(whole.begin(), whole.begin() + static_cast<long>(rows.size())));
    EXPECT_LT(rows.size(), whole.size());
}

class Reparse : public AnalysisJobs {
protected:
    void SetUp() override
    {
        exe_ = folder_.Write("sample.exe", SampleImage(CPeBuilder::Kind::Pe32));
        text_ = folder_.Write("notes.txt", std::string("plain words\n"));
    }

    // The rows of a fresh job over the files, in one mode.
    std::vector<RowValue> FreshRows(bool displayAll, size_t engines = 1)
    {
        CAnalysisRig fresh(engines);
        fresh.options.includePeResources = true;
        fresh.SetDisplayAll(displayAll);
        fresh.host.RunPathList({exe_, text_, exe_}, false);
        return fresh.Rows();
    }

    std::string exe_, text_;
};

// Rows of one file collapse into one item in best-match mode, resource rows are never items
// themselves, and the rows that come back are those of a fresh run in the new mode.
TEST_F(Reparse, GivesTheRowsOfAFreshRunInTheNewMode)
{
    for (size_t engines : {1, 4}) {
        CAnalysisRig rig(engines);
        ASSERT_TRUE(rig.loaded);
        rig.options.includePeResources = true;
        rig.SetDisplayAll(true);
        rig.host.RunPathList({exe_, text_, exe_}, false);
        const std::vector<RowValue> all = rig.Rows();
        ASSERT_EQ(all, FreshRows(true));
        ASSERT_GT(std::count_if(all.begin(), all.end(), [&](const RowValue& r) { return r.texts[5] == exe_; }), 5);

        EXPECT_EQ(rig.host.ReparseCurrentFiles(false), 3u);
        EXPECT_FALSE(rig.options.displayAllMatch);
        EXPECT_EQ(rig.host.GetIdentifyOptions() & DisplayAllMatch, 0u);
        EXPECT_EQ(rig.Rows(), FreshRows(false)) << engines << " engines";

        EXPECT_EQ(rig.host.ReparseCurrentFiles(true), 3u);
        EXPECT_TRUE(rig.options.displayAllMatch);
        EXPECT_EQ(rig.Rows(), all) << engines << " engines";
    }
}

TEST_F(Reparse, CollapsesTheMatchesOfOneFile)
{
    folder_.Write("db/entries", std::string("0\tstring\tVEMO\tVemorin sample, weak entry\n"
                                            "0\tstring\tVEMOR\tVemorin sample, middle entry\n"
                                            "0\tstring\tVEMORIN\tVemorin sample, strong entry\n"
                                            "!:strength +20\n"));
    const std::string sample = folder_.Write("sample.bin", std::string("VEMORIN binary\0\xFF", 16));
    CAnalysisRig rig(1, folder_.Path("db"));
    ASSERT_TRUE(rig.loaded);
    rig.SetDisplayAll(true);
    rig.host.RunPathList({sample}, false);
    ASSERT_EQ(rig.Rows().size(), 3u);
    EXPECT_EQ(rig.host.ReparseCurrentFiles(false), 1u);
    ASSERT_EQ(rig.Rows().size(), 1u);
    EXPECT_EQ(rig.Rows()[0].texts[1], "Vemorin sample, strong entry");
    EXPECT_EQ(rig.Rows()[0].kind, kRowKindMatch);
}

TEST_F(Reparse, OfAnEmptyListDoesNothing)
{
    CAnalysisRig rig;
    EXPECT_EQ(rig.host.ReparseCurrentFiles(true), 0u);
    EXPECT_EQ(rig.host.BusyCalls(), 0);
    EXPECT_EQ(rig.list.GetItemCount(), 0);
    // The new setting is kept for the next job.
    EXPECT_TRUE(rig.options.displayAllMatch);
    EXPECT_EQ(rig.host.GetIdentifyOptions() & DisplayAllMatch, DisplayAllMatch);
}

// Once the list is sorted, the rows of one file no longer follow one another: the reparse
// still analyses each file once, in the order the files were first analysed.
TEST_F(Reparse, OfASortedListAnalysesEachFileOnce)
{
    folder_.Write("db/entries", std::string("0\tstring\tVEMO\tVemorin sample, weak entry\n"
                                            "0\tstring\tVEMOR\tVemorin sample, middle entry\n"
                                            "0\tstring\tVEMORIN\tVemorin sample, strong entry\n"
                                            "!:strength +20\n"));
    const std::vector<std::string> files = {folder_.Write("one.bin", std::string("VEMO binary\0\xFF", 13)),
                                            folder_.Write("two.bin", std::string("VEMOR binary\0\xFF", 14)),
                                            folder_.Write("three.bin", std::string("VEMORIN binary\0\xFF", 16))};
    CAnalysisRig best(1, folder_.Path("db"));
    best.host.RunPathList(files, false);
    ASSERT_EQ(best.Rows().size(), 3u);
    for (size_t engines : {1, 4}) {
        CAnalysisRig rig(engines, folder_.Path("db"));
        ASSERT_TRUE(rig.loaded);
        rig.SetDisplayAll(true);
        rig.host.RunPathList(files, false);
        ASSERT_EQ(rig.Rows().size(), 6u);
        ASSERT_TRUE(rig.list.SortByColumn(1)); // by description: the files' rows interleave
        EXPECT_EQ(rig.host.ReparseCurrentFiles(false), 3u) << engines << " engines";
        EXPECT_EQ(rig.Rows(), best.Rows()) << engines << " engines";
    }
}

// Every row keeps the Name it was given, cut by the base folder of the path it came from and
// not by that of the job's last path.
TEST_F(Reparse, KeepsTheNamesOfEveryTopLevelPath)
{
    const std::string first = folder_.Write("a-file-with-a-long-name.txt", std::string("words\n"));
    folder_.Write("deep/er/still/inner.txt", std::string("more words\n"));
    for (size_t engines : {1, 4}) {
        CAnalysisRig rig(engines);
        ASSERT_TRUE(rig.loaded);
        rig.host.RunPathList({first, folder_.Path("deep/er")}, true);
        const std::vector<RowValue> before = rig.Rows();
        ASSERT_EQ(NamesOf(before), (std::vector<std::string>{"a-file-with-a-long-name.txt", "er/still/inner.txt"}));
        EXPECT_EQ(rig.host.ReparseCurrentFiles(true), 2u);
        EXPECT_EQ(rig.Rows(), before) << engines << " engines";
        EXPECT_EQ(rig.host.ReparseCurrentFiles(false), 2u);
        EXPECT_EQ(rig.Rows(), before) << engines << " engines";
    }
}

// Rows of a buffer refer to their item, and a reparse analyses that item again.
TEST_F(Reparse, AnalysesBufferItemsAgain)
{
    const std::string text = "Words in memory.\n";
    const AnalysisItem buffer = AnalysisItem::ForBuffer(text.data(), static_cast<int64_t>(text.size()));
    for (size_t engines : {1, 4}) {
        CAnalysisRig rig(engines);
        ASSERT_TRUE(rig.loaded);
        rig.host.RunPathList({text_}, false);
        EXPECT_TRUE(rig.host.AnalyzeItem(buffer));
        const std::vector<RowValue> before = rig.Rows();
        ASSERT_EQ(before.size(), 2u);
        EXPECT_EQ(before[1].item, &buffer);
        EXPECT_EQ(before[1].texts[1], "ASCII text");
        EXPECT_EQ(rig.host.ReparseCurrentFiles(true), 2u);
        EXPECT_EQ(rig.Rows(), before);
    }
}

class JobFaults : public AnalysisJobs {
protected:
    void SetUp() override
    {
        prompt_.SetEcho(false);
        previous_ = CPrompt::Install(&prompt_);
        crashPromptEnabled = 1;
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            folder_.Write(std::string("dir/") + name, std::string(name) + "\n");
    }
    void TearDown() override
    {
        CPrompt::Install(previous_);
        crashPromptEnabled = 1;
    }

    CHeadlessPrompt prompt_;
    CPrompt* previous_ = nullptr;
};

// A fault outside the analysis of an item ends the job, which still leaves its busy state and
// its lock; the fault goes on to the guard of the job's thread, which reports it.
TEST_F(JobFaults, EndTheJobButNotItsFrame)
{
    CAnalysisRig rig;
    ASSERT_TRUE(rig.loaded);
    int calls = 0;
    rig.host.onStatus = [&](const std::string&) {
        if (++calls == 2)
            faults::ReadAt(nullptr);
    };
    {
        [[maybe_unused]] LeaksExpected leaks; // what the skipped frames held is lost
        EXPECT_THROW(CallGuarded([&] { rig.host.RunPathList({folder_.Path("dir")}, false); }), CExceptionHardware);
    }
    ASSERT_FALSE(rig.host.IsJobRunning());
    EXPECT_EQ(rig.host.BusyCalls(), 2);
    EXPECT_EQ(rig.Rows().size(), 1u);

    calls = 1; // the reparse of the one row faults at once
    {
        [[maybe_unused]] LeaksExpected leaks;
        EXPECT_THROW(CallGuarded([&] { rig.host.ReparseCurrentFiles(true); }), CExceptionHardware);
    }
    EXPECT_EQ(rig.host.BusyCalls(), 4);

    // The job lock is free again.
    rig.host.onStatus = nullptr;
    rig.list.Clear();
    rig.host.RunPathList({folder_.Path("dir")}, false);
    EXPECT_EQ(rig.Rows().size(), 3u);
}

class LibraryFaults : public JobFaults, public ::testing::WithParamInterface<size_t> { };

INSTANTIATE_TEST_SUITE_P(Engines, LibraryFaults, ::testing::Values(1, 4),
                         [](const auto& p) { return std::to_string(p.param) + "_engines"; });

// The fault-injecting library faults on paths that start with its trigger. Each faulting file
// gets a message row that names it and the fault, also once the crash question is no longer
// asked; the files around it are analysed as usual.
TEST_P(LibraryFaults, GiveAMessageRowNamingTheFileEveryTime)
{
    const std::string plain = folder_.Path("dir/b.txt");
    CAnalysisRig rig(GetParam(), DefaultDatabase(), platform::ExecutableDirectory() + "faulty");
    ASSERT_TRUE(rig.loaded);
    rig.host.RunPathList({"LM64-FAULT one", plain, "LM64-FAULT two"}, false);
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(rows);
    EXPECT_EQ(PathsOf(rows), (std::vector<std::string>{"LM64-FAULT one", plain, "LM64-FAULT two"}));
    EXPECT_EQ(NamesOf(rows), (std::vector<std::string>{"LM64-FAULT one", "b.txt", "LM64-FAULT two"}));
    for (size_t row : {0, 2}) {
        EXPECT_EQ(rows[row].kind, kRowKindMessage);
        EXPECT_EQ(rows[row].texts[1].rfind("Fault in the magic library: EXCEPTION_ACCESS_VIOLATION writing location "
                                           "0x0000000000000000 at address 0x",
                                           0),
                  0u)
            << rows[row].texts[1];
    }
    EXPECT_EQ(rows[1].kind, kRowKindMatch);
    // Answered No, the question is not asked again, also when engines fault at once.
    const auto boxes = prompt_.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, kCrashQuestionTitle);
}

namespace {

// The crash question held open until every faulting file is in an engine's hands, and a while
// longer, so that faults meet it open. It tells how many questions were open at once and
// whether an engine went on to another file while one was.
class CHoldingPrompt : public CHeadlessPrompt {
public:
    explicit CHoldingPrompt(int faultingFiles) : faultingFiles_(faultingFiles) { }

    int MessageBox(PromptOwner owner, const std::string& text, const char* title, uint32_t kind) override
    {
        if (!title || std::string(title) != kCrashQuestionTitle)
            return CHeadlessPrompt::MessageBox(owner, text, title, kind);
        {
            std::unique_lock<std::mutex> lock(lock_);
            mostOpen_ = std::max(mostOpen_, ++open_);
            // Bounds, not expectations: the answer comes at the latest then.
            changed_.wait_for(lock, std::chrono::seconds(60), [this] { return announced_ >= faultingFiles_; });
            changed_.wait_for(lock, std::chrono::milliseconds(200), [this] { return wentOn_; });
        }
        const int answer = CHeadlessPrompt::MessageBox(owner, text, title, kind);
        std::lock_guard<std::mutex> lock(lock_);
        --open_;
        return answer;
    }

    // The host's status texts: one per file an engine takes.
    void Announced(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (text.rfind("Parsing LM64-FAULT", 0) == 0)
            ++announced_;
        else if (open_ > 0)
            wentOn_ = true;
        changed_.notify_all();
    }

    int MostOpenAtOnce() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return mostOpen_;
    }
    bool WentOnWhileOpen() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return wentOn_;
    }

private:
    const int faultingFiles_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int open_ = 0, mostOpen_ = 0, announced_ = 0;
    bool wentOn_ = false;
};

struct CrashAnswerCase {
    const char* name;
    int answer;
};

class SimultaneousFaults : public ::testing::TestWithParam<CrashAnswerCase> {
protected:
    static constexpr int kEngines = 8;

    void SetUp() override
    {
        prompt_.SetEcho(false);
        prompt_.SetOpenHandler([](const std::string&) { return true; });
        previous_ = CPrompt::Install(&prompt_);
        crashPromptEnabled = 1;
    }
    void TearDown() override
    {
        CPrompt::Install(previous_);
        crashPromptEnabled = 1;
    }

    CTempFolder folder_;
    CHoldingPrompt prompt_{kEngines};
    CPrompt* previous_ = nullptr;
};

} // namespace

// Eight engines each meet a faulting file at the same moment: one crash question is asked, the
// other faults wait for its answer instead of going on, every faulting file gets its row, and
// the answer covers the rest of the run.
TEST_P(SimultaneousFaults, AskOneQuestionWhoseAnswerCoversTheRun)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kEngines; ++i)
        paths.push_back("LM64-FAULT " + std::to_string(i));
    for (int i = 0; i < kEngines; ++i)
        paths.push_back(folder_.Write("plain" + std::to_string(i) + ".txt", "plain words\n"));
    CAnalysisRig rig(kEngines, DefaultDatabase(), platform::ExecutableDirectory() + "faulty");
    ASSERT_TRUE(rig.loaded);
    rig.host.onStatus = [this](const std::string& text) { prompt_.Announced(text); };
    const std::string report = folder_.Path("crash.dmp");
    prompt_.QueueAnswer(GetParam().answer);
    prompt_.QueueSaveFileName(report);
    rig.host.RunPathList(paths, false);

    const auto questions = prompt_.Messages();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, kCrashQuestionTitle);
    EXPECT_EQ(questions[0].text, kCrashQuestionText);
    EXPECT_EQ(prompt_.MostOpenAtOnce(), 1);
    EXPECT_FALSE(prompt_.WentOnWhileOpen()) << "an engine went on while the question was open";
    const std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), paths.size()) << ::testing::PrintToString(rows);
    EXPECT_EQ(PathsOf(rows), paths);
    for (int i = 0; i < kEngines; ++i) {
        EXPECT_EQ(rows[i].kind, kRowKindMessage);
        EXPECT_EQ(rows[i].texts[1].rfind("Fault in the magic library: EXCEPTION_ACCESS_VIOLATION", 0), 0u)
            << rows[i].texts[1];
        EXPECT_EQ(rows[kEngines + i].kind, kRowKindMatch);
    }
    const bool yes = GetParam().answer == kIdYes;
    EXPECT_EQ(prompt_.SaveRequests().size(), yes ? 1u : 0u);
    EXPECT_EQ(prompt_.OpenedDocuments().size(), yes ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(report), yes);

    // A fault later in the run asks nothing.
    rig.list.Clear();
    rig.host.RunPathList({"LM64-FAULT later"}, false);
    ASSERT_EQ(rig.Rows().size(), 1u);
    EXPECT_EQ(rig.Rows()[0].kind, kRowKindMessage);
    EXPECT_EQ(prompt_.Messages().size(), 1u);
    EXPECT_EQ(prompt_.SaveRequests().size(), yes ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, SimultaneousFaults,
                         ::testing::Values(CrashAnswerCase{"Yes", kIdYes}, CrashAnswerCase{"No", kIdNo}),
                         [](const auto& test) { return std::string(test.param.name); });

class AnalysisExceptions : public JobFaults, public ::testing::WithParamInterface<size_t> { };

INSTANTIATE_TEST_SUITE_P(Engines, AnalysisExceptions, ::testing::Values(1, 4),
                         [](const auto& p) { return std::to_string(p.param) + "_engines"; });

// An exception while one file is in hand (here from the owner's status text) ends that file
// with a message row naming it and the reason; the job goes on with the next file.
TEST_P(AnalysisExceptions, GiveTheFileAMessageRow)
{
    const std::vector<std::string> paths = {folder_.Path("dir/a.txt"), folder_.Path("dir/b.txt"),
                                            folder_.Path("dir/c.txt")};
    CAnalysisRig serial;
    serial.host.RunPathList(paths, false);
    std::vector<RowValue> expected = serial.Rows();
    ASSERT_EQ(expected.size(), 3u);
    expected[1] = {
        {"b.txt", "Analysis failed: the status text was refused", "", "", "", paths[1]}, kRowKindMessage, nullptr};

    CAnalysisRig rig(GetParam());
    ASSERT_TRUE(rig.loaded);
    rig.host.onStatus = [](const std::string& text) {
        if (text == "Parsing b.txt...")
            throw std::runtime_error("the status text was refused");
    };
    rig.host.RunPathList(paths, false);
    EXPECT_EQ(rig.Rows(), expected);
    EXPECT_FALSE(rig.host.IsJobRunning());
}

// On an engine's thread, where no job guard lies above, a fault ends only the file in hand,
// which gets a message row naming the fault in place of its own.
TEST_F(JobFaults, OnAnEnginesThreadEndOnlyThatFile)
{
    CAnalysisRig serial;
    serial.host.RunPathList({folder_.Path("dir")}, false);
    const std::vector<RowValue> whole = serial.Rows();
    ASSERT_EQ(whole.size(), 3u);

    CAnalysisRig rig(4);
    ASSERT_TRUE(rig.loaded);
    std::atomic<int> calls{0};
    rig.host.onStatus = [&](const std::string& text) {
        if (++calls != 2)
            return;
        LeakExpected(text.data()); // the fault skips the destructor of the caller's text
        faults::ReadAt(nullptr);
    };
    rig.host.RunPathList({folder_.Path("dir")}, false);
    std::vector<RowValue> rows = rig.Rows();
    ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(rows);
    const auto message = std::find_if(rows.begin(), rows.end(),
                                      [](const RowValue& r) { return r.kind == kRowKindMessage; });
    ASSERT_NE(message, rows.end());
    EXPECT_EQ(
        message->texts[1].rfind("Analysis failed: EXCEPTION_ACCESS_VIOLATION reading location 0x0000000000000000", 0),
        0u)
        << message->texts[1];
    const std::string faulted = message->texts[5];
    rows.erase(message);
    const auto first = std::find(whole.begin(), whole.end(), rows[0]);
    ASSERT_NE(first, whole.end());
    EXPECT_NE(std::find(first + 1, whole.end(), rows[1]), whole.end());
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [&](const RowValue& r) { return r.texts[5] == faulted; }));
    const auto messages = prompt_.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, kCrashQuestionTitle);
}

} // namespace
